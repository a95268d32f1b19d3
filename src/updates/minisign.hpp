#pragma once
// Minisign public keys and signatures, as the update manifest carries them
// (each the base64 of the whole text of its file), and the verification of a
// package against them.

#include "platform/result.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bramolet::mises_a_jour {

using IdCle = std::array<unsigned char, 8>;

struct ClePublique {
    IdCle id{};
    std::array<unsigned char, 32> cle{};
};

enum class Algorithme { Direct, Prehache }; // "Ed": over the bytes; "ED": over their BLAKE2b-512 digest

struct Signature {
    Algorithme algorithme = Algorithme::Prehache;
    IdCle id{};
    std::array<unsigned char, 64> signature{};
    std::string commentaire_de_confiance; // without its "trusted comment: " prefix
    std::array<unsigned char, 64> signature_globale{};
};

inline constexpr std::string_view erreur_encodage = "Invalid encoding in minisign data";
inline constexpr std::string_view erreur_autre_cle =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view erreur_verification = "The signature verification failed";
inline constexpr std::string_view erreur_algorithme = "Unexpected signature algorithm";
inline constexpr std::string_view erreur_algorithme_cle =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view erreur_base64_signature =
    "The signature could not be decoded as base64: it must be the content of the signature file "
    "(.minisig) produced by the release tooling";

// Standard base64 with padding, nothing else; nullopt otherwise.
[[nodiscard]] std::optional<std::string> base64_vers_texte(std::string_view base64);
[[nodiscard]] std::string texte_vers_base64(std::string_view texte);

// The update public key: base64 of the public-key file's text.
[[nodiscard]] platform::Result<ClePublique> lire_cle_publique(std::string_view base64);
// The manifest's signature: base64 of the signature file's text.
[[nodiscard]] platform::Result<Signature> lire_signature(std::string_view base64);

// The "version:" field of a trusted comment (fields split at tabs), if any.
[[nodiscard]] std::optional<std::string> version_signee(std::string_view commentaire);

// Key id, signature over the package (or its digest), global signature over
// the signature and the trusted comment, then the signed version against the
// announced one. The package is only read.
[[nodiscard]] platform::Result<void> verifier_paquet(std::string_view paquet, std::string_view signature_base64,
                                                     std::string_view cle_base64, std::string_view version_annoncee);

// libsodium's primitives, for the benchmark and the checks above.
[[nodiscard]] std::array<unsigned char, 64> empreinte_blake2b(std::string_view octets);

} // namespace bramolet::mises_a_jour
