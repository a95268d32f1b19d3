// Minisign decoding and verification, against signatures made by the real
// minisign tool with a key pair generated for this test.

#include "signature_essai.hpp"
#include "updates/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace bramolet::mises_a_jour;

namespace {

using bramolet::essais::ecrire_fichier;
using bramolet::essais::lire_fichier;
using bramolet::essais::Signataire;

// A key pair, another one, and a package, made once for the whole suite.
class Minisign : public ::testing::Test {
protected:
    // Prepares what the suite shares: a signer holding two key pairs, and a package file in the
    // signer's folder that the tests read back and sign. The tests then alter the package, the
    // signature, the key or the announced version, and check both the refusal and its exact text.
    // Signatures and public keys reach the verifier as base64 around minisign's own multi-line
    // text, so the helpers unwrap that layer, change a line and wrap it again. The signer must
    // exist before the package is written, since the path comes from its folder.
    static void SetUpTestSuite() {
        signataire_ = new Signataire;
        signataire_->creer_cle("cle");
        signataire_->creer_cle("autre");
        std::string contenu;
        // Only the low byte of each sum is kept. i * 7 alone would repeat every 256 bytes; the i /
        // 251 term shifts the pattern, so byte 0 is 0 and byte 256 is 1. The content is the same
        // on each run and includes zero bytes.
        for (int i = 0; i < 100000; ++i)
            contenu += static_cast<char>(i * 7 + i / 251);
        ecrire_fichier(chemin_paquet(), contenu);
    }
    static void TearDownTestSuite() {
        delete signataire_;
        signataire_ = nullptr;
    }

    static std::filesystem::path chemin_paquet() { return signataire_->dossier() / "paquet"; }
    // Read afresh on each call, so a test may change its copy without touching what the others
    // see.
    static std::string paquet() { return lire_fichier(chemin_paquet()); }
    static std::string cle() { return signataire_->cle_publique("cle"); }
    // The options are written as on minisign's command line: -l asks for the older signature made
    // directly over the package, and -t sets the trusted comment.
    static std::string signer(const std::string &options, const std::string &cle_secrete = "cle") {
        return signataire_->signer(chemin_paquet(), options, cle_secrete);
    }

    // Static because GoogleTest builds a new fixture object for each test; a plain member would
    // mean new keys every time. It is set only between SetUpTestSuite and TearDownTestSuite.
    static inline Signataire *signataire_ = nullptr;
};

TEST_F(Minisign, AccepteLesSignaturesPrehacheesEtHistoriques) {
    for (const std::string options : {"", "-l", "-t 'version:1.4.0'", "-t 'timestamp:1\tversion:v1.4.0\tfile:x'"}) {
        const auto resultat = verifier_paquet(paquet(), signer(options), cle(), "1.4.0");
        EXPECT_TRUE(resultat) << options << ": " << (resultat ? "" : resultat.error().text);
    }
    // Acceptance alone would not show that both kinds were exercised, so the algorithm read from
    // each signature is checked too.
    EXPECT_EQ(lire_signature(signer(""))->algorithme, Algorithme::Prehache);
    EXPECT_EQ(lire_signature(signer("-l"))->algorithme, Algorithme::Direct);
}

std::string remplacer_ligne(const std::string &base64, int numero, const std::string &ligne) {
    auto texte = *base64_vers_texte(base64);
    std::size_t debut = 0;
    for (int i = 0; i < numero; ++i)
        debut = texte.find('\n', debut) + 1;
    // On a last line without a newline this is npos, and replace then stops at the end of the
    // text.
    const auto fin = texte.find('\n', debut);
    texte.replace(debut, fin - debut, ligne);
    return texte_vers_base64(texte);
}

// Finds the line as remplacer_ligne does and returns it without its newline, so that a test can
// alter the real content and put it back.
std::string ligne(const std::string &base64, int numero) {
    const auto texte = *base64_vers_texte(base64);
    std::size_t debut = 0;
    for (int i = 0; i < numero; ++i)
        debut = texte.find('\n', debut) + 1;
    return texte.substr(debut, texte.find('\n', debut) - debut);
}

TEST_F(Minisign, RefuseAvecLeTexteDeChaqueFaute) {
    const std::string bonne = signer("-t 'version:1.4.0'");
    std::string paquet_modifie = paquet();
    // One flipped bit is enough to change the outcome, and the size stays the same.
    paquet_modifie[5000] ^= 1;
    // The comment is changed without signing again. It is covered by the signature file's second
    // signature, so this fails verification before the versions matter.
    const std::string commentaire_modifie = remplacer_ligne(bonne, 2, "trusted comment: version:1.4.1");
    // The full line is 100 characters for 74 bytes: 2 of algorithm, 8 of key number and 64 of
    // signature. Cutting at 96 keeps whole groups of four, so it is still valid base64 but holds
    // only 72 bytes.
    const std::string ligne_tronquee = remplacer_ligne(bonne, 1, ligne(bonne, 1).substr(0, 96));
    // Cut after decoding, then encoded again: the outer base64 stays valid and the fault lies in
    // the text within.
    const std::string texte_tronque = texte_vers_base64(base64_vers_texte(bonne)->substr(0, 150));
    const std::string version_autre =
        "The update was signed for version 1.5.0 but the update endpoint announced version 1.4.0. The endpoint "
        "response may have been tampered with to force installing a different release.";

    struct Cas {
        const char *nom;
        std::string paquet;
        std::string signature;
        std::string annoncee;
        std::string erreur;
    };
    // The outer base64 is strict, so even one trailing newline is refused, with a different text
    // from a fault found inside the decoded signature.
    const Cas cas[] = {
        {"autre_cle", paquet(), signer("", "autre"), "1.4.0", std::string(erreur_autre_cle)},
        {"octet_du_paquet", paquet_modifie, bonne, "1.4.0", std::string(erreur_verification)},
        {"octet_du_paquet_historique", paquet_modifie, signer("-l"), "1.4.0", std::string(erreur_verification)},
        {"commentaire_de_confiance", paquet(), commentaire_modifie, "1.4.0", std::string(erreur_verification)},
        {"version_signee_autre", paquet(), signer("-t 'version:1.5.0'"), "1.4.0", version_autre},
        {"base64_invalide", paquet(), "pas du base64!", "1.4.0", std::string(erreur_base64_signature)},
        {"base64_espaces", paquet(), bonne + "\n", "1.4.0", std::string(erreur_base64_signature)},
        {"ligne_tronquee", paquet(), ligne_tronquee, "1.4.0", std::string(erreur_encodage)},
        {"texte_tronque", paquet(), texte_tronque, "1.4.0", std::string(erreur_encodage)},
        {"vide", paquet(), "", "1.4.0", std::string(erreur_encodage)},
    };
    for (const auto &c : cas) {
        // The public key is the same for each row; the first row fails because its signature comes
        // from the other pair.
        const auto resultat = verifier_paquet(c.paquet, c.signature, cle(), c.annoncee);
        ASSERT_FALSE(resultat) << c.nom;
        EXPECT_EQ(resultat.error().text, c.erreur) << c.nom;
    }
}

TEST_F(Minisign, LaVersionSigneeSeCompareCommeVersion) {
    // Both sides are compared as versions when they can be read as such, so a leading v makes no
    // difference but a pre-release does. A signed comment without a version field leaves nothing
    // to compare, and the signature alone decides.
    const struct {
        const char *commentaire;
        const char *annoncee;
        bool accepte;
    } cas[] = {
        {"version:v1.4.0", "1.4.0", true},
        {"version:1.4.0+autre", "1.4.0", true}, // build metadata plays no part in precedence
        {"version:1.4.0-rc.1", "1.4.0", false},
        {"version:pas-une-version", "pas-une-version", true}, // exact texts otherwise
        {"file:x\tversion:1.4.0", "1.4.0", true},
        {"timestamp:1 version:1.5.0", "1.4.0", true}, // no tab: no "version:" field
    };
    for (const auto &c : cas) {
        // The single quotes keep a comment with spaces or tabs together as one value of -t.
        EXPECT_EQ(
            verifier_paquet(paquet(), signer(std::string("-t '") + c.commentaire + "'"), cle(), c.annoncee).has_value(),
            c.accepte)
            << c.commentaire;
    }
}

// Signatures that the real tool made: the verifier accepts them whole and
// refuses them on a package with one bit changed.
TEST(MinisignOutil, SesSignaturesSontVerifiees) {
    namespace v = bramolet::essais::vecteurs_minisign;
    // The stored vectors are minisign's plain text, while the verifier expects that text wrapped
    // in base64.
    const std::string cle = texte_vers_base64(std::string(v::cle_publique));
    std::string modifie(v::paquet);
    modifie[3] ^= 1;
    const std::pair<std::string_view, Algorithme> cas[] = {{v::prehachee, Algorithme::Prehache},
                                                           {v::historique, Algorithme::Direct}};
    for (const auto &[texte, algorithme] : cas) {
        const std::string signature = texte_vers_base64(std::string(texte));
        const auto resultat = verifier_paquet(std::string(v::paquet), signature, cle, "1.4.0");
        EXPECT_TRUE(resultat) << (resultat ? "" : resultat.error().text);
        EXPECT_EQ(lire_signature(signature)->algorithme, algorithme);
        const auto refus = verifier_paquet(modifie, signature, cle, "1.4.0");
        ASSERT_FALSE(refus);
        EXPECT_EQ(refus.error().text, erreur_verification);
        // Package and signature are intact here and were accepted for 1.4.0, so it is the signed
        // version that causes this refusal.
        EXPECT_FALSE(verifier_paquet(std::string(v::paquet), signature, cle, "1.5.0"));
    }
}

TEST_F(Minisign, UneCleMalFormeeEstRefusee) {
    const auto texte = lire_fichier(signataire_->dossier() / "cle.pub");
    // Each row spoils one layer of the key file: the outer base64, the comment line, the key's
    // length, or its algorithm. Dropping 5 characters removes the final newline and one base64
    // group, thus 3 bytes of key, and the newline is then put back. Three base64 characters carry
    // 18 bits, enough to replace the two algorithm bytes at the front.
    const struct {
        const char *nom;
        std::string cle;
        std::string erreur;
    } cas[] = {
        {"pas_base64", "RWQ!", std::string(erreur_encodage)},
        {"une_ligne", texte_vers_base64(texte.substr(texte.find('\n') + 1)), std::string(erreur_encodage)},
        {"cle_tronquee", texte_vers_base64(texte.substr(0, texte.size() - 5) + "\n"), std::string(erreur_encodage)},
        {"algorithme",
         texte_vers_base64(texte.substr(0, texte.find('\n') + 1) + "WFg" + texte.substr(texte.find('\n') + 4)),
         std::string(erreur_algorithme_cle)},
    };
    for (const auto &c : cas) {
        const auto resultat = lire_cle_publique(c.cle);
        ASSERT_FALSE(resultat) << c.nom;
        EXPECT_EQ(resultat.error().text, c.erreur) << c.nom;
    }
}

// Known answers: RFC 4648 base64 and the BLAKE2b-512 digest of "abc" (RFC 7693).
TEST(Base64, ReponsesConnues) {
    // The lengths go through each remainder by 3: one byte left over takes two padding signs, two
    // take one, and none takes none.
    const std::pair<const char *, const char *> cas[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto &[texte, base64] : cas) {
        EXPECT_EQ(texte_vers_base64(texte), base64);
        EXPECT_EQ(base64_vers_texte(base64), texte);
    }
    // Missing padding, a lone character (6 bits, less than a byte), surrounding white space and
    // the URL alphabet's - and _ are all refused.
    for (const char *invalide : {"Zg", "Zg=", "Z===", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v"})
        EXPECT_FALSE(base64_vers_texte(invalide)) << invalide;
}

TEST(Blake2b, ReponseConnue) {
    const auto empreinte = empreinte_blake2b("abc");
    static const unsigned char attendu[8] = {0xBA, 0x80, 0xA5, 0x3F, 0x98, 0x1C, 0x4D, 0x0D};
    EXPECT_TRUE(std::equal(std::begin(attendu), std::end(attendu), empreinte.begin()));
    // Index 63 is the last byte of the 64-byte digest; with the first eight, both ends are pinned.
    EXPECT_EQ(empreinte[63], 0x23);
}

TEST(VersionSignee, ChampsSeparesParTabulations) {
    EXPECT_EQ(version_signee("timestamp:1\tversion:1.4.0\tfile:x"), "1.4.0");
    // An empty version field is still a field: the result is an empty text, whereas nullopt means
    // that there is no such field. Fields are split at tabs only, so a space before "version:"
    // does not start one.
    EXPECT_EQ(version_signee("version:"), "");
    EXPECT_EQ(version_signee("timestamp:1 version:1.4.0"), std::nullopt);
    EXPECT_EQ(version_signee(""), std::nullopt);
}

} // namespace
