/*
 * Fetches an https address over a Transport that makes one exchange at a time, and keeps the rules
 * common to every transport: https at each hop, a limit on redirects, a body not shorter than its
 * announced length, and one logon per exchange for a proxy. Each hop wraps the caller's handlers
 * in counting ones, hands them to the transport, then turns the answer into a response, a next
 * address or an error text. The counters last for one exchange; the client keeps only the
 * transport.
 */
#include "platform/http.hpp"

#include <charconv>

namespace bramolet::platform::http {
namespace {

constexpr int most_redirects = 5;

constexpr const char *proxy_refused_text =
    "the proxy refused the user's logon credentials (407 Proxy Authentication Required)";
constexpr const char *proxy_password_text =
    "the proxy asks for a password (407 Proxy Authentication Required): a proxy is only given the user's logon, "
    "by Negotiate or NTLM";

std::string stalled_text(const Request &request) {
    return "the download stalled: no data arrived for " + std::to_string(request.silence_limit.count()) + " seconds";
}

class RuledClient final : public Client {
public:
    explicit RuledClient(std::shared_ptr<Transport> transport) : transport_(std::move(transport)) {}

    Result<Response> get(const Request &request, const Handlers &handlers) override {
        auto url = https_address(request.url);
        if (!url) return std::unexpected(url.error());
        // Hops 0 to 5 make six exchanges at most: five redirects are followed, and a sixth fails
        // before its address is read.
        for (int hop = 0;; ++hop) {
            auto answer = exchange(*url, request, handlers);
            if (!answer) return std::unexpected(answer.error());
            if (auto *response = std::get_if<Response>(&*answer)) return std::move(*response);
            if (hop == most_redirects) return fail("too many redirects");
            // A relative Location is read against the address that answered it.
            const std::string &location = std::get<Redirect>(*answer).location;
            auto next = parse_url(location, *url);
            if (!next) return fail("not an address: " + location);
            // The https rule applies to each target too, so a redirect to http ends the request
            // before anything is sent there.
            url = https_address(next->href);
            if (!url) return std::unexpected(url.error());
        }
    }

private:
    static Result<Url> https_address(const std::string &text) {
        auto url = parse_url(text);
        if (!url) return fail("not an address: " + text);
        if (url->scheme != "https" || !url->host || url->host->empty())
            return fail("only https addresses are fetched: " + text);
        return *url;
    }

    // One exchange, its body counted against the length it announced.
    Result<Answer> exchange(const Url &url, const Request &request, const Handlers &handlers) {
        // Stays empty when no response is reported or its length cannot be read; the body's size
        // is then not checked.
        std::optional<std::uint64_t> announced;
        std::uint64_t received = 0;
        // Local to the exchange, so the next hop of a redirect may give the logon afresh.
        bool logon_given = false;
        // The lambdas refer to locals of this call, so the transport must not keep them after its
        // exchange returns.
        const Handlers counted{
            .on_response = [&](const Response &response) -> Result<void> {
                announced = content_length(response);
                return handlers.on_response ? handlers.on_response(response) : Result<void>{};
            },
            .on_chunk = [&](std::string_view chunk) -> Result<void> {
                // Counted here even when the caller has no chunk handler, as the check after the
                // exchange needs the total.
                received += chunk.size();
                return handlers.on_chunk ? handlers.on_chunk(chunk) : Result<void>{};
            },
            // The logon is given once: a proxy that asks again has refused it,
            // and asking again would only repeat the same answer.
            .on_proxy_challenge = [&](const ProxyChallenge &challenge) -> Result<LogonScheme> {
                if (logon_given) return fail(proxy_refused_text);
                // Negotiate first: it takes Kerberos where the domain has it and
                // falls back to NTLM by itself.
                if (!challenge.negotiate && !challenge.ntlm) return fail(proxy_password_text);
                logon_given = true;
                return challenge.negotiate ? LogonScheme::Negotiate : LogonScheme::Ntlm;
            },
        };
        const auto cut_short = [&] {
            return fail("the connection closed after " + std::to_string(received) + " of " +
                        std::to_string(*announced) + " bytes");
        };
        auto answer = transport_->exchange(url, request, counted);
        if (!answer) {
            const ExchangeError &error = answer.error();
            if (error.kind == ExchangeError::Kind::Stalled) return fail(stalled_text(request));
            // A body error at 40 of 100 bytes is reported as a cut; at 100 of 100 the transport's
            // own text is kept.
            if (error.kind == ExchangeError::Kind::Body && announced && received < *announced) return cut_short();
            return fail(error.text);
        }
        // A connection closed before the announced length is a failed transfer.
        if (std::holds_alternative<Response>(*answer) && announced && received < *announced) return cut_short();
        return std::move(*answer);
    }

    std::shared_ptr<Transport> transport_;
};

} // namespace

// After one optional plus, the whole text must be digits that fit 64 bits: "+42" gives 42, while
// "++42", "42, 42" or an overflowing number gives no length.
std::optional<std::uint64_t> content_length(const Response &response) {
    if (!response.content_length) return std::nullopt;
    std::string_view text = *response.content_length;
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return length;
}

std::shared_ptr<Client> client_over(std::shared_ptr<Transport> transport) {
    return std::make_shared<RuledClient>(std::move(transport));
}

} // namespace bramolet::platform::http
