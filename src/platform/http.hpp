#pragma once
// A small HTTPS client: one GET at a time, the body handed over in chunks
// as they arrive. The rules are the same on every system: https only, at
// most five redirects, each to https and resolved against the address that
// answered it, a body shorter than its announced length a failure, a limit
// on silence, and a proxy that asks for authentication answered once per
// exchange with the user's logon (Negotiate, else NTLM), never a password.
// A backend carries one exchange at a time.

#include "platform/result.hpp"
#include "platform/url.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace bramolet::platform::http {

struct Request {
    std::string url = {};
    std::string accept = {};
    std::string user_agent = {};
    // The transfer fails when no byte arrives for this long.
    std::chrono::seconds silence_limit{60};
};

struct Response {
    long status = 0;
    std::string reason = {};                        // the reason phrase, possibly empty
    std::optional<std::string> content_length = {}; // the header's raw value
};

// What a proxy's demand for authentication (407) offers among the schemes
// that carry the user's logon.
struct ProxyChallenge {
    bool negotiate = false;
    bool ntlm = false;
};

// The schemes under which a proxy gets the user's logon credentials, the
// only thing ever given to a proxy: no password is stored or sent.
enum class LogonScheme { Negotiate, Ntlm };

// `on_response` runs once the status and headers are in; `on_chunk` for
// every piece of body. Either returning an error stops the transfer with it.
// `on_proxy_challenge` runs on a proxy's 407: the scheme under which the
// backend answers with the user's logon and sends the request again, or an
// error that stops the transfer. The client sets it for its backend, with
// its own rule (a caller's is not used); when it is not set, a 407 is a
// Response.
struct Handlers {
    std::function<Result<void>(const Response &)> on_response = {};
    std::function<Result<void>(std::string_view)> on_chunk = {};
    std::function<Result<LogonScheme>(const ProxyChallenge &)> on_proxy_challenge = {};
};

// The announced length of a body, when the header holds a decimal number
// (a leading "+" allowed) that fits.
[[nodiscard]] std::optional<std::uint64_t> content_length(const Response &response);

// What one exchange with one address ended in.
struct Redirect {
    std::string location; // the header's raw value
};
using Answer = std::variant<Response, Redirect>;

// How an exchange failed, for the words the client then uses.
struct ExchangeError {
    enum class Kind { Other, Stalled, Body } kind = Kind::Other;
    std::string text = {};
};

// A backend: one GET of one https address, redirects not followed. A 3xx
// answer with a Location is a Redirect, its body unread; a proxy's 407 goes
// to `on_proxy_challenge` when it is set; any other answer is a Response,
// handed to the handlers with its body. A read that fails once the body has
// started is of kind Body, silence of kind Stalled.
class Transport {
public:
    virtual ~Transport() = default;
    [[nodiscard]] virtual std::expected<Answer, ExchangeError> exchange(const Url &url, const Request &request,
                                                                        const Handlers &handlers) = 0;
};

class Client {
public:
    virtual ~Client() = default;
    [[nodiscard]] virtual Result<Response> get(const Request &request, const Handlers &handlers) = 0;
};

// The client over a backend, with the rules above.
[[nodiscard]] std::shared_ptr<Client> client_over(std::shared_ptr<Transport> transport);

// The system's client. A non-empty `certificate_pem` is the only certificate
// trusted for the host "localhost" (a test build's own); other hosts use the
// system's store.
[[nodiscard]] std::shared_ptr<Client> system_client(std::string certificate_pem = {});

} // namespace bramolet::platform::http
