// The payload of one file: display names, JSON forms, base64, the script
// written as the file is read, the limits of a run and the refusal texts
// (charge_utile_posix_test.cpp: what only a POSIX system can make).

#include "fichiers_essai.hpp"
#include "files/charge_utile.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <random>

using namespace bramolet::fichiers;
using bramolet::essais::Fichiers;
using bramolet::essais::MiB;

namespace {

// Follows one file from its path to the script that carries it. Fixed tables first pin the helpers
// for the display name, JSON and base64; the script tests then use json_fichier and
// script_ouvrir_fichiers to build their expected text, so a helper failure can also show up there.
// script_fichier is fed by an in-memory source that can cut, fail or outgrow its reads, while
// preparer_fichier works on real files. A TourDeRemise carries the running total and the refusals
// from one preparer_fichier call to the next.
TEST(NomAffiche, IsTheFinalComponentOrDocument) {
    EXPECT_EQ(nom_affiche("/home/u/rapport annuel.pdf", regles_posix), "rapport annuel.pdf");
    EXPECT_EQ(nom_affiche("/home/u/Économie ü.docx", regles_posix), "Économie ü.docx");
    EXPECT_EQ(nom_affiche("/home/u/caf\xe9.pdf", regles_posix), "document"); // Latin-1 bytes
    // A final ".." names no file, so the fallback is used instead of showing the dots.
    EXPECT_EQ(nom_affiche("/home/u/..", regles_posix), "document");
    EXPECT_EQ(nom_affiche("/", regles_posix), "document");
    EXPECT_EQ(nom_affiche("C:\\Docs\\a.pdf", regles_windows), "a.pdf");
    EXPECT_EQ(nom_affiche("C:", regles_windows), "document");
    // A server and share together form a root, so "partage" is not taken as a file name.
    EXPECT_EQ(nom_affiche("\\\\serveur\\partage\\", regles_windows), "document");
}

TEST(Json, StringsEscapeExactlyWhatTheStandardRequires) {
    // Quotes, backslashes and characters below 0x20 must be escaped; 0x7F, the slash and U+2028
    // stay as they are. The strings of control characters carry an explicit length because one of
    // them contains a NUL, at which a plain literal would end.
    const std::vector<std::pair<std::string, std::string>> table{
        {"simple.pdf", R"("simple.pdf")"},
        {"guillemet \" et \\ barre", R"("guillemet \" et \\ barre")"},
        {std::string("\b\t\n\f\r", 5), R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"été ü 文 \xe2\x80\xa8", "\"été ü 文 \xe2\x80\xa8\""},
        {"a/b", R"("a/b")"},
    };
    for (const auto &[texte, attendu] : table) {
        std::string sortie;
        ecrire_chaine_json(sortie, texte);
        EXPECT_EQ(sortie, attendu);
        // Parsing back with another JSON library shows that the text is valid and loses nothing,
        // even the NUL.
        EXPECT_EQ(nlohmann::json::parse(sortie).get<std::string>(), texte);
    }
}

TEST(Json, RecordsPutBase64BeforeNomAndRefusalsAreAnArray) {
    // The exact text is compared because key order counts here, and a comparison of parsed objects
    // would not see it.
    EXPECT_EQ(json_fichier("é.txt", "abc"), R"({"base64":"YWJj","nom":"é.txt"})");
    EXPECT_EQ(json_fichier("vide.txt", ""), R"({"base64":"","nom":"vide.txt"})");
    EXPECT_EQ(json_refus({}), "[]");
    EXPECT_EQ(json_refus({"a.pdf", std::string("b.pdf") + std::string(TEXTE_ILLISIBLE)}),
              R"x(["a.pdf","b.pdf (illisible : fermez-le dans Word ou vérifiez vos droits)"])x");
}

TEST(Base64, MatchesTheStandardsVectors) {
    // The rows cover two, one and no padding signs. The byte values above 0x7F would go wrong if
    // `char` were sign-extended before shifting, and they also bring out "+" and "/".
    const std::vector<std::pair<std::string, std::string>> table{{"", ""},
                                                                 {"f", "Zg=="},
                                                                 {"fo", "Zm8="},
                                                                 {"foo", "Zm9v"},
                                                                 {"foob", "Zm9vYg=="},
                                                                 {"fooba", "Zm9vYmE="},
                                                                 {"foobar", "Zm9vYmFy"},
                                                                 {"\xff\xfe\xfd\xfc", "//79/A=="},
                                                                 {std::string("\0\0\0", 3), "AAAA"},
                                                                 {"\xfb\xff", "+/8="}};
    for (const auto &[octets, attendu] : table)
        EXPECT_EQ(base64(octets), attendu);
}

// A reference that decodes what was encoded, bit by bit.
std::string decoder(std::string_view texte) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string octets;
    std::uint32_t bits = 0;
    int n = 0;
    for (const char c : texte) {
        if (c == '=') break;
        // Each character adds 6 bits, and a byte is taken out as soon as 8 are waiting. For
        // "Zg==", 25 then 32 give 1632 with n at 12; n drops to 4 and 1632 >> 4 is 102, the letter
        // f. Older bits run off the top of `bits` harmlessly, since only the low 8 are kept after
        // the shift.
        bits = (bits << 6) | static_cast<std::uint32_t>(alphabet.find(c));
        if ((n += 6) >= 8) {
            n -= 8;
            octets += static_cast<char>((bits >> n) & 0xFF);
        }
    }
    return octets;
}

// The same seed gives the same bytes on each run, so a failing case can be repeated.
std::string aleatoire(std::size_t taille, unsigned graine) {
    std::mt19937 g(graine);
    std::string octets(taille, '\0');
    for (auto &o : octets)
        o = static_cast<char>(g());
    return octets;
}

TEST(Base64, RoundTripsEveryLength) {
    for (std::size_t taille = 0; taille < 200; ++taille) {
        const std::string octets = aleatoire(taille, static_cast<unsigned>(taille));
        const std::string texte = base64(octets);
        // The predicted length must equal the real one; the limits test below relies on
        // taille_base64 for its expected values.
        ASSERT_EQ(texte.size(), taille_base64(taille));
        ASSERT_EQ(decoder(texte), octets) << taille;
    }
}

// Hands out `contenu` in pieces of the sizes given in turn, and counts what it gave.
struct SourceDecoupee {
    std::string contenu;
    // Sizes are used in rotation, one per call. An empty list fills whatever buffer is offered,
    // and a size of 0 would look like the end of the file.
    std::vector<std::size_t> pas;
    std::size_t position = 0, appels = 0;
    std::optional<std::size_t> echec_apres; // a read fails once this much was given

    SourceDecoupee(std::string c, std::vector<std::size_t> p, std::optional<std::size_t> echec = std::nullopt)
        : contenu(std::move(c)), pas(std::move(p)), echec_apres(echec) {}

    std::optional<std::size_t> operator()(char *tampon, std::size_t place) {
        // Checked before copying, so a read may cross the mark and it is the next call that fails.
        if (echec_apres && position >= *echec_apres) return std::nullopt;
        const std::size_t pas_voulu = pas.empty() ? place : pas[appels % pas.size()];
        // Once all is given out, the remainder is 0 and so is the result: that means end of file,
        // whereas an empty optional means a failed read.
        const std::size_t n = std::min({place, pas_voulu, contenu.size() - position});
        std::memcpy(tampon, contenu.data() + position, n);
        position += n;
        ++appels;
        return n;
    }
};

struct CasLecture {
    const char *nom;
    std::size_t taille;
    // The size announced before reading. It may differ from `taille`, as when a file changes
    // between the two.
    std::uint64_t taille_prevue;
    std::vector<std::size_t> pas;
};

class ScriptFichier : public testing::TestWithParam<CasLecture> {};

TEST_P(ScriptFichier, IsTheScriptOfTheRecordOfWhatWasRead) {
    const auto &cas = GetParam();
    SourceDecoupee source{aleatoire(cas.taille, 7), cas.pas};
    // std::ref lets script_fichier advance this very object; a copy would duplicate the content
    // and leave `position` at 0 here.
    const auto script = script_fichier("doc \"é\".pdf", cas.taille_prevue, std::ref(source));
    ASSERT_TRUE(script);
    EXPECT_EQ(*script, script_ouvrir_fichiers("[" + json_fichier("doc \"é\".pdf", source.contenu) + "]", "[]"));
}

// Reads of 1, 2 and 7 bytes split base64's groups of three, so leftover bytes must be carried over
// to the next read. 3 * 64 * 1024 is a multiple of three and ends without padding, and one byte
// more ends with "==". The last three rows announce a wrong or zero size, which must not change
// the result.
INSTANTIATE_TEST_SUITE_P(
    Lectures, ScriptFichier,
    testing::Values(CasLecture{"vide", 0, 0, {}}, CasLecture{"un_octet", 1, 1, {}},
                    CasLecture{"morceaux_irreguliers", 1'000'003, 1'000'003, {1, 2, 7, 65536, 100'000}},
                    CasLecture{"un_morceau_pile", 3 * 64 * 1024, 3 * 64 * 1024, {}},
                    CasLecture{"un_morceau_et_un", 3 * 64 * 1024 + 1, 3 * 64 * 1024 + 1, {}},
                    CasLecture{"a_grandi", 500'000, 1000, {4096}}, CasLecture{"a_retreci", 1000, 500'000, {}},
                    CasLecture{"taille_inconnue", 70'000, 0, {333}}),
    [](const auto &info) { return std::string(info.param.nom); });

TEST(ScriptFichierLimite, ExactlyTheLimitPassesAndNothingPastOneMoreByteIsRead) {
    SourceDecoupee pile{std::string(TAILLE_MAX_FICHIER, 'a'), {}};
    ASSERT_TRUE(script_fichier("a.pdf", TAILLE_MAX_FICHIER, std::ref(pile)));

    // Announced at 1 KiB, the file keeps growing far past the limit.
    SourceDecoupee croissant{std::string(TAILLE_MAX_FICHIER + 5 * MiB, 'a'), {}};
    const auto refuse = script_fichier("a.pdf", 1024, std::ref(croissant));
    ASSERT_FALSE(refuse);
    EXPECT_EQ(refuse.error(), EchecLecture::TropGrand);
    // One byte past the limit is enough to tell a file that is too large from one that just fits,
    // and reading must stop there.
    EXPECT_EQ(croissant.position, TAILLE_MAX_FICHIER + 1);
}

TEST(ScriptFichierLimite, AFailedReadIsUnreadable) {
    // The failure comes before the end of the content and must not be taken for a shorter file.
    SourceDecoupee source{std::string(300'000, 'a'), {}, 200'000};
    const auto refuse = script_fichier("a.pdf", 300'000, std::ref(source));
    ASSERT_FALSE(refuse);
    EXPECT_EQ(refuse.error(), EchecLecture::Illisible);
}

TEST_F(Fichiers, TheLimitsHoldPerFileAndPerRun) {
    struct Cas {
        std::vector<std::uint64_t> tailles;
        std::vector<bool> admis;
        std::uint64_t total;
    };
    // Sizes refused here do not count towards the run. In the last row 20 MiB is taken, 41 is
    // refused, 40 brings the total to exactly 60, and then a single byte is too much.
    const std::vector<Cas> table{
        {{TAILLE_MAX_FICHIER}, {true}, TAILLE_MAX_FICHIER},
        {{TAILLE_MAX_FICHIER + 1}, {false}, 0},
        {{30 * MiB, 30 * MiB, 30 * MiB}, {true, true, false}, 60 * MiB},
        {{50 * MiB, 10 * MiB}, {false, true}, 10 * MiB},
        {{20 * MiB, 41 * MiB, 40 * MiB, 1}, {true, false, true, false}, 60 * MiB},
    };
    for (const auto &cas : table) {
        TourDeRemise tour;
        std::vector<std::string> attendus;
        for (std::size_t i = 0; i < cas.tailles.size(); ++i) {
            const std::string nom = "f" + std::to_string(i) + ".pdf";
            const auto fichier = preparer_fichier(creer(nom, cas.tailles[i]), tour);
            EXPECT_EQ(fichier.has_value(), cas.admis[i]) << nom << " of " << cas.tailles[i];
            if (fichier) {
                EXPECT_EQ(fichier->nom, nom);
                // 10 is the length of the searched text, so `debut` is the first base64 character.
                // The next quote ends the value, as base64 contains none.
                const auto debut = fichier->script.find("\"base64\":\"") + 10;
                EXPECT_EQ(fichier->script.find('"', debut) - debut, taille_base64(cas.tailles[i]));
            } else {
                // A file refused for its size is listed by name alone, without TEXTE_ILLISIBLE.
                attendus.push_back(nom);
            }
        }
        EXPECT_EQ(tour.total, cas.total);
        EXPECT_EQ(tour.refus, attendus);
    }
}

TEST_F(Fichiers, ARecordCarriesTheContentAndTheName) {
    // Binary mode keeps the line feed a single byte on Windows, where text mode would add a
    // carriage return and change the base64.
    std::ofstream(chemin_natif("Note ü.txt"), std::ios::binary) << "Bonjour\n";
    creer("vide.csv", 0);
    TourDeRemise tour;
    const auto note = preparer_fichier(chemin("Note ü.txt"), tour);
    const auto vide = preparer_fichier(chemin("vide.csv"), tour);
    ASSERT_TRUE(note && vide);
    EXPECT_EQ(record(note->script), (nlohmann::json{{"base64", "Qm9uam91cgo="}, {"nom", "Note ü.txt"}}));
    EXPECT_NE(note->script.find("\"nom\":\"Note ü.txt\""), std::string::npos);
    EXPECT_EQ(record(vide->script), (nlohmann::json{{"base64", ""}, {"nom", "vide.csv"}}));
    EXPECT_EQ(note->nom, "Note ü.txt");
    EXPECT_TRUE(tour.refus.empty());
}

TEST_F(Fichiers, AGoneFileIsRefusedByItsBareName) {
    const std::string c = creer("parti.pdf", 10);
    std::filesystem::remove(c);
    TourDeRemise tour;
    EXPECT_FALSE(preparer_fichier(c, tour));
    EXPECT_EQ(tour.refus, std::vector<std::string>{"parti.pdf"});
}

} // namespace
