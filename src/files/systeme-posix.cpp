#include "files/systeme.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bramolet::fichiers {

std::optional<Informations> informations(const Chemin &chemin) {
    struct stat etat {};
    if (::stat(chemin.c_str(), &etat) != 0) return std::nullopt;
    return Informations{static_cast<std::uint64_t>(etat.st_size), S_ISDIR(etat.st_mode), S_ISREG(etat.st_mode)};
}

void annoncer_grand_tampon(char *debut, std::size_t taille) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t grande_page = std::uintptr_t{2} << 20;
    const auto adresse = reinterpret_cast<std::uintptr_t>(debut);
    const std::uintptr_t premier = (adresse + grande_page - 1) & ~(grande_page - 1);
    const std::uintptr_t fin = (adresse + taille) & ~(grande_page - 1);
    if (fin > premier) (void)::madvise(reinterpret_cast<void *>(premier), fin - premier, MADV_HUGEPAGE);
#else
    (void)debut;
    (void)taille;
#endif
}

namespace {

// The path of the file behind an open descriptor, as the kernel names it;
// where /proc is not mounted, the given path with its links resolved.
std::optional<Chemin> chemin_ouvert(int fd, const Chemin &chemin) {
    std::string lien = "/proc/self/fd/" + std::to_string(fd);
    std::string cible(PATH_MAX, '\0');
    const ssize_t n = ::readlink(lien.c_str(), cible.data(), cible.size());
    if (n > 0 && static_cast<std::size_t>(n) < cible.size()) {
        cible.resize(static_cast<std::size_t>(n));
        return cible;
    }
    char *resolu = ::realpath(chemin.c_str(), nullptr);
    if (!resolu) return std::nullopt;
    cible = resolu;
    std::free(resolu);
    return cible;
}

// Files of the kernel's pseudo file systems: never a user's document.
bool dans_le_systeme(std::string_view chemin) {
    for (std::string_view racine : {"/proc", "/sys", "/dev"})
        if (chemin.starts_with(racine) && (chemin.size() == racine.size() || chemin[racine.size()] == '/')) return true;
    return false;
}

} // namespace

std::optional<Lecture> Lecture::ouvrir(const Chemin &chemin) {
    // Checked before the open, so that no device is ever opened, and after
    // it on the open file itself, in case the name changed in between.
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer.
    auto avant = informations(chemin);
    if (!avant || !avant->ordinaire) return std::nullopt;
    Descripteur descripteur(::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!descripteur) return std::nullopt;
    const int fd = static_cast<int>(descripteur.get());
    struct stat etat {};
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) return std::nullopt;
    auto cible = chemin_ouvert(fd, chemin);
    if (!cible || dans_le_systeme(*cible)) return std::nullopt;
    // A regular file: ordinary blocking reads from here on.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return Lecture(std::move(descripteur), static_cast<std::uint64_t>(etat.st_size), std::move(*cible));
}

void Lecture::DescripteurTraits::release(std::intptr_t descripteur) {
    ::close(static_cast<int>(descripteur));
}

std::optional<std::size_t> Lecture::lire(char *tampon, std::size_t place) {
    for (;;) {
        const ssize_t lu = ::read(static_cast<int>(descripteur_.get()), tampon, place);
        if (lu >= 0) return static_cast<std::size_t>(lu);
        if (errno != EINTR) return std::nullopt;
    }
}

} // namespace bramolet::fichiers
