// The update manifest, read and then judged against the running version.
#include "entree.hpp"
#include "updates/manifeste.hpp"
#include "updates/semver.hpp"

using namespace bramolet;
using namespace bramolet::mises_a_jour;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
    const auto entree = fuzz::texte(donnees, taille);
    const auto manifeste = lire_manifeste(entree);
    (void)date_rfc3339(entree);
    // The date reader has already run on the raw input, so it is exercised even when the input is
    // no manifest.
    if (!manifeste) return 0;
    const auto cles = cles_plateforme({"linux", "x86_64", "elf"});
    for (const auto *courante : {"0.0.1", "1.3.1", "99.0.0"}) {
        const auto version = lire_version(courante);
        fuzz::exiger(version.has_value(), "the running versions parse");
        const auto disponible = evaluer_manifeste(*manifeste, *version, cles);
        // The first test sees an evaluation that succeeded, the second one that holds an update.
        // Equal versions must give none: a 1.3.1 manifest is not offered to 1.3.1.
        if (disponible && *disponible)
            fuzz::exiger(comparer(manifeste->version, *version) > 0, "only a newer version is offered");
    }
    return 0;
}
