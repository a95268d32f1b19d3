#pragma once
// The process-wide states that the file subsystem shares between threads.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace bramolet::fichiers {

// Files waiting to be delivered to the site's page (native paths).
struct EnAttente {
    explicit EnAttente(std::vector<std::string> initiaux = {}) : chemins(std::move(initiaux)) {}
    std::mutex verrou;
    std::vector<std::string> chemins;
};

// A page of the site has finished loading at least once.
struct PagePrete {
    std::atomic<bool> valeur{false};
};

// A delayed delivery is scheduled and has not started yet.
struct Remise {
    std::atomic<bool> valeur{false};
};

} // namespace bramolet::fichiers
