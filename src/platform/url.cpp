// The WHATWG URL Standard's basic URL parser, without the state overrides
// (nothing here edits a parsed address), with UTF-8 as the only encoding.
//
// The state machine walks the input byte by byte. Every character that steers
// it is ASCII, and percent-encoding a multi-byte UTF-8 sequence byte by byte
// gives the same text as encoding its code point, so bytes are enough once
// the input is known to be valid UTF-8.

#include "platform/url.hpp"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bramolet::platform {
namespace {

constexpr int fin = -1; // the standard's EOF code point

// ---------------------------------------------------------------- characters

bool est_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool est_chiffre(int c) {
    return c >= '0' && c <= '9';
}
bool est_hexa(int c) {
    return est_chiffre(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char minuscule(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int valeur_hexa(int c) {
    if (est_chiffre(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool est_c0_ou_espace(unsigned char c) {
    return c <= 0x20;
}

bool interdit_dans_hote(unsigned char c) {
    using namespace std::string_view_literals;
    return "\0\t\n\r #/:<>?@[\\]^|"sv.find(static_cast<char>(c)) != std::string_view::npos;
}

bool interdit_dans_domaine(unsigned char c) {
    return interdit_dans_hote(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ------------------------------------------------------- percent-encode sets

enum class Jeu { C0, Fragment, Requete, RequeteSpeciale, Chemin, InfosUtilisateur };

bool a_encoder(unsigned char c, Jeu jeu) {
    if (c < 0x20 || c > 0x7E) return true;
    auto dans = [c](std::string_view liste) { return liste.find(static_cast<char>(c)) != std::string_view::npos; };
    switch (jeu) {
    case Jeu::C0:
        return false;
    case Jeu::Fragment:
        return dans(" \"<>`");
    case Jeu::Requete:
        return dans(" \"#<>");
    case Jeu::RequeteSpeciale:
        return dans(" \"#<>'");
    case Jeu::Chemin:
        return dans(" \"#<>?^`{}");
    case Jeu::InfosUtilisateur:
        return dans(" \"#<>?^`{}/:;=@[\\]|");
    }
    return true;
}

void ajouter_encode(std::string &sortie, unsigned char c, Jeu jeu) {
    static constexpr char chiffres[] = "0123456789ABCDEF";
    if (!a_encoder(c, jeu)) {
        sortie += static_cast<char>(c);
        return;
    }
    sortie += '%';
    sortie += chiffres[c >> 4];
    sortie += chiffres[c & 0xF];
}

std::string encoder(std::string_view texte, Jeu jeu) {
    std::string sortie;
    sortie.reserve(texte.size());
    for (char c : texte)
        ajouter_encode(sortie, static_cast<unsigned char>(c), jeu);
    return sortie;
}

std::string decoder_pourcent(std::string_view texte) {
    std::string sortie;
    sortie.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (texte[i] == '%' && i + 2 < texte.size() && est_hexa(texte[i + 1]) && est_hexa(texte[i + 2])) {
            sortie += static_cast<char>(valeur_hexa(texte[i + 1]) * 16 + valeur_hexa(texte[i + 2]));
            i += 2;
        } else {
            sortie += texte[i];
        }
    }
    return sortie;
}

// ------------------------------------------------------------------- UTF-8

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t sequence_utf8(std::string_view s, std::size_t i) {
    auto octet = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = octet(i);
    if (c < 0x80) return 1;
    std::size_t longueur = 0;
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        longueur = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        longueur = 3;
        if (c == 0xE0) min2 = 0xA0;
        if (c == 0xED) max2 = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        longueur = 4;
        if (c == 0xF0) min2 = 0x90;
        if (c == 0xF4) max2 = 0x8F;
    } else {
        return 0;
    }
    if (i + longueur > s.size()) return 0;
    if (octet(i + 1) < min2 || octet(i + 1) > max2) return 0;
    for (std::size_t k = 2; k < longueur; ++k)
        if (octet(i + k) < 0x80 || octet(i + k) > 0xBF) return 0;
    return longueur;
}

bool utf8_valide(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = sequence_utf8(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The parser works on code points; a byte that starts no valid sequence
// stands for U+FFFD, as a browser's decoder would make it.
std::string utf8_repare(std::string_view s) {
    std::string sortie;
    sortie.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = sequence_utf8(s, i);
        if (n == 0) {
            sortie += "\xEF\xBF\xBD";
            i += 1;
        } else {
            sortie.append(s.substr(i, n));
            i += n;
        }
    }
    return sortie;
}

bool est_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// ----------------------------------------------------------------- schemes

std::optional<std::uint16_t> port_par_defaut(std::string_view schema) {
    if (schema == "http" || schema == "ws") return 80;
    if (schema == "https" || schema == "wss") return 443;
    if (schema == "ftp") return 21;
    return std::nullopt;
}

bool est_special(std::string_view schema) {
    return schema == "file" || port_par_defaut(schema).has_value();
}

// ---------------------------------------------------------------------- IPv4

std::vector<std::string_view> decouper(std::string_view s, char separateur) {
    std::vector<std::string_view> parties;
    std::size_t debut = 0;
    while (true) {
        std::size_t pos = s.find(separateur, debut);
        if (pos == std::string_view::npos) {
            parties.push_back(s.substr(debut));
            return parties;
        }
        parties.push_back(s.substr(debut, pos - debut));
        debut = pos + 1;
    }
}

// Values beyond 2^32 only need to stay beyond it.
constexpr std::uint64_t plafond = std::uint64_t{1} << 40;

std::optional<std::uint64_t> nombre_ipv4(std::string_view texte) {
    if (texte.empty()) return std::nullopt;
    int base = 10;
    if (texte.size() >= 2 && texte[0] == '0' && (texte[1] == 'x' || texte[1] == 'X')) {
        texte.remove_prefix(2);
        base = 16;
    } else if (texte.size() >= 2 && texte[0] == '0') {
        texte.remove_prefix(1);
        base = 8;
    }
    std::uint64_t valeur = 0;
    for (char c : texte) {
        int chiffre = 0;
        if (base == 16 && est_hexa(c))
            chiffre = valeur_hexa(c);
        else if (base == 10 && est_chiffre(c))
            chiffre = c - '0';
        else if (base == 8 && c >= '0' && c <= '7')
            chiffre = c - '0';
        else
            return std::nullopt;
        valeur = std::min(valeur * base + chiffre, plafond);
    }
    return valeur;
}

bool finit_par_un_nombre(std::string_view hote) {
    auto parties = decouper(hote, '.');
    if (parties.back().empty()) {
        if (parties.size() == 1) return false;
        parties.pop_back();
    }
    std::string_view derniere = parties.back();
    if (!derniere.empty() && derniere.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return nombre_ipv4(derniere).has_value();
}

std::optional<std::string> analyser_ipv4(std::string_view hote) {
    auto parties = decouper(hote, '.');
    if (parties.back().empty() && parties.size() > 1) parties.pop_back();
    if (parties.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> nombres;
    for (auto partie : parties) {
        auto n = nombre_ipv4(partie);
        if (!n) return std::nullopt;
        nombres.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < nombres.size(); ++i)
        if (nombres[i] > 255) return std::nullopt;
    std::uint64_t limite = std::uint64_t{1} << (8 * (5 - nombres.size()));
    if (nombres.back() >= limite) return std::nullopt;
    std::uint64_t adresse = nombres.back();
    for (std::size_t i = 0; i + 1 < nombres.size(); ++i)
        adresse += nombres[i] << (8 * (3 - i));
    std::string sortie;
    for (int i = 3; i >= 0; --i) {
        sortie += std::to_string((adresse >> (8 * i)) & 0xFF);
        if (i != 0) sortie += '.';
    }
    return sortie;
}

// ---------------------------------------------------------------------- IPv6

std::optional<std::array<std::uint16_t, 8>> analyser_ipv6(std::string_view s) {
    std::array<std::uint16_t, 8> adresse{};
    std::size_t morceau = 0;
    std::optional<std::size_t> compression;
    std::size_t p = 0;
    auto c = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : fin; };

    if (c(p) == ':') {
        if (c(p + 1) != ':') return std::nullopt;
        p += 2;
        ++morceau;
        compression = morceau;
    }
    while (c(p) != fin) {
        if (morceau == 8) return std::nullopt;
        if (c(p) == ':') {
            if (compression) return std::nullopt;
            ++p;
            ++morceau;
            compression = morceau;
            continue;
        }
        unsigned valeur = 0;
        std::size_t longueur = 0;
        while (longueur < 4 && est_hexa(c(p))) {
            valeur = valeur * 16 + valeur_hexa(c(p));
            ++p;
            ++longueur;
        }
        if (c(p) == '.') {
            if (longueur == 0) return std::nullopt;
            p -= longueur;
            if (morceau > 6) return std::nullopt;
            int vus = 0;
            while (c(p) != fin) {
                std::optional<unsigned> octet;
                if (vus > 0) {
                    if (c(p) == '.' && vus < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!est_chiffre(c(p))) return std::nullopt;
                while (est_chiffre(c(p))) {
                    unsigned chiffre = static_cast<unsigned>(c(p) - '0');
                    if (!octet)
                        octet = chiffre;
                    else if (*octet == 0)
                        return std::nullopt;
                    else
                        octet = *octet * 10 + chiffre;
                    if (*octet > 255) return std::nullopt;
                    ++p;
                }
                adresse[morceau] = static_cast<std::uint16_t>(adresse[morceau] * 0x100 + *octet);
                ++vus;
                if (vus == 2 || vus == 4) ++morceau;
            }
            if (vus != 4) return std::nullopt;
            break;
        }
        if (c(p) == ':') {
            ++p;
            if (c(p) == fin) return std::nullopt;
        } else if (c(p) != fin) {
            return std::nullopt;
        }
        adresse[morceau] = static_cast<std::uint16_t>(valeur);
        ++morceau;
    }
    if (compression) {
        std::size_t echanges = morceau - *compression;
        morceau = 7;
        while (morceau != 0 && echanges > 0) {
            std::swap(adresse[morceau], adresse[*compression + echanges - 1]);
            --morceau;
            --echanges;
        }
    } else if (morceau != 8) {
        return std::nullopt;
    }
    return adresse;
}

std::string serialiser_ipv6(const std::array<std::uint16_t, 8> &adresse) {
    // The first longest run of two or more zero pieces is compressed.
    std::optional<std::size_t> compression;
    std::size_t meilleure = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && adresse[j] == 0)
            ++j;
        if (j - i > meilleure) {
            meilleure = j - i;
            compression = i;
        }
        i = (j == i) ? i + 1 : j;
    }
    std::string sortie = "[";
    bool ignorer_zeros = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignorer_zeros && adresse[i] == 0) continue;
        ignorer_zeros = false;
        if (compression == i) {
            sortie += (i == 0) ? "::" : ":";
            ignorer_zeros = true;
            continue;
        }
        std::array<char, 8> tampon{};
        auto [fin_ecrite, ec] = std::to_chars(tampon.data(), tampon.data() + tampon.size(), adresse[i], 16);
        (void)ec;
        sortie.append(tampon.data(), fin_ecrite);
        if (i != 7) sortie += ':';
    }
    sortie += ']';
    return sortie;
}

// ---------------------------------------------------------------------- hosts

std::optional<std::string> domaine_en_ascii(const std::string &domaine) {
    // An ASCII name with no "xn--" label only needs lower-casing.
    bool punycode = false;
    for (auto etiquette : decouper(domaine, '.')) {
        if (etiquette.size() >= 4 && minuscule(etiquette[0]) == 'x' && minuscule(etiquette[1]) == 'n' &&
            etiquette[2] == '-' && etiquette[3] == '-')
            punycode = true;
    }
    if (est_ascii(domaine) && !punycode) {
        std::string sortie = domaine;
        for (char &c : sortie)
            c = minuscule(c);
        return sortie;
    }
    for (int drapeaux : {IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT, int{IDN2_TRANSITIONAL}}) {
        char *sortie = nullptr;
        int rc = idn2_to_ascii_8z(domaine.c_str(), &sortie, drapeaux);
        std::unique_ptr<char, decltype(&std::free)> garde(sortie, &std::free);
        if (rc == IDN2_OK && sortie != nullptr) {
            std::string resultat = sortie;
            for (char &c : resultat)
                c = minuscule(c);
            return resultat;
        }
    }
    return std::nullopt;
}

std::optional<std::string> analyser_hote(std::string_view entree, bool non_special) {
    if (!entree.empty() && entree.front() == '[') {
        if (entree.back() != ']' || entree.size() < 2) return std::nullopt;
        auto adresse = analyser_ipv6(entree.substr(1, entree.size() - 2));
        if (!adresse) return std::nullopt;
        return serialiser_ipv6(*adresse);
    }
    if (non_special) {
        for (char c : entree)
            if (interdit_dans_hote(static_cast<unsigned char>(c))) return std::nullopt;
        return encoder(entree, Jeu::C0);
    }
    std::string domaine = decoder_pourcent(entree);
    if (!utf8_valide(domaine)) return std::nullopt;
    auto ascii = domaine_en_ascii(domaine);
    if (!ascii || ascii->empty()) return std::nullopt;
    for (char c : *ascii)
        if (interdit_dans_domaine(static_cast<unsigned char>(c))) return std::nullopt;
    if (finit_par_un_nombre(*ascii)) return analyser_ipv4(*ascii);
    return ascii;
}

// ------------------------------------------------------------------- records

struct Adresse {
    std::string schema;
    std::string utilisateur;
    std::string mot_de_passe;
    std::optional<std::string> hote;
    std::optional<std::uint16_t> port;
    bool chemin_opaque = false;
    std::string opaque;
    std::vector<std::string> segments;
    std::optional<std::string> requete;
    std::optional<std::string> fragment;

    bool special() const { return est_special(schema); }
};

// A relative reference keeps the base's user, password, host and port.
void copier_autorite(Adresse &url, const Adresse &base) {
    url.utilisateur = base.utilisateur;
    url.mot_de_passe = base.mot_de_passe;
    url.hote = base.hote;
    url.port = base.port;
}

bool lecteur_windows(std::string_view s, bool normalise) {
    return s.size() == 2 && est_alpha(s[0]) && (s[1] == ':' || (!normalise && s[1] == '|'));
}

bool commence_par_lecteur_windows(std::string_view s) {
    if (s.size() < 2 || !lecteur_windows(s.substr(0, 2), false)) return false;
    if (s.size() == 2) return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

void raccourcir_chemin(Adresse &a) {
    if (a.schema == "file" && a.segments.size() == 1 && lecteur_windows(a.segments[0], true)) return;
    if (!a.segments.empty()) a.segments.pop_back();
}

bool segment_point(std::string_view s) {
    return s == "." || s == "%2e" || s == "%2E";
}

bool segment_deux_points(std::string_view s) {
    if (s.size() < 2 || s.size() > 6) return false;
    std::string bas;
    for (char c : s)
        bas += minuscule(c);
    return bas == ".." || bas == ".%2e" || bas == "%2e." || bas == "%2e%2e";
}

std::string chemin_serialise(const Adresse &a) {
    if (a.chemin_opaque) return a.opaque;
    std::string sortie;
    for (const auto &segment : a.segments) {
        sortie += '/';
        sortie += segment;
    }
    return sortie;
}

std::string serialiser(const Adresse &a) {
    std::string sortie = a.schema + ":";
    if (a.hote) {
        sortie += "//";
        if (!a.utilisateur.empty() || !a.mot_de_passe.empty()) {
            sortie += a.utilisateur;
            if (!a.mot_de_passe.empty()) sortie += ":" + a.mot_de_passe;
            sortie += '@';
        }
        sortie += *a.hote;
        if (a.port) sortie += ":" + std::to_string(*a.port);
    }
    if (!a.hote && !a.chemin_opaque && a.segments.size() > 1 && a.segments[0].empty()) sortie += "/.";
    sortie += chemin_serialise(a);
    if (a.requete) sortie += "?" + *a.requete;
    if (a.fragment) sortie += "#" + *a.fragment;
    return sortie;
}

Url vers_url(const Adresse &a) {
    Url url;
    url.href = serialiser(a);
    url.scheme = a.schema;
    url.username = a.utilisateur;
    url.password = a.mot_de_passe;
    url.host = a.hote;
    url.port = a.port;
    url.path = chemin_serialise(a);
    url.query = a.requete;
    url.fragment = a.fragment;
    return url;
}

// --------------------------------------------------------------- the parser

enum class Etat {
    DebutSchema,
    Schema,
    SansSchema,
    SpecialRelatifOuAutorite,
    CheminOuAutorite,
    Relatif,
    BarreRelative,
    BarresAutoriteSpeciale,
    BarresAutoriteSpecialeIgnorees,
    Autorite,
    Hote,
    Port,
    Fichier,
    BarreFichier,
    HoteFichier,
    DebutChemin,
    Chemin,
    CheminOpaque,
    Requete,
    Fragment,
};

std::string nettoyer_entree(std::string_view texte) {
    std::size_t debut = 0, fin_texte = texte.size();
    while (debut < fin_texte && est_c0_ou_espace(static_cast<unsigned char>(texte[debut])))
        ++debut;
    while (fin_texte > debut && est_c0_ou_espace(static_cast<unsigned char>(texte[fin_texte - 1])))
        --fin_texte;
    std::string sortie;
    sortie.reserve(fin_texte - debut);
    for (std::size_t i = debut; i < fin_texte; ++i)
        if (texte[i] != '\t' && texte[i] != '\n' && texte[i] != '\r') sortie += texte[i];
    return utf8_repare(sortie);
}

std::optional<Adresse> analyser(std::string_view texte_brut, const Adresse *base) {
    const std::string entree = nettoyer_entree(texte_brut);
    const std::string_view s = entree;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(s.size());

    Adresse url;
    Etat etat = Etat::DebutSchema;
    std::string tampon;
    bool arobase_vue = false, entre_crochets = false, mot_de_passe_vu = false;

    auto car = [&](std::ptrdiff_t k) { return (k >= 0 && k < n) ? static_cast<unsigned char>(s[k]) : fin; };
    auto reste = [&](std::ptrdiff_t k) { return (k + 1 <= n) ? s.substr(static_cast<std::size_t>(k + 1)) : ""; };
    auto depuis = [&](std::ptrdiff_t k) { return (k >= 0 && k <= n) ? s.substr(static_cast<std::size_t>(k)) : ""; };

    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = car(p);
        const bool fin_de_partie = c == fin || c == '/' || c == '?' || c == '#';
        switch (etat) {
        case Etat::DebutSchema:
            if (est_alpha(c)) {
                tampon += minuscule(static_cast<char>(c));
                etat = Etat::Schema;
            } else {
                etat = Etat::SansSchema;
                --p;
            }
            break;

        case Etat::Schema:
            if (est_alpha(c) || est_chiffre(c) || c == '+' || c == '-' || c == '.') {
                tampon += minuscule(static_cast<char>(c));
            } else if (c == ':') {
                url.schema = std::move(tampon);
                tampon.clear();
                if (url.schema == "file") {
                    etat = Etat::Fichier;
                } else if (url.special() && base && base->schema == url.schema) {
                    etat = Etat::SpecialRelatifOuAutorite;
                } else if (url.special()) {
                    etat = Etat::BarresAutoriteSpeciale;
                } else if (reste(p).starts_with('/')) {
                    etat = Etat::CheminOuAutorite;
                    ++p;
                } else {
                    url.chemin_opaque = true;
                    etat = Etat::CheminOpaque;
                }
            } else {
                tampon.clear();
                etat = Etat::SansSchema;
                p = -1;
            }
            break;

        case Etat::SansSchema:
            if (!base || (base->chemin_opaque && c != '#')) return std::nullopt;
            if (base->chemin_opaque && c == '#') {
                url.schema = base->schema;
                url.chemin_opaque = true;
                url.opaque = base->opaque;
                url.requete = base->requete;
                url.fragment = "";
                etat = Etat::Fragment;
            } else if (base->schema != "file") {
                etat = Etat::Relatif;
                --p;
            } else {
                etat = Etat::Fichier;
                --p;
            }
            break;

        case Etat::SpecialRelatifOuAutorite:
            if (c == '/' && reste(p).starts_with('/')) {
                etat = Etat::BarresAutoriteSpecialeIgnorees;
                ++p;
            } else {
                etat = Etat::Relatif;
                --p;
            }
            break;

        case Etat::CheminOuAutorite:
            if (c == '/') {
                etat = Etat::Autorite;
            } else {
                etat = Etat::Chemin;
                --p;
            }
            break;

        case Etat::Relatif:
            url.schema = base->schema;
            if (c == '/' || (url.special() && c == '\\')) {
                etat = Etat::BarreRelative;
            } else {
                copier_autorite(url, *base);
                url.segments = base->segments;
                url.requete = base->requete;
                if (c == '?') {
                    url.requete = "";
                    etat = Etat::Requete;
                } else if (c == '#') {
                    url.fragment = "";
                    etat = Etat::Fragment;
                } else if (c != fin) {
                    url.requete.reset();
                    raccourcir_chemin(url);
                    etat = Etat::Chemin;
                    --p;
                }
            }
            break;

        case Etat::BarreRelative:
            if (url.special() && (c == '/' || c == '\\')) {
                etat = Etat::BarresAutoriteSpecialeIgnorees;
            } else if (c == '/') {
                etat = Etat::Autorite;
            } else {
                copier_autorite(url, *base);
                etat = Etat::Chemin;
                --p;
            }
            break;

        case Etat::BarresAutoriteSpeciale:
            if (c == '/' && reste(p).starts_with('/')) {
                etat = Etat::BarresAutoriteSpecialeIgnorees;
                ++p;
            } else {
                etat = Etat::BarresAutoriteSpecialeIgnorees;
                --p;
            }
            break;

        case Etat::BarresAutoriteSpecialeIgnorees:
            if (c != '/' && c != '\\') {
                etat = Etat::Autorite;
                --p;
            }
            break;

        case Etat::Autorite:
            if (c == '@') {
                if (arobase_vue) tampon = "%40" + tampon;
                arobase_vue = true;
                for (char octet : tampon) {
                    if (octet == ':' && !mot_de_passe_vu) {
                        mot_de_passe_vu = true;
                        continue;
                    }
                    ajouter_encode(mot_de_passe_vu ? url.mot_de_passe : url.utilisateur,
                                   static_cast<unsigned char>(octet), Jeu::InfosUtilisateur);
                }
                tampon.clear();
            } else if (fin_de_partie || (url.special() && c == '\\')) {
                if (arobase_vue && tampon.empty()) return std::nullopt;
                p -= static_cast<std::ptrdiff_t>(tampon.size()) + 1;
                tampon.clear();
                etat = Etat::Hote;
            } else {
                tampon += static_cast<char>(c);
            }
            break;

        case Etat::Hote:
            if (c == ':' && !entre_crochets) {
                if (tampon.empty()) return std::nullopt;
                auto hote = analyser_hote(tampon, !url.special());
                if (!hote) return std::nullopt;
                url.hote = std::move(*hote);
                tampon.clear();
                etat = Etat::Port;
            } else if (fin_de_partie || (url.special() && c == '\\')) {
                --p;
                if (url.special() && tampon.empty()) return std::nullopt;
                auto hote = analyser_hote(tampon, !url.special());
                if (!hote) return std::nullopt;
                url.hote = std::move(*hote);
                tampon.clear();
                etat = Etat::DebutChemin;
            } else {
                if (c == '[') entre_crochets = true;
                if (c == ']') entre_crochets = false;
                tampon += static_cast<char>(c);
            }
            break;

        case Etat::Port:
            if (est_chiffre(c)) {
                tampon += static_cast<char>(c);
            } else if (fin_de_partie || (url.special() && c == '\\')) {
                if (!tampon.empty()) {
                    std::uint64_t port = 0;
                    for (char chiffre : tampon) {
                        port = port * 10 + static_cast<std::uint64_t>(chiffre - '0');
                        if (port > 65535) return std::nullopt;
                    }
                    if (port_par_defaut(url.schema) == port)
                        url.port.reset();
                    else
                        url.port = static_cast<std::uint16_t>(port);
                    tampon.clear();
                }
                etat = Etat::DebutChemin;
                --p;
            } else {
                return std::nullopt;
            }
            break;

        case Etat::Fichier:
            url.schema = "file";
            url.hote = "";
            if (c == '/' || c == '\\') {
                etat = Etat::BarreFichier;
            } else if (base && base->schema == "file") {
                url.hote = base->hote;
                url.segments = base->segments;
                url.requete = base->requete;
                if (c == '?') {
                    url.requete = "";
                    etat = Etat::Requete;
                } else if (c == '#') {
                    url.fragment = "";
                    etat = Etat::Fragment;
                } else if (c != fin) {
                    url.requete.reset();
                    if (!commence_par_lecteur_windows(depuis(p)))
                        raccourcir_chemin(url);
                    else
                        url.segments.clear();
                    etat = Etat::Chemin;
                    --p;
                }
            } else {
                etat = Etat::Chemin;
                --p;
            }
            break;

        case Etat::BarreFichier:
            if (c == '/' || c == '\\') {
                etat = Etat::HoteFichier;
            } else {
                if (base && base->schema == "file") {
                    url.hote = base->hote;
                    if (!commence_par_lecteur_windows(depuis(p)) && !base->segments.empty() &&
                        lecteur_windows(base->segments[0], true))
                        url.segments.push_back(base->segments[0]);
                }
                etat = Etat::Chemin;
                --p;
            }
            break;

        case Etat::HoteFichier:
            if (c == fin || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (lecteur_windows(tampon, false)) {
                    // Kept in the buffer: the path state takes it as its first segment.
                    etat = Etat::Chemin;
                } else if (tampon.empty()) {
                    url.hote = "";
                    etat = Etat::DebutChemin;
                } else {
                    auto hote = analyser_hote(tampon, !url.special());
                    if (!hote) return std::nullopt;
                    if (*hote == "localhost") hote->clear();
                    url.hote = std::move(*hote);
                    tampon.clear();
                    etat = Etat::DebutChemin;
                }
            } else {
                tampon += static_cast<char>(c);
            }
            break;

        case Etat::DebutChemin:
            if (url.special()) {
                etat = Etat::Chemin;
                if (c != '/' && c != '\\') --p;
            } else if (c == '?') {
                url.requete = "";
                etat = Etat::Requete;
            } else if (c == '#') {
                url.fragment = "";
                etat = Etat::Fragment;
            } else if (c != fin) {
                etat = Etat::Chemin;
                if (c != '/') --p;
            }
            break;

        case Etat::Chemin:
            if (fin_de_partie || (url.special() && c == '\\')) {
                const bool barre = c == '/' || (url.special() && c == '\\');
                if (segment_deux_points(tampon)) {
                    raccourcir_chemin(url);
                    if (!barre) url.segments.emplace_back();
                } else if (segment_point(tampon) && !barre) {
                    url.segments.emplace_back();
                } else if (!segment_point(tampon)) {
                    if (url.schema == "file" && url.segments.empty() && lecteur_windows(tampon, false)) tampon[1] = ':';
                    url.segments.push_back(tampon);
                }
                tampon.clear();
                if (c == '?') {
                    url.requete = "";
                    etat = Etat::Requete;
                }
                if (c == '#') {
                    url.fragment = "";
                    etat = Etat::Fragment;
                }
            } else {
                ajouter_encode(tampon, static_cast<unsigned char>(c), Jeu::Chemin);
            }
            break;

        case Etat::CheminOpaque:
            if (c == '?') {
                url.requete = "";
                etat = Etat::Requete;
            } else if (c == '#') {
                url.fragment = "";
                etat = Etat::Fragment;
            } else if (c == ' ') {
                // A space just before the query or the fragment would be lost
                // when those are removed, so it is kept encoded.
                int suivant = car(p + 1);
                url.opaque += (suivant == '?' || suivant == '#') ? "%20" : " ";
            } else if (c != fin) {
                ajouter_encode(url.opaque, static_cast<unsigned char>(c), Jeu::C0);
            }
            break;

        case Etat::Requete:
            if (c == '#' || c == fin) {
                *url.requete += encoder(tampon, url.special() ? Jeu::RequeteSpeciale : Jeu::Requete);
                tampon.clear();
                if (c == '#') {
                    url.fragment = "";
                    etat = Etat::Fragment;
                }
            } else {
                tampon += static_cast<char>(c);
            }
            break;

        case Etat::Fragment:
            if (c != fin) ajouter_encode(*url.fragment, static_cast<unsigned char>(c), Jeu::Fragment);
            break;
        }
        // A state that stepped back at the end runs once more on the end.
        if (p >= n) break;
    }
    return url;
}

} // namespace

std::optional<Url> parse_url(std::string_view text) {
    auto adresse = analyser(text, nullptr);
    if (!adresse) return std::nullopt;
    return vers_url(*adresse);
}

std::optional<Url> parse_url(std::string_view text, const Url &base) {
    // The base is read back from its own serialisation: that keeps the path
    // segments and the opaque/hierarchical distinction exactly as parsed.
    auto base_analysee = analyser(base.href, nullptr);
    auto adresse = analyser(text, base_analysee ? &*base_analysee : nullptr);
    if (!adresse) return std::nullopt;
    return vers_url(*adresse);
}

std::string origin_of(const Url &url) {
    if (url.scheme == "blob") {
        auto interieure = parse_url(url.path);
        if (interieure && (interieure->scheme == "http" || interieure->scheme == "https"))
            return origin_of(*interieure);
        return "null";
    }
    if (url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" || url.scheme == "wss" ||
        url.scheme == "ftp") {
        std::string sortie = url.scheme + "://" + url.host.value_or("");
        if (url.port) sortie += ":" + std::to_string(*url.port);
        return sortie;
    }
    return "null";
}

} // namespace bramolet::platform
