#pragma once
// A small HTTPS client: one GET at a time, the body handed over in chunks
// as they arrive. https only, redirects to https only.

#include "platform/result.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bramolet::platform::http {

struct Requete {
    std::string url = {};
    std::string accept = {};
    std::string user_agent = {};
    // The transfer fails when no byte arrives for this long.
    std::chrono::seconds silence_maximal{60};
};

struct Entete {
    long statut = 0;
    std::string raison = {};                        // the reason phrase, possibly empty
    std::optional<std::string> content_length = {}; // the header's raw value
};

// `sur_entete` runs once the status and headers are in; `sur_morceau` for
// every piece of body. Either returning an error stops the transfer with it.
struct Rappels {
    std::function<Result<void>(const Entete &)> sur_entete = {};
    std::function<Result<void>(std::string_view)> sur_morceau = {};
};

class Client {
public:
    virtual ~Client() = default;
    [[nodiscard]] virtual Result<Entete> get(const Requete &requete, const Rappels &rappels) = 0;
};

// The system's client. A non-empty `certificat_pem` is the only certificate
// trusted for the host "localhost" (a test build's own); other hosts use the
// system's store.
[[nodiscard]] std::shared_ptr<Client> client_systeme(std::string certificat_pem = {});

} // namespace bramolet::platform::http
