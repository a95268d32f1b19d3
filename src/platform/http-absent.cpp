// A build without an HTTP client yet: every request fails at once, so an
// update check ends as it does offline. The Windows build gets WinHTTP here.

#include "platform/http.hpp"

namespace bramolet::platform::http {

namespace {

class ClientAbsent : public Client {
public:
    Result<Entete> get(const Requete &, const Rappels &) override { return fail("no HTTP client in this build"); }
};

} // namespace

std::shared_ptr<Client> client_systeme(std::string) {
    return std::make_shared<ClientAbsent>();
}

} // namespace bramolet::platform::http
