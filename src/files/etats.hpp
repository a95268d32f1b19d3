#pragma once
// The process-wide states that the file subsystem shares between threads.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

namespace bramolet {

// Files waiting to be delivered to the site's page.
struct EnAttente {
    explicit EnAttente(std::vector<std::filesystem::path> initiaux = {}) : chemins(std::move(initiaux)) {}
    std::mutex verrou;
    std::vector<std::filesystem::path> chemins;
};

// The site's page has finished loading.
struct PagePrete {
    std::atomic<bool> valeur{false};
};

// A delivery is scheduled or running.
struct Remise {
    std::atomic<bool> valeur{false};
};

} // namespace bramolet
