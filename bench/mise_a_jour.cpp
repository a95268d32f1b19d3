// Update verification and progress, measured on 100 MB:
//   - BLAKE2b-512 and Ed25519 throughput, and the whole verification of a
//     prehashed ("ED") and a legacy ("Ed") minisign signature (target: at
//     least 500 MB/s for the prehashed one, the format the release tooling
//     writes);
//   - the number of title changes for a 100 MB download in 16 KiB chunks and
//     in uneven chunks (at most 101).
//
//   build/dev/bench_mise_a_jour

#include "updates/mise_a_jour.hpp"
#include "updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

using namespace bramolet;
using namespace bramolet::mises_a_jour;

namespace {

constexpr std::size_t taille = 100'000'000;

// Throughput by the processor time this process used, so that other work on
// a shared machine does not count; the wall-clock figure is printed beside it.
template <class F> double mo_par_seconde(const char *nom, F travail) {
    const auto debut = std::chrono::steady_clock::now();
    const std::clock_t debut_cpu = std::clock();
    travail();
    const double cpu = double(std::clock() - debut_cpu) / CLOCKS_PER_SEC;
    const std::chrono::duration<double> mur = std::chrono::steady_clock::now() - debut;
    const double debit = taille / 1e6 / cpu;
    std::printf("%-34s %8.0f MB/s by processor time, %8.0f MB/s by the clock\n", nom, debit,
                taille / 1e6 / mur.count());
    return debit;
}

std::string b64(const unsigned char *octets, std::size_t n) {
    return texte_vers_base64(std::string(reinterpret_cast<const char *>(octets), n));
}

// A minisign public key and a signature of `paquet`, in the manifest's form.
std::pair<std::string, std::string> signer(const std::string &paquet, bool prehache) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const unsigned char id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char cle[42] = {'E', 'd'};
    std::copy_n(id, 8, cle + 2);
    std::copy_n(pk, 32, cle + 10);

    unsigned char ligne[74] = {'E', static_cast<unsigned char>(prehache ? 'D' : 'd')};
    std::copy_n(id, 8, ligne + 2);
    if (prehache) {
        const auto empreinte = empreinte_blake2b(paquet);
        crypto_sign_detached(ligne + 10, nullptr, empreinte.data(), empreinte.size(), sk);
    } else {
        crypto_sign_detached(ligne + 10, nullptr, reinterpret_cast<const unsigned char *>(paquet.data()), paquet.size(),
                             sk);
    }
    const std::string commentaire = "timestamp:0\tversion:1.4.0";
    std::string globale_signee(reinterpret_cast<const char *>(ligne + 10), 64);
    globale_signee += commentaire;
    unsigned char globale[64];
    crypto_sign_detached(globale, nullptr, reinterpret_cast<const unsigned char *>(globale_signee.data()),
                         globale_signee.size(), sk);
    const std::string texte_cle = "untrusted comment: banc\n" + b64(cle, 42) + "\n";
    const std::string texte_signature = "untrusted comment: banc\n" + b64(ligne, 74) +
                                        "\ntrusted comment: " + commentaire + "\n" + b64(globale, 64) + "\n";
    return {texte_vers_base64(texte_cle), texte_vers_base64(texte_signature)};
}

std::size_t changements_de_titre(const std::vector<std::size_t> &morceaux) {
    Progression p{.fenetre = true};
    std::size_t changements = 0;
    for (std::size_t recu = 0, i = 0; recu < taille; ++i) {
        const std::size_t n = std::min(morceaux[i % morceaux.size()], taille - recu);
        recu += n;
        if (p.morceau(n, taille)) ++changements;
    }
    return changements;
}

} // namespace

int main() {
    if (sodium_init() < 0) return 1;
    std::string paquet(taille, '\0');
    std::mt19937_64 alea(42);
    for (std::size_t i = 0; i + 8 <= taille; i += 8) {
        const auto v = alea();
        std::memcpy(paquet.data() + i, &v, 8);
    }
    paquet.replace(0, 4,
                   "\x7F"
                   "ELF");

    const auto [cle_h, signature_h] = signer(paquet, true);
    const auto [cle_l, signature_l] = signer(paquet, false);
    bool valide = true;
    (void)mo_par_seconde("BLAKE2b-512", [&] { (void)empreinte_blake2b(paquet); });
    const double prehache = mo_par_seconde("verification, prehashed (target 500)", [&] {
        valide &= verifier_paquet(paquet, signature_h, cle_h, "1.4.0").has_value();
    });
    (void)mo_par_seconde("verification, legacy",
                         [&] { valide &= verifier_paquet(paquet, signature_l, cle_l, "1.4.0").has_value(); });

    const std::size_t reguliers = changements_de_titre({16384});
    const std::size_t irreguliers = changements_de_titre({1, 16384, 7000, 65536, 3, 1 << 20});
    std::printf("title changes, 100 MB by 16 KiB   %8zu  (at most 101)\n", reguliers);
    std::printf("title changes, uneven chunks      %8zu  (at most 101)\n", irreguliers);

    const bool ok = valide && prehache >= 500 && reguliers <= 101 && irreguliers <= 101;
    std::printf("%s\n", ok ? "verdict: ok" : "verdict: below target");
    return ok ? 0 : 1;
}
