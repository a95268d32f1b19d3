#pragma once
// File paths as texts: which are absolute, how a relative one joins a working
// directory, and the final component with its extension. Pure functions, so
// that both platforms' rules are checked on any machine; the program uses the
// rules of the platform it runs on (`regles_natives`).

#include <optional>
#include <string>
#include <string_view>

namespace bramolet::fichiers {

// A native path: bytes on POSIX systems, UTF-8 on Windows.
using Chemin = std::string;

struct ReglesChemin {
    bool (*absolu)(std::string_view chemin);
    // `chemin` resolved against `repertoire` the way the system's own path
    // functions would.
    std::string (*joindre)(std::string_view repertoire, std::string_view chemin);
    // The final component; nullopt for a root, a drive alone, "..", or nothing.
    std::optional<std::string_view> (*dernier_composant)(std::string_view chemin);
};

namespace posix {
[[nodiscard]] bool absolu(std::string_view chemin);
[[nodiscard]] std::string joindre(std::string_view repertoire, std::string_view chemin);
[[nodiscard]] std::optional<std::string_view> dernier_composant(std::string_view chemin);
} // namespace posix

// "C:\a", "C:/a", "\\serveur\partage\a", "\\?\C:\a": drive and share
// prefixes, both separators, the verbatim form.
namespace windows {
[[nodiscard]] bool absolu(std::string_view chemin);
[[nodiscard]] std::string joindre(std::string_view repertoire, std::string_view chemin);
[[nodiscard]] std::optional<std::string_view> dernier_composant(std::string_view chemin);
} // namespace windows

inline constexpr ReglesChemin regles_posix{posix::absolu, posix::joindre, posix::dernier_composant};
inline constexpr ReglesChemin regles_windows{windows::absolu, windows::joindre, windows::dernier_composant};

// The rules of the system the program was built for (chemins-posix.cpp or
// chemins-win32.cpp).
[[nodiscard]] const ReglesChemin &regles_natives();

// The text after the last "." of a final component; nullopt when there is no
// ".", or only a leading one (".pdf"), or the component is "..". "note."
// gives an empty extension.
[[nodiscard]] std::optional<std::string_view> extension(std::string_view composant);

// The extension of a path's final component, ASCII-lowercased; nullopt when
// there is none or it is not plain ASCII. Every extension the program compares
// with is lower-case ASCII, and no non-ASCII text lowercases (in full Unicode)
// into one of them (the Kelvin sign's "k" appears in none), so this decides
// exactly as full Unicode lowercasing would.
[[nodiscard]] std::optional<std::string> extension_minuscule(std::string_view chemin, const ReglesChemin &regles);

} // namespace bramolet::fichiers
