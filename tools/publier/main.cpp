// bramolet-publier: for whoever publishes a release.
//
//   bramolet-publier manifeste --paquet FICHIER --signature FICHIER.minisig --version 1.4.0
//                              --url https://… [--paquet-windows F --signature-windows F.minisig
//                              --url-windows https://…] [--notes TEXTE] [--sortie latest.json]
//       writes the update manifest: the Linux program under Linux's keys
//       and, when given, the Windows installer under Windows's, each
//       signature being the minisign signature file of its package.
//   bramolet-publier verifier --manifeste latest.json --paquet FICHIER --cle-publique minisign.pub
//                             [--version-courante 1.3.1] [--cible linux|windows]
//       says whether the program of that platform would install this
//       package, with the program's own reading, verification and texts.
//
// Exit status: 0 done or accepted, 1 refused, 2 wrong command line.

#include "updates/installeur.hpp"
#include "updates/manifeste.hpp"
#include "updates/minisign.hpp"
#include "updates/updater.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace bramolet;
using namespace bramolet::mises_a_jour;

namespace {

// Reads the whole file in binary mode, so the bytes that get encoded or verified are exactly those
// on disk. The result is empty when the file cannot be opened; an empty file gives an empty
// string, which callers do not treat as unreadable.
std::optional<std::string> lire(const std::string &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    if (!flux) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(flux), {});
}

// Returns the exit status 2 so that callers can write "return usage(...)". Unreadable inputs and a
// failed output file end here too, as well as bad options. The text goes to stderr, which keeps
// stdout free for the manifest.
int usage(const std::string &erreur) {
    std::cerr << "bramolet-publier : " << erreur
              << "\nusage : bramolet-publier manifeste --paquet F --signature F.minisig --version V --url U "
                 "[--paquet-windows F --signature-windows F.minisig --url-windows U] [--notes T] "
                 "[--sortie latest.json]\n"
                 "        bramolet-publier verifier --manifeste latest.json --paquet F --cle-publique minisign.pub "
                 "[--version-courante V] [--cible linux|windows]\n";
    return 2;
}

// A refusal is a verdict, the result "verifier" was asked for, so it goes to stdout like the
// acceptance, with status 1 to tell it from a usage error.
int refus(const std::string &texte) {
    std::cout << "refusé : " << texte << '\n';
    return 1;
}

std::string maintenant_rfc3339() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // The format below ends in a literal "Z", so the broken-down time has to be UTC; local time
    // would give a wrong instant.
    gmtime_r(&t, &utc);
    char texte[32];
    std::strftime(texte, sizeof texte, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return texte;
}

// The name must match exactly, in lower case. Null means an unknown name, and the caller has to
// test it before dereferencing.
const Cible *cible_nommee(const std::string &nom) {
    if (nom == "linux") return &cible_linux;
    if (nom == "windows") return &cible_windows;
    return nullptr;
}

// The manifest's entry for one platform's package: options "paquet",
// "signature" and "url" followed by `suffixe`. An error's text, or nothing.
std::optional<std::string> entree(std::map<std::string, std::string> &o, const std::string &suffixe, const Cible &cible,
                                  nlohmann::json &plateformes) {
    // With the suffix "-windows", "paquet" becomes the option "paquet-windows". Presence is
    // checked before the lookups with operator[] below, which would otherwise insert an empty
    // value for a missing option.
    for (const std::string requis : {"paquet", "signature", "url"})
        if (!o.contains(requis + suffixe)) return "--" + requis + suffixe + " manque";
    if (!o["url" + suffixe].starts_with("https://")) return "l'adresse doit commencer par https://";
    const auto paquet = lire(o["paquet" + suffixe]);
    const auto signature = lire(o["signature" + suffixe]);
    if (!paquet || !signature) return "paquet ou signature illisible : " + o["paquet" + suffixe];
    // The manifest carries the whole .minisig file as one base64 string. The string parsed on the
    // next line is the very one stored in the entry.
    const std::string signature_base64 = texte_vers_base64(*signature);
    if (auto lue = lire_signature(signature_base64); !lue) return lue.error().text;
    // Only success matters here: a package without an installer of a kind this platform accepts is
    // turned down before it is published.
    if (auto genre = extraire_installeur(*paquet, genres_acceptes(cible)); !genre) return genre.error().text;
    // Written last, so a failed check leaves `plateformes` untouched. Only the platform's first
    // key is used, while "verifier" hands the full list of keys to the manifest's evaluation.
    plateformes[cles_plateforme(cible).front()] = {{"url", o["url" + suffixe]}, {"signature", signature_base64}};
    return std::nullopt;
}

int manifeste(std::map<std::string, std::string> &o) {
    if (!o.contains("version")) return usage("--version manque");
    const auto version = lire_version(o["version"]);
    if (!version) return usage("la version " + o["version"] + " n'est pas une version sémantique");
    nlohmann::json plateformes = nlohmann::json::object();
    if (auto erreur = entree(o, "", cible_linux, plateformes)) return usage(*erreur);
    // Any one of the three Windows options makes the entry required: "--url-windows" alone ends
    // with "--paquet-windows manque" rather than a manifest that silently lacks Windows.
    const bool windows = o.contains("paquet-windows") || o.contains("signature-windows") || o.contains("url-windows");
    if (windows)
        if (auto erreur = entree(o, "-windows", cible_windows, plateformes)) return usage(*erreur);

    nlohmann::json document = {
        {"version", texte_version(*version)},
        {"pub_date", maintenant_rfc3339()},
        {"platforms", plateformes},
    };
    if (o.contains("notes")) document["notes"] = o["notes"];
    const std::string texte = document.dump(2) + "\n";
    // The document is complete before any output is opened, so an error in the options or packages
    // never truncates an existing manifest.
    if (!o.contains("sortie")) {
        std::cout << texte;
        return 0;
    }
    std::ofstream sortie(o["sortie"], std::ios::binary | std::ios::trunc);
    sortie << texte;
    return sortie ? 0 : usage("impossible d'écrire " + o["sortie"]);
}

// Runs the checks in sequence and stops at the first failure: manifest, version and platform,
// signature, then installer. Input problems return 2, and only a failed check returns 1.
int verifier(std::map<std::string, std::string> &o) {
    for (const char *requis : {"manifeste", "paquet", "cle-publique"})
        if (!o.contains(requis)) return usage(std::string("--") + requis + " manque");
    const auto texte = lire(o["manifeste"]);
    const auto paquet = lire(o["paquet"]);
    const auto cle = lire(o["cle-publique"]);
    if (!texte || !paquet || !cle) return usage("manifeste, paquet ou clé illisible");
    // Without "--version-courante" the comparison is made against 0.0.0, so a manifest for 1.4.0
    // counts as newer.
    const auto courante = lire_version(o.contains("version-courante") ? o["version-courante"] : "0.0.0");
    if (!courante) return usage("--version-courante n'est pas une version sémantique");
    const Cible *cible = cible_nommee(o.contains("cible") ? o["cible"] : "linux");
    if (!cible) return usage("--cible : linux ou windows");

    const auto manifeste = lire_manifeste(*texte);
    if (!manifeste) return refus(manifeste.error().text);
    // Three outcomes: an error, success with nothing to offer, or an update. The first two are
    // refused separately below, and both must be ruled out before the double dereference.
    const auto disponible = evaluer_manifeste(*manifeste, *courante, cles_plateforme(*cible));
    if (!disponible) return refus(disponible.error().text);
    if (!*disponible) return refus("the manifest's version is not newer than " + texte_version(*courante));
    const auto &m = **disponible;
    // The key file is encoded to base64 here, whereas the signature already has that form in the
    // manifest. The package checked is the local file; the manifest's address is only printed.
    if (auto verifie = verifier_paquet(*paquet, m.signature, texte_vers_base64(*cle), m.version); !verifie)
        return refus(verifie.error().text);
    if (auto installeur = extraire_installeur(*paquet, genres_acceptes(*cible)); !installeur)
        return refus(installeur.error().text);
    std::cout << "accepté : la version " << m.version << " serait installée depuis " << m.url << '\n';
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage("commande manquante");
    const std::string commande = argv[1];
    std::map<std::string, std::string> options;
    // Options come in name and value pairs after the command. For "manifeste --version 1.4.0
    // --notes", argc is 5: at i = 4 the value would be at index 5, so "--notes" is reported as
    // invalid. A repeated option keeps its last value.
    for (int i = 2; i < argc; i += 2) {
        const std::string nom = argv[i];
        if (!nom.starts_with("--") || i + 1 >= argc) return usage("option invalide : " + nom);
        // The key drops the two dashes, which is why the commands look up "paquet" and not
        // "--paquet".
        options[nom.substr(2)] = argv[i + 1];
    }
    if (commande == "manifeste") return manifeste(options);
    if (commande == "verifier") return verifier(options);
    return usage("commande inconnue : " + commande);
}
