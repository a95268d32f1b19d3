// The window-state file: whatever it holds, it reads into entries that write
// out and read back the same.
#include "entree.hpp"
#include "platform/window_state.hpp"

using namespace bramolet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
    const auto etats = platform::parse_window_states(fuzz::texte(donnees, taille));
    const auto texte = platform::serialise_window_states(etats);
    fuzz::exiger(platform::parse_window_states(texte) == etats, "written states read back the same");
    return 0;
}
