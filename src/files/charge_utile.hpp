#pragma once
// What the page receives for one file: a record {"base64", "nom"} inside the
// script that calls the page, or a refusal text. The script is written as the
// file is read, so that the file's content exists only once, encoded, in the
// script itself.

#include "files/chemins.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::fichiers {

inline constexpr std::uint64_t TAILLE_MAX_FICHIER = 41'943'040; // 40 MiB, admitted
inline constexpr std::uint64_t TAILLE_MAX_TOTALE = 62'914'560;  // 60 MiB per delivery run, admitted

inline constexpr std::string_view TEXTE_ILLISIBLE = " (illisible : fermez-le dans Word ou vérifiez vos droits)";

// The state of one delivery run.
struct TourDeRemise {
    std::uint64_t total = 0;        // sizes of the files admitted so far
    std::vector<std::string> refus; // refusal entries, in the order of the files
    std::uint32_t livres = 0;       // records handed to the page
};

// The path's final component, or "document" when it has none or it is not
// valid UTF-8.
[[nodiscard]] std::string nom_affiche(std::string_view chemin, const ReglesChemin &regles = regles_natives());

// A file ready for the page: its display name and the whole script that
// hands its record to the page.
struct FichierPage {
    std::string nom;
    std::string script;
};

// Handles one path of a run: a file admitted and read, or nullopt with its
// refusal entry appended to `tour.refus`.
[[nodiscard]] std::optional<FichierPage> preparer_fichier(const Chemin &chemin, TourDeRemise &tour);

// The script that calls the page's `bramoletOuvrirFichiers` with the JSON
// arrays `l` (file records) and `t` (refusal texts), waiting up to 240 × 250 ms
// in the page for the function to appear.
[[nodiscard]] std::string script_ouvrir_fichiers(std::string_view l, std::string_view t);

// Why a file's script could not be written.
enum class EchecLecture {
    Illisible, // a read failed
    TropGrand, // more than TAILLE_MAX_FICHIER bytes came
};

// Reads up to `place` bytes into the buffer: 0 at the end, nullopt on failure.
using Source = std::function<std::optional<std::size_t>(char *tampon, std::size_t place)>;

// The script of one file whose display name is `nom`, with l holding its
// record and t empty, written as `source` is read. `taille_prevue` sizes the
// buffer once; a file that changed length meanwhile still gives what was read.
// Never reads more than TAILLE_MAX_FICHIER + 1 bytes.
[[nodiscard]] std::expected<std::string, EchecLecture> script_fichier(std::string_view nom, std::uint64_t taille_prevue,
                                                                      const Source &source);

// JSON texts, compact, strings escaped as RFC 8259 requires and nothing more
// (non-ASCII stays UTF-8).
void ecrire_chaine_json(std::string &sortie, std::string_view texte);
[[nodiscard]] std::string json_refus(const std::vector<std::string> &refus);
// One record, {"base64":…,"nom":…}.
[[nodiscard]] std::string json_fichier(std::string_view nom, std::string_view contenu);

// Standard base64 (RFC 4648 section 4) with padding.
[[nodiscard]] constexpr std::size_t taille_base64(std::uint64_t octets) {
    return static_cast<std::size_t>((octets + 2) / 3 * 4);
}
// Encodes `n` bytes; returns the end of what was written.
char *encoder_base64(const unsigned char *octets, std::size_t n, char *sortie);
[[nodiscard]] std::string base64(std::string_view octets);

} // namespace bramolet::fichiers
