/*
 * Turns a file on disk into a script that hands its name and base64 content to a function of the
 * page. preparer_fichier checks sizes and the opened target, then script_fichier reads piece by
 * piece and encodes straight into the final string, so the content is never held whole beside its
 * encoding. Refused names gather in the caller's TourDeRemise, whose running total also limits the
 * files that follow. A second path, through json_fichier, json_refus and script_ouvrir_fichiers,
 * builds the same call from content already in memory.
 */
#include "files/charge_utile.hpp"

#include "files/reception.hpp"
#include "navigation/page.hpp"
#include "platform/file.hpp"
#include "platform/utf8.hpp"

#include <array>
#include <cstring>
#include <memory>

namespace bramolet::fichiers {
namespace {

// The page may not have defined its function yet, so the script tries at once and then every 250
// ms. It gives up after 240 tries, just under a minute (239 waits of 250 ms).
constexpr std::string_view debut_script = "(function(l,t){var n=0;var f=function(){if(window.bramoletOuvrirFichiers){"
                                          "window.bramoletOuvrirFichiers(l,t);}else if(++n<240){setTimeout(f,250);}};"
                                          "f();})(";
// The function's name is spelled out inside the literal; this stops the build if it drifts from
// the constant in navigation::page.
static_assert(debut_script.find(navigation::page::ouvrir_fichiers) != std::string_view::npos);
// The content comes before the name, and the list of refusals is always empty here, so everything
// after the base64 has a length known before reading starts.
constexpr std::string_view debut_fichier = "[{\"base64\":\"";
constexpr std::string_view milieu_fichier = "\",\"nom\":";
constexpr std::string_view fin_fichier = "}],[]);";

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two base64 characters for each 12-bit value: one lookup per half of a
// three-byte group.
constexpr auto paires = [] {
    // Built at compile time. For the bytes of "Man", 0x4D616E, the halves 0x4D6 and 0x16E look up
    // "TW" and "Fu".
    std::array<char, 4096 * 2> table{};
    for (std::size_t v = 0; v < 4096; ++v) {
        table[2 * v] = alphabet[v >> 6];
        table[2 * v + 1] = alphabet[v & 63];
    }
    return table;
}();

// Reads are this long: a multiple of three, so that every full read encodes
// without a remainder.
constexpr std::size_t taille_morceau = 3 * 64 * 1024;

// Resizes a string without filling it first; only what is written is ever
// read. (The operation's own count argument is not used: some library
// versions pass the new capacity there.)
void agrandir(std::string &texte, std::size_t taille) {
    const std::size_t avant = texte.size();
    texte.resize_and_overwrite(taille, [taille](char *, std::size_t) { return taille; });
    // Only growth of 4 MiB or more gets the hint. The min keeps the unsigned subtraction from
    // wrapping when the string shrinks.
    if (taille - std::min(avant, taille) >= (std::size_t{4} << 20)) platform::hint_large_buffer(texte.data(), taille);
}

} // namespace

// The caller must provide room for 4 characters per started group of 3 bytes. No terminator is
// written; the return value points just past the last character, and for n = 0 it is s itself.
char *encoder_base64(const unsigned char *o, std::size_t n, char *s) {
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t{o[i]} << 16) | (std::uint32_t{o[i + 1]} << 8) | o[i + 2];
        std::memcpy(s, &paires[2 * (v >> 12)], 2);
        std::memcpy(s + 2, &paires[2 * (v & 0xFFF)], 2);
        s += 4;
    }
    // One or two bytes left over are padded to a full group: "M" alone gives "TQ==". Nothing may
    // be appended after such a group, so callers encoding in pieces must pass multiples of three
    // until the last.
    if (const std::size_t reste = n - i; reste > 0) {
        const std::uint32_t v = (std::uint32_t{o[i]} << 16) | (reste == 2 ? std::uint32_t{o[i + 1]} << 8 : 0);
        *s++ = alphabet[v >> 18];
        *s++ = alphabet[(v >> 12) & 63];
        *s++ = reste == 2 ? alphabet[(v >> 6) & 63] : '=';
        *s++ = '=';
    }
    return s;
}

std::string base64(std::string_view octets) {
    std::string texte;
    agrandir(texte, taille_base64(octets.size()));
    encoder_base64(reinterpret_cast<const unsigned char *>(octets.data()), octets.size(), texte.data());
    return texte;
}

// Bytes from 0x80 up are copied as they are, so the result is valid JSON only if the text is valid
// UTF-8.
void ecrire_chaine_json(std::string &sortie, std::string_view texte) {
    static constexpr std::string_view hexa = "0123456789abcdef";
    sortie += '"';
    for (const char c : texte) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            sortie += "\\\"";
            break;
        case '\\':
            sortie += "\\\\";
            break;
        case '\b':
            sortie += "\\b";
            break;
        case '\t':
            sortie += "\\t";
            break;
        case '\n':
            sortie += "\\n";
            break;
        case '\f':
            sortie += "\\f";
            break;
        case '\r':
            sortie += "\\r";
            break;
        default:
            if (u < 0x20) {
                sortie += "\\u00";
                sortie += hexa[u >> 4];
                sortie += hexa[u & 15];
            } else {
                sortie += c;
            }
        }
    }
    sortie += '"';
}

std::string json_refus(const std::vector<std::string> &refus) {
    std::string json = "[";
    for (std::size_t i = 0; i < refus.size(); ++i) {
        if (i > 0) json += ',';
        ecrire_chaine_json(json, refus[i]);
    }
    json += ']';
    return json;
}

std::string json_fichier(std::string_view nom, std::string_view contenu) {
    std::string json = "{\"base64\":\"" + base64(contenu) + "\",\"nom\":";
    ecrire_chaine_json(json, nom);
    json += '}';
    return json;
}

// Both arguments are pasted unescaped as script source, so they must already be JSON, such as
// json_refus returns. The 3 reserved counts the comma and the closing ");".
std::string script_ouvrir_fichiers(std::string_view l, std::string_view t) {
    std::string script;
    script.reserve(debut_script.size() + l.size() + t.size() + 3);
    script += debut_script;
    script += l;
    script += ',';
    script += t;
    script += ");";
    return script;
}

// The fallback covers a path without a last component as well as a name that is not UTF-8, which
// ecrire_chaine_json could not turn into valid JSON.
std::string nom_affiche(std::string_view chemin, const ReglesChemin &regles) {
    const auto composant = regles.dernier_composant(chemin);
    if (!composant || !platform::is_valid_utf8(*composant)) return "document";
    return std::string(*composant);
}

std::expected<std::string, EchecLecture> script_fichier(std::string_view nom, std::uint64_t taille_prevue,
                                                        const Source &source) {
    std::string nom_json;
    ecrire_chaine_json(nom_json, nom);
    const std::size_t queue = milieu_fichier.size() + nom_json.size() + fin_fichier.size();
    const std::size_t entete = debut_script.size() + debut_fichier.size();

    std::string script;
    // The expected size only spares reallocations: it is capped at the limit, and a file that
    // turns out longer makes the string grow in `reserver`.
    agrandir(script, entete + taille_base64(std::min(taille_prevue, TAILLE_MAX_FICHIER)) + queue);
    std::size_t ecrit = 0;
    const auto ecrire = [&](std::string_view morceau) {
        std::memcpy(script.data() + ecrit, morceau.data(), morceau.size());
        ecrit += morceau.size();
    };
    // Room for `n` more characters and the closing pieces.
    const auto reserver = [&](std::size_t n) {
        // Growing by a further quarter avoids a reallocation for each piece when the size was
        // underestimated.
        if (ecrit + n + queue > script.size()) agrandir(script, (ecrit + n + queue) * 5 / 4);
    };
    ecrire(debut_script);
    ecrire(debut_fichier);

    const auto morceau = std::make_unique_for_overwrite<char[]>(taille_morceau);
    auto *octets = reinterpret_cast<unsigned char *>(morceau.get());
    std::size_t en_main = 0; // bytes carried over to the next encoding (0 to 2)
    std::uint64_t lus = 0;
    for (;;) {
        // One byte past the limit is enough to know that the file is too large.
        const std::uint64_t permis = TAILLE_MAX_FICHIER + 1 - lus;
        // Never zero: at most 2 bytes are carried over and `lus` has not passed the limit, so a
        // read of 0 can only mean the end of the file.
        const std::size_t place = static_cast<std::size_t>(std::min<std::uint64_t>(taille_morceau - en_main, permis));
        const auto lu = source(morceau.get() + en_main, place);
        if (!lu) return std::unexpected(EchecLecture::Illisible);
        if (*lu == 0) break;
        lus += *lu;
        if (lus > TAILLE_MAX_FICHIER) return std::unexpected(EchecLecture::TropGrand);
        const std::size_t disponibles = en_main + *lu;
        // Only whole groups are encoded, since padding belongs at the very end. A short read of
        // 100 bytes encodes 99 into 132 characters and carries 1 over.
        const std::size_t entiers = disponibles - disponibles % 3;
        reserver(entiers / 3 * 4);
        encoder_base64(octets, entiers, script.data() + ecrit);
        ecrit += entiers / 3 * 4;
        en_main = disponibles - entiers;
        std::memmove(octets, octets + entiers, en_main);
    }
    reserver(en_main > 0 ? 4 : 0);
    ecrit = static_cast<std::size_t>(encoder_base64(octets, en_main, script.data() + ecrit) - script.data());
    // These three need no check of their own, because each call to `reserver` kept `queue`
    // characters free behind the content.
    ecrire(milieu_fichier);
    ecrire(nom_json);
    ecrire(fin_fichier);
    // Cuts off the spare room, which was never initialised and must not reach the page.
    script.resize(ecrit);
    return script;
}

// Returns the script, or nothing after adding the name to tour.refus. The size counts towards the
// total before the file is opened, so it stays counted even if reading then fails.
std::optional<FichierPage> preparer_fichier(const Chemin &chemin, TourDeRemise &tour) {
    std::string nom = nom_affiche(chemin);
    const auto infos = platform::file_info(chemin);
    if (!infos || infos->size > TAILLE_MAX_FICHIER || tour.total + infos->size > TAILLE_MAX_TOTALE) {
        tour.refus.push_back(std::move(nom));
        return std::nullopt;
    }
    tour.total += infos->size;
    auto lecture = platform::FileReader::open(chemin);
    // Starting from Illisible gives a failed opening and a link to an unaccepted type the same
    // outcome as a read error.
    std::expected<std::string, EchecLecture> script = std::unexpected(EchecLecture::Illisible);
    // A link is read only when what it leads to would have been accepted by
    // its own name: a link named like a document must not send a key or
    // another private file.
    if (lecture && extension_acceptee(lecture->target())) {
        script = script_fichier(nom, lecture->size(),
                                [&](char *tampon, std::size_t place) { return lecture->read(tampon, place); });
    }
    if (!script) {
        // Only unreadable files get the extra text; one that outgrew the limit while being read is
        // listed by its bare name, like one refused on size above.
        if (script.error() == EchecLecture::Illisible) nom += TEXTE_ILLISIBLE;
        tour.refus.push_back(std::move(nom));
        return std::nullopt;
    }
    return FichierPage{std::move(nom), std::move(*script)};
}

} // namespace bramolet::fichiers
