// Throughput of what a delivery does with one file: base64 into a buffer
// sized once, the page script written while a source is read, and a whole
// preparer_fichier on a 40 MiB file in the page cache. Best of several rounds.
//
//   cmake --build build/dev --target bench-fichiers && build/dev/bench-fichiers [MiB]

#include "files/charge_utile.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

using namespace bramolet::fichiers;
using horloge = std::chrono::steady_clock;

namespace {

constexpr int tours = 7;

// Keeps the shortest round rather than the mean, since other work on the machine can only lengthen
// a round. The first round replaces the huge starting value. The callable runs `tours` times, so
// it must reset its own state.
template <class F> double meilleur(F &&travail) {
    double mieux = 1e30;
    for (int i = 0; i < tours; ++i) {
        const auto debut = horloge::now();
        travail();
        mieux = std::min(mieux, std::chrono::duration<double>(horloge::now() - debut).count());
    }
    return mieux;
}

// Rates are in decimal gigabytes although sizes are given in MiB: the default 40 MiB is 41,943,040
// bytes, so 0.010 s prints as 4.19 GB/s.
void afficher(const char *quoi, std::size_t octets, double secondes) {
    std::printf("%-58s %7.3f s  %6.2f GB/s\n", quoi, secondes, static_cast<double>(octets) / secondes / 1e9);
}

} // namespace

int main(int argc, char **argv) {
    const std::size_t taille = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 40) * 1024 * 1024;
    std::string octets(taille, '\0');
    // A fixed seed gives the same bytes on every run. The size is a multiple of 1 MiB, so steps of
    // eight leave no tail unfilled.
    std::mt19937_64 g(42);
    for (std::size_t i = 0; i + 8 <= taille; i += 8) {
        const auto v = g();
        std::memcpy(octets.data() + i, &v, 8);
    }
    std::printf("file of %zu bytes (%zu MiB), best of %d\n", taille, taille >> 20, tours);

    // Allocated outside the timed callable, so this figure covers the encoding alone.
    std::string sortie(taille_base64(taille), '\0');
    afficher("base64 into a buffer sized once", taille, meilleur([&] {
                 encoder_base64(reinterpret_cast<const unsigned char *>(octets.data()), taille, sortie.data());
             }));

    std::size_t longueur = 0;
    afficher("page script written while read (fresh buffer each time)", taille, meilleur([&] {
                 // Starts again at zero for each round. Once it reaches the size, n is 0, which
                 // script_fichier takes as the end of the file.
                 std::size_t position = 0;
                 auto script = script_fichier("document.pdf", taille, [&](char *tampon, std::size_t place) {
                     const std::size_t n = std::min(place, taille - position);
                     std::memcpy(tampon, octets.data() + position, n);
                     position += n;
                     return std::optional<std::size_t>(n);
                 });
                 longueur = script ? script->size() : 0;
             }));

    const auto dossier = std::filesystem::temp_directory_path() / ("bench-fichiers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dossier);
    const auto chemin = dossier / "document.pdf";
    // The temporary stream is closed at the end of this statement, so the bytes are flushed before
    // the first timed read.
    std::ofstream(chemin, std::ios::binary).write(octets.data(), static_cast<std::streamsize>(taille));
    bool admis = true;
    afficher("preparer_fichier on a file in the page cache", taille, meilleur([&] {
                 // Each round needs a new one, because preparer_fichier adds the file's size to
                 // its total and refuses a file that would pass the limit.
                 TourDeRemise tour;
                 admis = admis && preparer_fichier(chemin.string(), tour).has_value();
             }));
    std::filesystem::remove_all(dossier);

    std::printf("script of %zu characters (%.3f × the file); every file admitted: %s\n", longueur,
                static_cast<double>(longueur) / static_cast<double>(taille), admis ? "yes" : "NO");
    return admis ? 0 : 1;
}
