// Time from a later launch naming a file to the site's page having received
// it, with the real binary under Xvfb against the demo site. The figure
// includes the 700 ms during which a delivery gathers close launches.
// Run it in a private network namespace (the demo site takes port 8443):
//
//   cmake --build build/dev --target bench-remise bramolet bramolet-demo-site
//   unshare --net -- sh -c 'ip link set lo up && build/dev/bench-remise [MiB] [rounds]'

#include "outils.hpp"
#include "site_demo.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

using namespace bramolet::essais;
using namespace std::chrono_literals;

namespace {

double maintenant_ms() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()) /
           1000.0;
}

} // namespace

int main(int argc, char **argv) {
    const std::size_t mio = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 40;
    const int tours = argc > 2 ? std::atoi(argv[2]) : 3;
    SiteDemo demo;
    Affichage affichage;
    Dossier maison, documents;
    const auto env = environnement(affichage.nom(), maison.chemin());
    const std::string binaire = (dossier_construction() / "bramolet").string();
    Processus programme({binaire}, env, documents.chemin(), true);
    const auto rapports_avec = [&](const char *cle) {
        std::vector<nlohmann::json> r;
        for (auto &x : demo.rapports())
            if (x.contains(cle)) r.push_back(x);
        return r;
    };
    if (!patienter([&] { return !rapports_avec("page_chargee").empty(); }, 60s)) {
        std::fprintf(stderr, "the site's page did not load\n");
        return 1;
    }
    std::string contenu(mio << 20, '\0');
    std::mt19937_64 g(1);
    for (auto &c : contenu)
        c = static_cast<char>(g());
    std::vector<double> durees;
    for (int i = 0; i < tours; ++i) {
        const auto chemin = documents.chemin() / ("f" + std::to_string(i) + ".pdf");
        std::ofstream(chemin, std::ios::binary) << contenu;
        const double debut = maintenant_ms();
        Processus second({binaire, chemin.string()}, env, documents.chemin(), true);
        second.attendre(10s);
        nlohmann::json appel;
        if (!patienter(
                [&] {
                    for (auto &r : rapports_avec("appel"))
                        if (r["appel"] == i + 1) appel = r;
                    return !appel.is_null();
                },
                120s)) {
            std::fprintf(stderr, "no call for round %d\n", i + 1);
            return 1;
        }
        durees.push_back(appel["recu_a"].get<double>() - debut);
    }
    std::ranges::sort(durees);
    std::printf("%zu MiB file, later launch to page function called: median %.0f ms (min %.0f, max %.0f), "
                "of which 700 ms of gathering\n",
                mio, durees[durees.size() / 2], durees.front(), durees.back());
    return 0;
}
