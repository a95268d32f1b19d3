#pragma once
// The few file-system questions the file subsystem asks, answered by the
// system the program runs on (systeme-posix.cpp, systeme-win32.cpp).

#include "files/chemins.hpp"
#include "platform/handle.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace bramolet::fichiers {

struct Informations {
    std::uint64_t taille = 0;
    bool dossier = false;
    bool ordinaire = false; // a regular file (not a pipe, a device, a socket)
};

// Information about what the path names, links followed; nullopt when
// nothing can be reached there.
[[nodiscard]] std::optional<Informations> informations(const Chemin &chemin);

// Tells the system that this large buffer is about to be written from end to
// end, so that it maps it in large pages where it can (a 56 MB script
// otherwise costs more in page faults than its encoding). Only a hint.
void annoncer_grand_tampon(char *debut, std::size_t taille);

// A regular file open for reading, letting other programs read, write and
// delete it meanwhile. Opening never blocks on what is not a regular file: a
// pipe or a device named like a document is refused, and so is a file of the
// system's own pseudo file systems (its processes' memory and environment,
// devices), which a symbolic link named like a document can point at.
class Lecture {
public:
    [[nodiscard]] static std::optional<Lecture> ouvrir(const Chemin &chemin);

    // What was opened, links resolved: the file's own path where the system
    // tells it, the path given otherwise.
    [[nodiscard]] const Chemin &cible() const { return cible_; }
    // The length of the open file now.
    [[nodiscard]] std::uint64_t taille() const { return taille_; }
    // Up to `place` bytes into `tampon`; 0 at the end; nullopt on a failure.
    [[nodiscard]] std::optional<std::size_t> lire(char *tampon, std::size_t place);

private:
    // The system's open file (a descriptor, a HANDLE), closed once with the reader.
    struct DescripteurTraits {
        using type = std::intptr_t;
        static constexpr std::intptr_t empty() { return -1; }
        static void release(std::intptr_t descripteur);
    };
    using Descripteur = platform::UniqueHandle<DescripteurTraits>;

    Lecture(Descripteur descripteur, std::uint64_t taille, Chemin cible)
        : descripteur_(std::move(descripteur)), taille_(taille), cible_(std::move(cible)) {}
    Descripteur descripteur_;
    std::uint64_t taille_ = 0;
    Chemin cible_;
};

} // namespace bramolet::fichiers
