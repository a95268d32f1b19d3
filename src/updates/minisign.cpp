/*
 * Decodes the update's public key and signature from base64 text and checks a package against them
 * with libsodium. Both readers follow the same path: outer base64 to text, text to lines, then
 * fixed-size binary fields cut out of the decoded lines. verifier_paquet joins the two results and
 * stops at the first check that fails, returning that check's error text. The one shared state is
 * libsodium's own initialisation, which the functions that enter the library trigger themselves,
 * so callers need no set-up call.
 */
#include "updates/minisign.hpp"

#include "updates/semver.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace bramolet::mises_a_jour {
namespace {

constexpr std::string_view prefixe_non_fiable = "untrusted comment: ";
constexpr std::string_view prefixe_de_confiance = "trusted comment: ";

// The static local makes sodium_init run on the first call alone, even when several threads arrive
// together; later calls cost next to nothing, so each entry point can simply call this first.
void initialiser_sodium() {
    static const int pret = sodium_init();
    (void)pret;
}

// Padded base64 turns each started group of 3 bytes into 4 characters: 42 bytes give 56
// characters, 64 give 88 and 74 give 100.
constexpr std::size_t longueur_base64(std::size_t octets) {
    return (octets + 2) / 3 * 4;
}

// Decodes a base64 line that must hold exactly N bytes; its length is
// checked before anything is decoded.
template <std::size_t N> std::optional<std::array<unsigned char, N>> octets_exacts(std::string_view ligne) {
    if (ligne.size() != longueur_base64(N)) return std::nullopt;
    // The accepted line length can hold up to two bytes more than N: 88 characters without padding
    // decode to 66 bytes where 64 are wanted. The spare room lets such a line decode, and the
    // longueur test then refuses it.
    std::array<unsigned char, N + 2> tampon{};
    std::size_t longueur = 0;
    const char *fin = nullptr;
    // Because fin is passed, libsodium reports success even if it stopped before the end of the
    // input. Comparing fin with the end of the line is what refuses trailing characters; the null
    // ignore list means that no whitespace is skipped either.
    if (sodium_base642bin(tampon.data(), tampon.size(), ligne.data(), ligne.size(), nullptr, &longueur, &fin,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        longueur != N || fin != ligne.data() + ligne.size())
        return std::nullopt;
    std::array<unsigned char, N> octets{};
    std::copy_n(tampon.begin(), N, octets.begin());
    return octets;
}

// The lines of a text; a "\r" before each "\n" is dropped, and so are
// empty lines at the end.
std::vector<std::string_view> lignes(std::string_view texte) {
    std::vector<std::string_view> liste;
    while (!texte.empty()) {
        const auto fin = texte.find('\n');
        auto ligne = texte.substr(0, fin);
        if (ligne.ends_with('\r')) ligne.remove_suffix(1);
        liste.push_back(ligne);
        if (fin == std::string_view::npos) break;
        texte.remove_prefix(fin + 1);
    }
    while (!liste.empty() && liste.back().empty())
        liste.pop_back();
    return liste;
}

// Compares as versions when both texts parse, so "v1.2.0" matches "1.2.0" and build metadata plays
// no part. If either does not parse, the two texts must be identical.
bool meme_version(std::string_view signee, std::string_view annoncee) {
    const auto a = lire_version_annoncee(signee);
    const auto b = lire_version_annoncee(annoncee);
    if (a && b) return comparer(*a, *b) == 0;
    return signee == annoncee;
}

} // namespace

std::optional<std::string> base64_vers_texte(std::string_view base64) {
    initialiser_sodium();
    // Room for the largest possible result plus a margin for the rounded-down division; the string
    // is cut to the decoded length once that is known.
    std::string texte(base64.size() / 4 * 3 + 3, '\0');
    std::size_t longueur = 0;
    const char *fin = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(texte.data()), texte.size(), base64.data(), base64.size(),
                          nullptr, &longueur, &fin, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        fin != base64.data() + base64.size())
        return std::nullopt;
    texte.resize(longueur);
    return texte;
}

std::string texte_vers_base64(std::string_view texte) {
    initialiser_sodium();
    // The encoded length counts the terminating NUL that libsodium writes, so the string needs
    // that extra character until it is dropped below.
    std::string base64(sodium_base64_ENCODED_LEN(texte.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<const unsigned char *>(texte.data()), texte.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    base64.pop_back(); // the terminating NUL
    return base64;
}

platform::Result<ClePublique> lire_cle_publique(std::string_view base64) {
    const auto texte = base64_vers_texte(base64);
    if (!texte) return platform::fail(std::string(erreur_encodage));
    const auto l = lignes(*texte);
    // The first line is a comment whose content is not looked at; the key is on the second.
    if (l.size() != 2) return platform::fail(std::string(erreur_encodage));
    // The 42 bytes are 2 of algorithm, 8 of key id and 32 of Ed25519 key, which explains the
    // offsets 2 and 10 below.
    const auto octets = octets_exacts<42>(l[1]);
    if (!octets) return platform::fail(std::string(erreur_encodage));
    if ((*octets)[0] != 'E' || ((*octets)[1] != 'd' && (*octets)[1] != 'D'))
        return platform::fail(std::string(erreur_algorithme_cle));
    ClePublique cle;
    std::copy_n(octets->begin() + 2, 8, cle.id.begin());
    std::copy_n(octets->begin() + 10, 32, cle.cle.begin());
    return cle;
}

platform::Result<Signature> lire_signature(std::string_view base64) {
    const auto texte = base64_vers_texte(base64);
    if (!texte) return platform::fail(std::string(erreur_base64_signature));
    const auto l = lignes(*texte);
    // The four lines are fixed by position: untrusted comment, signature, trusted comment, global
    // signature. Both prefixes must match exactly, including the final space, since the trusted
    // one is later cut off by its length.
    if (l.size() != 4 || !l[0].starts_with(prefixe_non_fiable) || !l[2].starts_with(prefixe_de_confiance))
        return platform::fail(std::string(erreur_encodage));
    // These 74 bytes are 2 of algorithm, 8 of key id and 64 of signature; the global signature is
    // 64 bare bytes with no header.
    const auto octets = octets_exacts<74>(l[1]);
    const auto globale = octets_exacts<64>(l[3]);
    if (!octets || !globale) return platform::fail(std::string(erreur_encodage));
    Signature signature;
    if ((*octets)[0] != 'E' || ((*octets)[1] != 'd' && (*octets)[1] != 'D'))
        return platform::fail(std::string(erreur_algorithme));
    signature.algorithme = (*octets)[1] == 'D' ? Algorithme::Prehache : Algorithme::Direct;
    std::copy_n(octets->begin() + 2, 8, signature.id.begin());
    std::copy_n(octets->begin() + 10, 64, signature.signature.begin());
    signature.commentaire_de_confiance = std::string(l[2].substr(prefixe_de_confiance.size()));
    signature.signature_globale = *globale;
    return signature;
}

// Takes the first field that starts with the key: "timestamp:5\tversion:1.2.0" gives "1.2.0". A
// field that is just "version:" gives an empty string, which differs from nullopt.
std::optional<std::string> version_signee(std::string_view commentaire) {
    constexpr std::string_view cle = "version:";
    while (true) {
        const auto tab = commentaire.find('\t');
        const auto champ = commentaire.substr(0, tab);
        if (champ.starts_with(cle)) return std::string(champ.substr(cle.size()));
        if (tab == std::string_view::npos) return std::nullopt;
        commentaire.remove_prefix(tab + 1);
    }
}

std::array<unsigned char, 64> empreinte_blake2b(std::string_view octets) {
    initialiser_sodium();
    std::array<unsigned char, 64> empreinte{};
    // The null key of length 0 asks for the plain, unkeyed hash; the array's size selects the
    // 64-byte digest.
    crypto_generichash(empreinte.data(), empreinte.size(), reinterpret_cast<const unsigned char *>(octets.data()),
                       octets.size(), nullptr, 0);
    return empreinte;
}

platform::Result<void> verifier_paquet(std::string_view paquet, std::string_view signature_base64,
                                       std::string_view cle_base64, std::string_view version_annoncee) {
    initialiser_sodium();
    const auto cle = lire_cle_publique(cle_base64);
    if (!cle) return std::unexpected(cle.error());
    const auto signature = lire_signature(signature_base64);
    if (!signature) return std::unexpected(signature.error());
    // The id says which key was used and proves nothing by itself. Testing it first gives a wrong
    // key its own message instead of a general verification failure.
    if (signature->id != cle->id) return platform::fail(std::string(erreur_autre_cle));

    // Declared outside the block because signe may point into it until the verification below has
    // run.
    std::array<unsigned char, 64> empreinte{};
    std::string_view signe = paquet;
    if (signature->algorithme == Algorithme::Prehache) {
        empreinte = empreinte_blake2b(paquet);
        signe = {reinterpret_cast<const char *>(empreinte.data()), empreinte.size()};
    }
    if (crypto_sign_verify_detached(signature->signature.data(), reinterpret_cast<const unsigned char *>(signe.data()),
                                    signe.size(), cle->cle.data()) != 0)
        return platform::fail(std::string(erreur_verification));

    // The global signature covers the 64 signature bytes followed directly by the comment without
    // its prefix. It ties the comment to this signature, so a comment taken from another release
    // fails here.
    std::string globale(signature->signature.begin(), signature->signature.end());
    globale += signature->commentaire_de_confiance;
    if (crypto_sign_verify_detached(signature->signature_globale.data(),
                                    reinterpret_cast<const unsigned char *>(globale.data()), globale.size(),
                                    cle->cle.data()) != 0)
        return platform::fail(std::string(erreur_verification));

    // Must stay after the global check: until then the comment, and the version read from it, are
    // unauthenticated text. Without a version field there is nothing to compare and the package
    // passes.
    if (const auto signee = version_signee(signature->commentaire_de_confiance);
        signee && !meme_version(*signee, version_annoncee))
        return platform::fail("The update was signed for version " + *signee +
                              " but the update endpoint announced version " + std::string(version_annoncee) +
                              ". The endpoint response may have been tampered with to force installing a different "
                              "release.");
    return {};
}

} // namespace bramolet::mises_a_jour
