// The update public key and signature decoders, and the verification of a
// package against them.
#include "entree.hpp"
#include "updates/minisign.hpp"

using namespace bramolet;
using namespace bramolet::mises_a_jour;

// Input: the key's base64, the signature's base64 and the announced version,
// separated by zero bytes, then the package.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
    const auto entree = fuzz::texte(donnees, taille);
    const auto base64 = texte_vers_base64(entree);
    const auto relu = base64_vers_texte(base64);
    fuzz::exiger(relu && *relu == entree, "base64 decodes what it encodes");
    (void)base64_vers_texte(entree);
    (void)version_signee(entree);

    const auto parties = fuzz::champs(entree, 4);
    const auto cle = fuzz::champ(parties, 0);
    const auto signature = fuzz::champ(parties, 1);
    (void)lire_cle_publique(cle);
    (void)lire_signature(signature);
    (void)verifier_paquet(fuzz::champ(parties, 3), signature, cle, fuzz::champ(parties, 2));
    return 0;
}
