// The postponement record: whatever the file holds, reading it is safe, and
// a record the program writes is read back as written.
#include "entree.hpp"
#include "platform/utf8.hpp"
#include "updates/report.hpp"

#include <cstring>
#include <limits>

using namespace bramolet;
using namespace bramolet::mises_a_jour;

// Input: eight bytes of time, then the file's text; the version is the text's first field.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
    std::uint64_t heure = 0;
    if (taille < sizeof heure) return 0;
    std::memcpy(&heure, donnees, sizeof heure);
    const auto contenu = fuzz::texte(donnees + sizeof heure, taille - sizeof heure);
    const auto parties = fuzz::champs(contenu, 2);
    const auto version = fuzz::champ(parties, 0);
    (void)report_en_cours_selon(contenu, version, heure);
    (void)report_en_cours_selon(contenu, "1.4.0", heure);

    const auto ecrit = texte_report(version, heure);
    if (platform::is_valid_utf8(version) && heure < std::numeric_limits<std::uint64_t>::max()) {
        fuzz::exiger(report_en_cours_selon(ecrit, version, heure), "a fresh record postpones its version");
        if (heure <= std::numeric_limits<std::uint64_t>::max() - DUREE_REPORT)
            fuzz::exiger(!report_en_cours_selon(ecrit, version, heure + DUREE_REPORT), "a record ends after its delay");
    }
    return 0;
}
