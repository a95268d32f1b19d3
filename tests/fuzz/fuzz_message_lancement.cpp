// The message a later launch sends to the running instance.
#include "entree.hpp"
#include "platform/single_instance.hpp"

using namespace bramolet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
    const auto entree = fuzz::texte(donnees, taille);
    // Received bytes: a message decodes only into what encodes back to the same bytes.
    if (const auto message = platform::decode_launch_message(entree)) {
        fuzz::exiger(platform::encode_launch_message(message->cwd, message->args) == entree,
                     "a decoded message encodes to the received bytes");
    }
    // Sent texts: a directory and arguments, at least the program, whatever their bytes, make a message that decodes.
    const auto parties = fuzz::champs(entree);
    const std::vector<std::string> arguments(parties.begin() + 1, parties.end());
    const auto envoye = platform::encode_launch_message(parties[0], arguments);
    if (!arguments.empty() && envoye.size() <= platform::max_launch_message_size)
        fuzz::exiger(platform::decode_launch_message(envoye).has_value(), "an encoded message decodes");
    return 0;
}
