#include "files/chemins.hpp"

namespace bramolet::fichiers {
namespace {

bool separateur_windows(char c) {
    return c == '\\' || c == '/';
}

bool lettre(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char majuscule(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The last component of `chemin` once trailing separators and "." components
// are set aside; `debut` is where the path proper starts (after a prefix).
std::optional<std::string_view> composant_final(std::string_view chemin, std::size_t debut, bool (*sep)(char)) {
    std::size_t fin = chemin.size();
    for (;;) {
        while (fin > debut && sep(chemin[fin - 1]))
            --fin;
        std::size_t commencement = fin;
        while (commencement > debut && !sep(chemin[commencement - 1]))
            --commencement;
        const std::string_view composant = chemin.substr(commencement, fin - commencement);
        if (composant == "." && commencement > debut) {
            fin = commencement;
            continue;
        }
        if (composant.empty() || composant == "." || composant == "..") return std::nullopt;
        return composant;
    }
}

bool separateur_posix(char c) {
    return c == '/';
}

// The Windows prefix of a path: "C:", "\\serveur\partage", "\\?\…" up to its
// own root, or nothing.
struct Prefixe {
    std::size_t longueur = 0; // root name only, without the root separator
    bool lecteur = false;     // "C:"
    bool verbatim = false;    // "\\?\", "\\.\"
    bool partage = false;     // "\\serveur\partage"
};

Prefixe prefixe_windows(std::string_view c) {
    Prefixe p;
    if (c.size() >= 2 && lettre(c[0]) && c[1] == ':') {
        p.longueur = 2;
        p.lecteur = true;
        return p;
    }
    if (c.size() >= 4 && c[0] == '\\' && c[1] == '\\' && (c[2] == '?' || c[2] == '.') && c[3] == '\\') {
        p.verbatim = true;
        p.longueur = 4;
        return p;
    }
    if (c.size() >= 3 && separateur_windows(c[0]) && separateur_windows(c[1]) && !separateur_windows(c[2])) {
        // "\\serveur\partage": the server, then the share.
        std::size_t i = 2;
        while (i < c.size() && !separateur_windows(c[i]))
            ++i;
        while (i < c.size() && separateur_windows(c[i]))
            ++i;
        while (i < c.size() && !separateur_windows(c[i]))
            ++i;
        p.longueur = i;
        p.partage = true;
    }
    return p;
}

bool meme_lecteur(std::string_view a, std::string_view b) {
    return majuscule(a[0]) == majuscule(b[0]);
}

} // namespace

namespace posix {

bool absolu(std::string_view chemin) {
    return !chemin.empty() && chemin.front() == '/';
}

std::string joindre(std::string_view repertoire, std::string_view chemin) {
    if (absolu(chemin)) return std::string(chemin);
    std::string joint(repertoire);
    if (!joint.empty() && joint.back() != '/') joint += '/';
    joint += chemin;
    return joint;
}

std::optional<std::string_view> dernier_composant(std::string_view chemin) {
    return composant_final(chemin, 0, separateur_posix);
}

} // namespace posix

namespace windows {

bool absolu(std::string_view chemin) {
    const Prefixe p = prefixe_windows(chemin);
    if (p.verbatim || p.partage) return true;
    return p.lecteur && chemin.size() > 2 && separateur_windows(chemin[2]);
}

std::string joindre(std::string_view repertoire, std::string_view chemin) {
    if (absolu(chemin)) return std::string(chemin);
    const Prefixe de_base = prefixe_windows(repertoire);
    const Prefixe du_chemin = prefixe_windows(chemin);
    std::string_view reste = chemin;
    if (du_chemin.lecteur) {
        // "D:a.pdf": relative to the current folder of drive D, which is the
        // working directory only when that is on D.
        if (!de_base.lecteur || !meme_lecteur(repertoire, chemin)) return std::string(chemin);
        reste = chemin.substr(2);
    }
    if (!reste.empty() && separateur_windows(reste.front())) {
        // "\dossier\a.pdf": the working directory's drive or share, then the path.
        return std::string(repertoire.substr(0, de_base.longueur)) + std::string(reste);
    }
    std::string joint(repertoire);
    if (!joint.empty() && !separateur_windows(joint.back()) && joint.size() > de_base.longueur)
        joint += '\\';
    else if (de_base.partage && joint.size() == de_base.longueur)
        joint += '\\';
    joint += reste;
    return joint;
}

std::optional<std::string_view> dernier_composant(std::string_view chemin) {
    const Prefixe p = prefixe_windows(chemin);
    // A verbatim path names its drive or share after the prefix: "\\?\C:" or
    // "\\?\UNC\serveur\partage" alone have no final component either.
    std::size_t debut = p.longueur;
    if (p.verbatim) {
        const std::string_view apres = chemin.substr(4);
        if (apres.size() >= 2 && lettre(apres[0]) && apres[1] == ':')
            debut = 6;
        else if (apres.starts_with("UNC\\")) {
            // "\\?\UNC\" then "serveur\partage": the share as a "\\serveur\partage" prefix.
            debut = 8 + prefixe_windows("\\\\" + std::string(apres.substr(4))).longueur - 2;
        }
    }
    return composant_final(chemin, std::min(debut, chemin.size()), separateur_windows);
}

} // namespace windows

std::optional<std::string_view> extension(std::string_view composant) {
    if (composant == "..") return std::nullopt;
    const auto point = composant.rfind('.');
    if (point == std::string_view::npos || point == 0) return std::nullopt;
    return composant.substr(point + 1);
}

std::optional<std::string> extension_minuscule(std::string_view chemin, const ReglesChemin &regles) {
    const auto composant = regles.dernier_composant(chemin);
    if (!composant) return std::nullopt;
    const auto ext = extension(*composant);
    if (!ext) return std::nullopt;
    std::string minuscule;
    minuscule.reserve(ext->size());
    for (const char c : *ext) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        minuscule += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return minuscule;
}

} // namespace bramolet::fichiers
