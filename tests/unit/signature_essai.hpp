#pragma once
// Signing for tests, in minisign's own formats, with libsodium: key pairs by
// name in a private folder, and files signed with them, on every platform.
// Beside it, a few signatures that the real minisign tool (0.11) made, so
// that the two are known to agree.

#include "temp_dir.hpp"
#include "updates/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace bramolet::essais {

inline std::string lire_fichier(const std::filesystem::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

inline void ecrire_fichier(const std::filesystem::path &chemin, const std::string &contenu) {
    std::ofstream(chemin, std::ios::binary) << contenu;
}

// Key pairs by name; "<nom>.pub" is written in the folder, as the tool does.
class Signataire {
public:
    Signataire() { EXPECT_GE(::sodium_init(), 0); }
    const std::filesystem::path &dossier() const { return dossier_.path(); }

    void creer_cle(const std::string &nom) {
        Cle cle;
        ::randombytes_buf(cle.identifiant.data(), cle.identifiant.size());
        ::crypto_sign_keypair(cle.publique.data(), cle.secrete.data());
        const std::string octets = "Ed" + texte(cle.identifiant) + texte(cle.publique);
        ecrire_fichier(dossier() / (nom + ".pub"),
                       "untrusted comment: minisign public key\n" + mises_a_jour::texte_vers_base64(octets) + "\n");
        cles_.insert_or_assign(nom, cle);
    }
    // The update public key: base64 of the public-key file.
    std::string cle_publique(const std::string &nom) const {
        return mises_a_jour::texte_vers_base64(lire_fichier(dossier() / (nom + ".pub")));
    }
    // The manifest's signature of `fichier` (base64 of the signature file),
    // with the tool's options: "-l" signs the file itself rather than its
    // BLAKE2b-512 digest, "-t '<text>'" sets the trusted comment.
    std::string signer(const std::filesystem::path &fichier, const std::string &options = "",
                       const std::string &nom = "cle") const {
        return signer_octets(lire_fichier(fichier), options, nom, fichier.filename().string());
    }
    // The same, for bytes in memory.
    std::string signer_octets(const std::string &paquet, const std::string &options = "",
                              const std::string &nom = "cle", const std::string &nom_fichier = "paquet") const {
        const Cle &cle = cles_.at(nom);
        const bool historique = options.find("-l") != std::string::npos;
        std::string commentaire =
            "timestamp:" + std::to_string(maintenant()) + "\tfile:" + nom_fichier + (historique ? "" : "\thashed");
        if (const auto t = options.find("-t '"); t != std::string::npos)
            commentaire = options.substr(t + 4, options.find('\'', t + 4) - (t + 4));
        const std::string signe = historique ? paquet : texte(mises_a_jour::empreinte_blake2b(paquet));
        const std::string signature = signature_de(cle, signe);
        return mises_a_jour::texte_vers_base64(
            "untrusted comment: signature from minisign secret key\n" +
            mises_a_jour::texte_vers_base64((historique ? "Ed" : "ED") + texte(cle.identifiant) + signature) +
            "\ntrusted comment: " + commentaire + "\n" +
            mises_a_jour::texte_vers_base64(signature_de(cle, signature + commentaire)) + "\n");
    }

private:
    struct Cle {
        std::array<unsigned char, 8> identifiant{};
        std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publique{};
        std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secrete{};
    };
    template <std::size_t N> static std::string texte(const std::array<unsigned char, N> &octets) {
        return std::string(reinterpret_cast<const char *>(octets.data()), N);
    }
    static std::string signature_de(const Cle &cle, std::string_view octets) {
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        ::crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char *>(octets.data()),
                               octets.size(), cle.secrete.data());
        return texte(signature);
    }
    static long long maintenant() {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    TempDir dossier_;
    std::map<std::string, Cle> cles_;
};

// Made once by the minisign tool 0.11 (-t 'version:1.4.0'), its secret key
// then thrown away.
namespace vecteurs_minisign {
inline constexpr std::string_view paquet = R"minisign(Bramolet 1.4.0
paquet d essai
)minisign";
inline constexpr std::string_view cle_publique = R"minisign(untrusted comment: minisign public key 5938E8D7DFF461B5
RWS1YfTf1+g4WRto2rB0tbNb16//Crgc2LN+v1zOF0fKiNqeweipL8MX
)minisign";
// The digest signed (the default).
inline constexpr std::string_view prehachee = R"minisign(untrusted comment: signature from minisign secret key
RUS1YfTf1+g4WUV6hvyK3WBhO6yv79e6VCqzfKr8Qs94N/pgSyZO8q/ye0+Aa+yGdNrt1hsecPvX266r1nB0YSG1vFnEAt7eTAY=
trusted comment: version:1.4.0
GomPhJcGYRWKozT0aZk97+qvQgF2fIP6dNE7ttGG12SeF+K/9h/nynC9TUOtux2oyGGSWi6BDceedkBphk0eCg==
)minisign";
// The file itself signed (-l).
inline constexpr std::string_view historique = R"minisign(untrusted comment: signature from minisign secret key
RWS1YfTf1+g4WSmqDlHW+wFVPoaO5jaGeScAO3aL/3kvvpXT7fmul9aPgWbelXFqnp3N1ObFP11PRnBKotr5FlWem57ZIAU+YQA=
trusted comment: version:1.4.0
iVUJg5uHSgKdO1Ugd93CeBTi9osyJEINzjH1GiBQJLtW2htoBaBBit4T98pKWEyFaSrGec/TwYgsKsTfxiJbDA==
)minisign";
} // namespace vecteurs_minisign

} // namespace bramolet::essais
