// The address parser, alone and against a base, and the predicate that
// decides what may load in the window.
#include "entree.hpp"
#include "navigation/origine.hpp"
#include "platform/url.hpp"

using namespace bramolet;

namespace {

void examiner(const platform::Url &adresse) {
    (void)navigation::adresse_autorisee(adresse);
    (void)platform::origin_of(adresse);
    // A parsed address serialises to a text that parses to itself.
    const auto relue = platform::parse_url(adresse.href);
    fuzz::exiger(relue.has_value(), "a serialised address parses again");
    fuzz::exiger(relue->href == adresse.href, "a serialised address parses to itself");
    fuzz::exiger(navigation::adresse_autorisee(*relue) == navigation::adresse_autorisee(adresse),
                 "the same address gets the same verdict");
}

} // namespace

// Input: an address; or a base address, a zero byte and a reference to resolve against it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
    const auto entree = fuzz::texte(donnees, taille);
    if (const auto adresse = platform::parse_url(entree)) examiner(*adresse);
    const auto parties = fuzz::champs(entree, 2);
    if (parties.size() == 2) {
        if (const auto base = platform::parse_url(parties[0]))
            if (const auto adresse = platform::parse_url(parties[1], *base)) examiner(*adresse);
    }
    return 0;
}
