/*
 * Identifies a package by its leading bytes, takes the wanted file out of a zip held in memory,
 * and hands it over. The result of `extraire_installeur` carries both the kind and the bytes: the
 * kind selects the file name and command line when an installer is started from a temporary
 * folder, while `remplacer_executable` takes just the bytes. Failures come back as results, with
 * the temporary folder removed if the installer could not be written or started.
 */
#include "updates/installeur.hpp"
#include "platform/command_line.hpp"

#include "platform/downloads.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "platform/utf8.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace bramolet::mises_a_jour {
namespace {

constexpr std::string_view magie_msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// 1 GiB for one entry, compared with its declared size before any memory is reserved for it.
constexpr std::uint64_t taille_maximale_extraite = 1ull << 30;

// The colon test covers drive-relative names such as "C:x", which begin with no separator.
bool entree_sure(std::string_view nom, zip_t *archive, zip_uint64_t index) {
    if (nom.empty() || nom.front() == '/' || nom.front() == '\\' || nom.find(':') != std::string_view::npos)
        return false;
    // ".." as a whole path element, with either separator.
    std::string chemin(nom);
    std::replace(chemin.begin(), chemin.end(), '\\', '/');
    // Walks the elements between slashes: "a/../b" gives "a", then "..", and is refused, while
    // "a..b" is a single element and passes. A trailing slash gives one empty last element, after
    // which `debut` exceeds the size and the loop ends.
    for (std::size_t debut = 0; debut <= chemin.size();) {
        const auto fin = std::min(chemin.find('/', debut), chemin.size());
        if (chemin.compare(debut, fin - debut, "..") == 0 && fin - debut == 2) return false;
        debut = fin + 1;
    }
    zip_uint8_t systeme = 0;
    zip_uint32_t attributs = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &systeme, &attributs) == 0 && systeme == ZIP_OPSYS_UNIX) {
        constexpr zip_uint32_t type = 0170000, lien = 0120000;
        // For Unix entries the file mode sits in the upper 16 bits. A link with mode 0120777
        // masked by 0170000 gives 0120000 and is refused.
        if (((attributs >> 16) & type) == lien) return false;
    }
    return true;
}

// `taille` must be the entry's uncompressed size: a shorter read is an error, so truncated content
// is not returned. The handle is closed on every return path.
platform::Result<std::string> lire_entree(zip_t *archive, zip_uint64_t index, zip_uint64_t taille) {
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> fichier(zip_fopen_index(archive, index, 0), zip_fclose);
    if (!fichier) return platform::fail(std::string("zip: ") + zip_strerror(archive));
    std::string octets(taille, '\0');
    const auto lus = zip_fread(fichier.get(), octets.data(), taille);
    if (lus < 0 || static_cast<zip_uint64_t>(lus) != taille)
        return platform::fail(std::string("zip: ") + zip_file_strerror(fichier.get()));
    return octets;
}

platform::Result<Installeur> depuis_zip(const std::string &paquet, const std::vector<GenrePaquet> &acceptes) {
    zip_error_t erreur;
    zip_error_init(&erreur);
    // The 0 means libzip neither copies nor frees the buffer, so `paquet` must outlive the
    // archive.
    zip_source_t *source = zip_source_buffer_create(paquet.data(), paquet.size(), 0, &erreur);
    if (!source) return platform::fail(std::string("zip: ") + zip_error_strerror(&erreur));
    // `zip_discard` closes the archive without writing anything. Once opened, the archive owns the
    // source, which is why the source is freed by hand only when opening fails.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open_from_source(source, ZIP_RDONLY, &erreur),
                                                           zip_discard);
    if (!archive) {
        zip_source_free(source);
        // The text is copied before `zip_error_fini`, which may release the message.
        std::string texte = std::string("zip: ") + zip_error_strerror(&erreur);
        zip_error_fini(&erreur);
        return platform::fail(texte);
    }
    const auto nombre = zip_get_num_entries(archive.get(), 0);
    // Every name is checked before any content is read, so a refused entry rejects the archive
    // even when it comes after the wanted file.
    for (zip_int64_t i = 0; i < nombre; ++i) {
        const char *nom = zip_get_name(archive.get(), i, 0);
        if (!nom || !entree_sure(nom, archive.get(), i))
            return platform::fail("the archive holds an unsafe entry: " + std::string(nom ? nom : "?"));
    }
    for (zip_int64_t i = 0; i < nombre; ++i) {
        zip_stat_t etat;
        if (zip_stat_index(archive.get(), i, 0, &etat) != 0 || !(etat.valid & ZIP_STAT_SIZE)) continue;
        // Folders are skipped, and so are entries shorter than 8 bytes, the length of the longest
        // signature.
        if (std::string_view(etat.name).ends_with('/') || etat.size < 8) continue;
        if (etat.size > taille_maximale_extraite) return platform::fail("the archive's installer is too large");
        auto octets = lire_entree(archive.get(), i, etat.size);
        if (!octets) return std::unexpected(octets.error());
        // The content decides, not the name. Entries of other kinds are read and dropped, and the
        // first accepted one in archive order wins.
        const auto genre = genre_paquet(*octets);
        if (std::ranges::find(acceptes, genre) != acceptes.end()) return Installeur{genre, std::move(*octets)};
    }
    return platform::fail(std::string(erreur_absent_archive));
}

} // namespace

GenrePaquet genre_paquet(std::string_view octets) {
    if (octets.starts_with("MZ")) return GenrePaquet::ExecutableWindows;
    if (octets.starts_with(magie_msi)) return GenrePaquet::Msi;
    if (octets.starts_with("PK\x03\x04")) return GenrePaquet::Zip;
    // The literal is split because a hex escape takes every hex digit that follows: joined, the E
    // would become part of the escape.
    if (octets.starts_with("\x7F"
                           "ELF"))
        return GenrePaquet::Elf;
    return GenrePaquet::Inconnu;
}

platform::Result<Installeur> extraire_installeur(std::string paquet, std::vector<GenrePaquet> acceptes) {
    const auto genre = genre_paquet(paquet);
    // A zip is opened even if `acceptes` lists that kind, so the outer archive itself is not
    // returned.
    if (genre == GenrePaquet::Zip) return depuis_zip(paquet, acceptes);
    if (std::ranges::find(acceptes, genre) == acceptes.end()) return platform::fail(std::string(erreur_format));
    return Installeur{genre, std::move(paquet)};
}

std::string nom_fichier_installeur(GenrePaquet genre) {
    return genre == GenrePaquet::Msi ? "bramolet-installer.msi" : "bramolet-installer.exe";
}

std::string ligne_installeur_nsis(const std::vector<std::string> &arguments_programme) {
    // `/ARGS` stays last, since the program's own arguments follow it.
    std::string ligne = "/P /UPDATE /R /ARGS";
    if (!arguments_programme.empty()) ligne += " " + platform::windows_command_line(arguments_programme);
    return ligne;
}

std::string ligne_msiexec(const std::string &chemin_msi, const std::vector<std::string> &arguments_programme) {
    // A property value is quoted with its own inner quotes doubled.
    std::string valeur;
    for (const char c : platform::windows_command_line(arguments_programme)) {
        valeur += c;
        // The command line `"a b" c` becomes `""a b"" c`, so its quotes do not end the property's
        // value.
        if (c == '"') valeur += '"';
    }
    return "/i " + platform::quote_windows_argument(chemin_msi) +
           " /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"" + valeur + "\"";
}

// An MSI's path goes into the parameters of msiexec, whereas the NSIS installer is itself the
// program and its path is absent from its parameters.
Lancement lancement_installeur(GenrePaquet genre, const std::filesystem::path &chemin,
                               const std::vector<std::string> &arguments_programme) {
    if (genre == GenrePaquet::Msi)
        // By its full path: a bare name would be looked up in the folder the
        // program was started from first.
        return {platform::system_program("msiexec.exe"), ligne_msiexec(platform::utf8_of(chemin), arguments_programme)};
    return {chemin, ligne_installeur_nsis(arguments_programme)};
}

platform::Result<void> lancer_installeur(const Installeur &installeur,
                                         const std::vector<std::string> &arguments_programme) {
    const auto dossier = platform::make_private_temporary_folder();
    if (!dossier) return platform::fail(std::string(erreur_dossier_temporaire));
    const auto chemin = *dossier / nom_fichier_installeur(installeur.genre);
    const auto retirer = [&] {
        std::error_code ignore;
        // The overload with an error code keeps a failed removal from throwing over the error
        // about to be returned.
        std::filesystem::remove_all(*dossier, ignore);
    };
    if (auto ecrit = platform::write_file_atomically(chemin, installeur.octets, platform::FileAccess::program);
        !ecrit) {
        retirer();
        return ecrit;
    }
    const auto lancement = lancement_installeur(installeur.genre, chemin, arguments_programme);
    if (auto lance = platform::start_installer(lancement.programme, lancement.parametres); !lance) {
        retirer();
        return lance;
    }
    return {};
}

platform::Result<void> remplacer_executable(platform::Files &fichiers, const std::filesystem::path &executable,
                                            std::string_view programme) {
    // An empty path has no folder to write beside, so it is refused before the file system is
    // touched.
    if (executable.empty()) return platform::fail("the program's own path is unknown");
    // A new file of its own beside the program, never a name known in
    // advance: whatever already lies in the folder (a link, a leftover of an
    // earlier attempt) is neither followed nor reused.
    auto ecrit = fichiers.replace_program(executable, programme);
    if (!ecrit)
        return platform::fail("the program's folder " + executable.parent_path().string() +
                              " cannot be written: " + ecrit.error().text);
    return {};
}

} // namespace bramolet::mises_a_jour
