#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

// How "/api/sante" answers.
// "lent": the answer of "up", its headers sent only after a delay.
enum class ModeSante { up, maintenance, sans_entete, muet, lent };

std::optional<ModeSante> lire_mode_sante(std::string_view texte);
std::string_view nom_mode_sante(ModeSante mode);

// One request as the tests see it: the headers that a fetch or a navigation
// sets by itself, so that tests can tell a probe from a page load.
struct Requete {
    std::string methode;
    std::string chemin;
    std::string query;
    std::optional<std::string> origin;
    std::optional<std::string> sec_fetch_mode;
    std::optional<std::string> sec_fetch_dest;
    std::optional<std::string> user_agent;
    int port = 0;
};

// Everything the site remembers between requests; shared by both listeners
// and their worker threads.
class Journal {
public:
    Journal();

    void noter(Requete requete);
    nlohmann::json requetes() const;

    void ajouter_rapport(const std::string &corps);
    nlohmann::json rapports() const;

    // Forgets the requests and the reports; the index keeps counting.
    void vider();

    // Where the site's root sends its visitors; empty: the home page.
    std::string accueil() const;
    void changer_accueil(std::string chemin);

    ModeSante mode() const { return mode_.load(); }
    void changer_mode(ModeSante mode) { mode_.store(mode); }
    // How long "lent" holds each answer.
    std::chrono::milliseconds delai_lent() const { return std::chrono::milliseconds(delai_lent_ms_.load()); }
    void changer_delai_lent(std::chrono::milliseconds delai) { delai_lent_ms_.store(delai.count()); }

private:
    const std::chrono::steady_clock::time_point debut_;
    mutable std::mutex verrou_;
    std::uint64_t prochain_index_ = 0;
    std::vector<nlohmann::json> requetes_;
    std::vector<nlohmann::json> rapports_;
    std::atomic<ModeSante> mode_{ModeSante::up};
    std::atomic<std::int64_t> delai_lent_ms_{0};
    std::string accueil_;
};

// Lets held requests give up at once when the server stops.
class Arret {
public:
    // Waits for the stop or the delay; true when the server is stopping.
    bool attendre(std::chrono::milliseconds delai);
    void declencher();

private:
    std::mutex verrou_;
    std::condition_variable signal_;
    bool arrete_ = false;
};

} // namespace demo
