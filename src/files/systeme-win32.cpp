#include "files/systeme.hpp"
#include "platform/win32/win32.hpp"

#include <climits>

namespace bramolet::fichiers {

namespace {

using platform::win32::Handle;

// The device namespace ("\\.\pipe\x", "\\.\COM1") names no document, and
// opening a pipe there would connect to it: refused before any open.
bool espace_des_peripheriques(const std::wstring &chemin) {
    return chemin.size() >= 4 && (chemin[0] == L'\\' || chemin[0] == L'/') &&
           (chemin[1] == L'\\' || chemin[1] == L'/') && chemin[2] == L'.' && (chemin[3] == L'\\' || chemin[3] == L'/');
}

// Opens for `acces` with every sharing right, links followed; a folder too
// (FILE_FLAG_BACKUP_SEMANTICS), so that its information can be read.
Handle ouvrir_partage(const std::wstring &chemin, DWORD acces, DWORD options) {
    if (chemin.empty() || espace_des_peripheriques(chemin)) return {};
    return platform::win32::own(::CreateFileW(chemin.c_str(), acces,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, options, nullptr));
}

std::optional<Informations> informations_de(HANDLE fichier) {
    BY_HANDLE_FILE_INFORMATION infos{};
    if (!::GetFileInformationByHandle(fichier, &infos)) return std::nullopt;
    const bool dossier = (infos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A console, a printer port or a pipe is not FILE_TYPE_DISK.
    const bool ordinaire = !dossier && ::GetFileType(fichier) == FILE_TYPE_DISK;
    const std::uint64_t taille = (std::uint64_t{infos.nFileSizeHigh} << 32) | infos.nFileSizeLow;
    return Informations{taille, dossier, ordinaire};
}

} // namespace

std::optional<Informations> informations(const Chemin &chemin) {
    // Reading the attributes needs no right on the content.
    const auto fichier =
        ouvrir_partage(platform::win32::wide_of_utf8(chemin), FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (!fichier) return std::nullopt;
    return informations_de(fichier.get());
}

// Large pages need a privilege that a user's program does not hold.
void annoncer_grand_tampon(char *, std::size_t) {}

std::optional<Lecture> Lecture::ouvrir(const Chemin &chemin) {
    // Other programs keep every right on the file while it is read: one that
    // holds it open for writing does not stop the reading.
    auto fichier = ouvrir_partage(platform::win32::wide_of_utf8(chemin), GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!fichier) return std::nullopt;
    const auto infos = informations_de(fichier.get());
    if (!infos || !infos->ordinaire) return std::nullopt;
    return Lecture(Descripteur(reinterpret_cast<std::intptr_t>(fichier.release())), infos->taille, chemin);
}

void Lecture::DescripteurTraits::release(std::intptr_t descripteur) {
    ::CloseHandle(reinterpret_cast<HANDLE>(descripteur));
}

std::optional<std::size_t> Lecture::lire(char *tampon, std::size_t place) {
    const DWORD morceau = place > INT_MAX ? DWORD{INT_MAX} : static_cast<DWORD>(place);
    DWORD lu = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(descripteur_.get()), tampon, morceau, &lu, nullptr)) return std::nullopt;
    return lu;
}

} // namespace bramolet::fichiers
