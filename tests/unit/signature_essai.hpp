#pragma once
// Signing with the real minisign tool, for tests: a key pair made in a
// private folder, and files signed with it.

#include "temp_dir.hpp"
#include "updates/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace bramolet::essais {

inline std::string lire_fichier(const std::filesystem::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

inline void ecrire_fichier(const std::filesystem::path &chemin, const std::string &contenu) {
    std::ofstream(chemin, std::ios::binary) << contenu;
}

inline int lancer(const std::string &commande) {
    return std::system((commande + " </dev/null >/dev/null 2>&1").c_str());
}

// Key pairs "<nom>.key"/"<nom>.pub" in a private folder.
class Signataire {
public:
    const std::filesystem::path &dossier() const { return dossier_.path(); }

    void creer_cle(const std::string &nom) {
        const auto d = dossier_.path().string();
        EXPECT_EQ(lancer("minisign -G -W -p " + d + "/" + nom + ".pub -s " + d + "/" + nom + ".key"), 0);
    }
    // The update public key: base64 of the public-key file.
    std::string cle_publique(const std::string &nom) const {
        return mises_a_jour::texte_vers_base64(lire_fichier(dossier_.path() / (nom + ".pub")));
    }
    // The manifest's signature of `fichier`: base64 of the signature file.
    std::string signer(const std::filesystem::path &fichier, const std::string &options = "",
                       const std::string &cle = "cle") const {
        const auto sortie = dossier_.path() / "signature.minisig";
        std::filesystem::remove(sortie);
        EXPECT_EQ(lancer("minisign -S " + options + " -s " + (dossier_.path() / (cle + ".key")).string() + " -x " +
                         sortie.string() + " -m " + fichier.string()),
                  0);
        return mises_a_jour::texte_vers_base64(lire_fichier(sortie));
    }

private:
    TempDir dossier_;
};

} // namespace bramolet::essais
