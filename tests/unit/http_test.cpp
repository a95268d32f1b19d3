// The HTTPS client's rules over a scripted backend: which addresses it
// fetches, how it follows redirects, and when a transfer has failed.

#include "platform/http.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace bramolet::platform::http {
namespace {

using Kind = ExchangeError::Kind;

// One scripted exchange: a proxy's demands for authentication first, as
// many as given, each answered as the client says; then an answer (a
// response with its body, or a redirect), or a failure after some of the body.
struct Step {
    // When set, the exchange ends as a redirect and the step's response, chunks and error are
    // ignored; the proxy's demands still come first.
    std::optional<std::string> location = {};
    // The third field is the announced length, kept as text. Left empty here, so a default step
    // announces nothing and its body can have any size.
    Response response = {200, "OK", {}};
    std::vector<std::string> chunks = {};
    // Returned only after all the chunks were handed over, so a step can fail with part of its
    // body already received.
    std::optional<ExchangeError> error = {};
    int proxy_demands = 0;
    ProxyChallenge challenge = {.negotiate = true, .ntlm = true};
};

// Stands in for the network: each call to exchange uses up one step from the front of the script
// and records what the client asked for and which logons it gave.
class ScriptedTransport final : public Transport {
public:
    std::deque<Step> steps;
    std::vector<std::string> asked;
    std::vector<LogonScheme> logons; // each logon the client gave a proxy, in order

    std::expected<Answer, ExchangeError> exchange(const Url &url, const Request &, const Handlers &handlers) override {
        // Recorded before anything can fail, so an empty list proves that the client turned the
        // address down without calling the transport at all.
        asked.push_back(url.href);
        // A client that asks more often than the script foresees gets an error here, since reading
        // the front of an empty deque would be undefined.
        if (steps.empty()) return std::unexpected(ExchangeError{Kind::Other, "no answer"});
        // Copied out first, because pop_front destroys the element.
        Step step = steps.front();
        steps.pop_front();
        for (int demand = 0; demand < step.proxy_demands; ++demand) {
            // With no handler to answer the demand, the 407 comes back as an ordinary response and
            // not as an error.
            if (!handlers.on_proxy_challenge) return Response{407, "Proxy Authentication Required", {}};
            auto logon = handlers.on_proxy_challenge(step.challenge);
            // The client's own error ends the exchange before any response or chunk is delivered.
            // Its text is passed on unchanged, which is what lets the tests compare whole
            // messages.
            if (!logon) return std::unexpected(ExchangeError{Kind::Other, logon.error().text});
            // Reached only when the client gave a logon: with two demands and a refusal at the
            // second, the list holds one entry.
            logons.push_back(*logon);
        }
        // Returned before the response and chunk handlers are called, so nothing of a redirecting
        // hop ends up in the collected body.
        if (step.location) return Redirect{*step.location};
        // This handler may be left unset, but the chunk handler below is called without a check,
        // so it must be set whenever a step has chunks.
        if (handlers.on_response)
            if (auto go = handlers.on_response(step.response); !go)
                return std::unexpected(ExchangeError{Kind::Other, go.error().text});
        for (const auto &chunk : step.chunks)
            if (auto go = handlers.on_chunk(chunk); !go)
                return std::unexpected(ExchangeError{Kind::Other, go.error().text});
        // Comes after the chunks on purpose: four bytes followed by an error is how the cases play
        // a connection lost midway.
        if (step.error) return std::unexpected(*step.error);
        return step.response;
    }
};

// What the client returned, side by side with what the transport saw, so that a test can check
// both the result and the requests behind it.
struct Fetched {
    Result<Response> response;
    std::string body;
    std::vector<std::string> asked;
    std::vector<LogonScheme> logons;
};

// Runs one GET against a script. The test keeps its own pointer to the transport, because the
// records are read from it after the client is gone.
Fetched fetch(const std::string &url, std::deque<Step> steps) {
    auto transport = std::make_shared<ScriptedTransport>();
    transport->steps = std::move(steps);
    std::string body;
    // Captures the body by reference, so the body may only be moved out once get has returned.
    const Handlers handlers{.on_response = {}, .on_chunk = [&](std::string_view chunk) -> Result<void> {
                                body += chunk;
                                return {};
                            }};
    // The seven seconds given here are the ones that the stalled case expects to read in its
    // message.
    auto response = client_over(transport)->get({url, "", "", std::chrono::seconds(7)}, handlers);
    return {std::move(response), std::move(body), std::move(transport->asked), std::move(transport->logons)};
}

Step redirect(std::string location) {
    return {.location = std::move(location)};
}

TEST(HttpRules, OnlyHttpsAddressesAreFetched) {
    for (const char *url : {"http://site.fr/a", "ftp://site.fr/a", "file:///etc/passwd", "pas une adresse", ""}) {
        SCOPED_TRACE(url);
        // The script holds one default step, a plain 200, so a failure here comes from the client
        // and not from a missing answer. The same script succeeds for the https address below.
        const auto fetched = fetch(url, {{}});
        EXPECT_FALSE(fetched.response);
        EXPECT_TRUE(fetched.asked.empty());
    }
    EXPECT_TRUE(fetch("https://site.fr/a", {{}}).response);
}

TEST(HttpRules, ARedirectIsReadAgainstTheAddressThatAnsweredIt) {
    // The base is /dossier/page: "c" replaces the last segment and gives /dossier/c, "../c" climbs
    // one folder to /c, "?y=2" keeps the whole path, and "//miroir.fr/d" keeps only the scheme.
    const struct {
        const char *location;
        const char *next;
    } cases[] = {
        {"https://autre.fr/b", "https://autre.fr/b"}, {"/b?x=1", "https://site.fr/b?x=1"},
        {"c", "https://site.fr/dossier/c"},           {"../c", "https://site.fr/c"},
        {"//miroir.fr/d", "https://miroir.fr/d"},     {"?y=2", "https://site.fr/dossier/page?y=2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        const auto fetched = fetch("https://site.fr/dossier/page", {redirect(c.location), {.chunks = {"fin"}}});
        ASSERT_TRUE(fetched.response) << fetched.response.error().text;
        EXPECT_EQ(fetched.body, "fin");
        EXPECT_EQ(fetched.asked, (std::vector<std::string>{"https://site.fr/dossier/page", c.next}));
    }
}

TEST(HttpRules, ARedirectLeadsToHttpsOnlyAndAtMostFiveTimes) {
    // The second step would answer if the client followed the plain http address; the single
    // recorded request shows that it stops before asking.
    const auto plain = fetch("https://site.fr/", {redirect("http://site.fr/"), {}});
    ASSERT_FALSE(plain.response);
    EXPECT_EQ(plain.response.error().text, "only https addresses are fetched: http://site.fr/");
    EXPECT_EQ(plain.asked.size(), 1u);

    // Five redirects and the final answer make six exchanges, the longest chain that still
    // succeeds.
    std::deque<Step> five(5, redirect("/encore"));
    five.push_back({});
    EXPECT_TRUE(fetch("https://site.fr/", five).response);

    std::deque<Step> six(6, redirect("/encore"));
    six.push_back({});
    const auto too_many = fetch("https://site.fr/", six);
    ASSERT_FALSE(too_many.response);
    EXPECT_EQ(too_many.response.error().text, "too many redirects");
    // The sixth exchange returns the sixth redirect, which is one too many, so the seventh step is
    // never asked for.
    EXPECT_EQ(too_many.asked.size(), 6u);
}

TEST(HttpRules, ABodyShorterThanAnnouncedIsAFailedTransfer) {
    const Response announced{200, "OK", "10"};
    // With 10 announced and "0123" received, a clean close and a body error give the same message,
    // 4 of 10 bytes. The transport's own text shows only when no length was announced. A stall
    // keeps its own message although the body is short too, and "dix" counts as no length, so four
    // bytes are enough.
    const struct {
        const char *name;
        Step step;
        const char *error; // empty: the transfer succeeds
    } cases[] = {
        {"whole", {.response = announced, .chunks = {"01234", "56789"}}, ""},
        {"closed early", {.response = announced, .chunks = {"0123"}}, "the connection closed after 4 of 10 bytes"},
        {"read failed early",
         {.response = announced, .chunks = {"0123"}, .error = ExchangeError{Kind::Body, "reset by peer"}},
         "the connection closed after 4 of 10 bytes"},
        {"read failed, no length announced",
         {.chunks = {"0123"}, .error = ExchangeError{Kind::Body, "reset by peer"}},
         "reset by peer"},
        {"unreadable length", {.response = {200, "OK", "dix"}, .chunks = {"0123"}}, ""},
        {"stalled",
         {.response = announced, .chunks = {"0123"}, .error = ExchangeError{Kind::Stalled, "timed out"}},
         "the download stalled: no data arrived for 7 seconds"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto fetched = fetch("https://site.fr/", {c.step});
        // Tests the first character: an empty string starts with its terminating zero, which marks
        // the cases that succeed.
        if (*c.error) {
            ASSERT_FALSE(fetched.response);
            EXPECT_EQ(fetched.response.error().text, c.error);
        } else {
            EXPECT_TRUE(fetched.response) << fetched.response.error().text;
        }
    }
}

const std::string proxy_refused = "the proxy refused the user's logon credentials (407 Proxy Authentication Required)";

TEST(HttpRules, AProxyIsGivenTheUsersLogonOnceNegotiateFirst) {
    // NTLM is expected only when the proxy offers nothing else; when both are offered, Negotiate
    // wins.
    const struct {
        const char *name;
        ProxyChallenge challenge;
        LogonScheme logon;
    } cases[] = {
        {"both", {.negotiate = true, .ntlm = true}, LogonScheme::Negotiate},
        {"negotiate", {.negotiate = true, .ntlm = false}, LogonScheme::Negotiate},
        {"ntlm", {.negotiate = false, .ntlm = true}, LogonScheme::Ntlm},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto fetched =
            fetch("https://site.fr/", {{.chunks = {"fin"}, .proxy_demands = 1, .challenge = c.challenge}});
        ASSERT_TRUE(fetched.response) << fetched.response.error().text;
        EXPECT_EQ(fetched.body, "fin");
        EXPECT_EQ(fetched.logons, std::vector<LogonScheme>{c.logon});
        // The logon is given inside the exchange that met the demand, so the address is not
        // requested a second time.
        EXPECT_EQ(fetched.asked.size(), 1u);
    }
}

TEST(HttpRules, AProxyThatAsksAgainHasRefusedTheLogon) {
    // The client's refusal at the second demand ends the exchange, so a proxy that would ask five
    // times gives the same result as one that asks twice.
    for (const int demands : {2, 5}) {
        SCOPED_TRACE(demands);
        // The spare second step would answer a retry; the count of one request below shows that
        // there is none.
        const auto fetched = fetch("https://site.fr/", {{.chunks = {"fin"}, .proxy_demands = demands}, {}});
        ASSERT_FALSE(fetched.response);
        EXPECT_EQ(fetched.response.error().text, proxy_refused);
        // The default challenge offers both schemes, yet the second demand does not make the
        // client fall back to NTLM.
        EXPECT_EQ(fetched.logons, std::vector<LogonScheme>{LogonScheme::Negotiate});
        EXPECT_TRUE(fetched.body.empty());
        EXPECT_EQ(fetched.asked.size(), 1u);
    }
}

TEST(HttpRules, AProxyIsNeverGivenAPassword) {
    // A challenge with neither scheme fails at the first demand, with a message of its own, before
    // any logon is recorded.
    const auto fetched =
        fetch("https://site.fr/",
              {{.chunks = {"fin"}, .proxy_demands = 1, .challenge = {.negotiate = false, .ntlm = false}}});
    ASSERT_FALSE(fetched.response);
    EXPECT_EQ(fetched.response.error().text, "the proxy asks for a password (407 Proxy Authentication Required): a "
                                             "proxy is only given the user's logon, by Negotiate or NTLM");
    EXPECT_TRUE(fetched.logons.empty());
    EXPECT_TRUE(fetched.body.empty());
}

// Each hop is an exchange of its own, which may meet the proxy's demand again.
TEST(HttpRules, EachHopGivesTheProxyTheLogonOnce) {
    const auto fetched =
        fetch("https://site.fr/a", {{.location = "/b", .proxy_demands = 1}, {.chunks = {"fin"}, .proxy_demands = 1}});
    ASSERT_TRUE(fetched.response) << fetched.response.error().text;
    EXPECT_EQ(fetched.body, "fin");
    // The limit of one logon starts afresh with each exchange: two hops with one demand each give
    // two logons and still succeed.
    EXPECT_EQ(fetched.logons, (std::vector<LogonScheme>{LogonScheme::Negotiate, LogonScheme::Negotiate}));
    // Here the second hop asks twice. Its first demand is answered, the second is a refusal, and
    // both addresses have been requested by then.
    const auto refused =
        fetch("https://site.fr/a", {{.location = "/b", .proxy_demands = 1}, {.chunks = {"fin"}, .proxy_demands = 2}});
    ASSERT_FALSE(refused.response);
    EXPECT_EQ(refused.response.error().text, proxy_refused);
    EXPECT_EQ(refused.asked, (std::vector<std::string>{"https://site.fr/a", "https://site.fr/b"}));
}

TEST(HttpRules, TheAnnouncedLengthIsADecimalNumberThatFits) {
    // One leading plus is accepted, but a sign alone, a second sign, a minus, a space or a
    // trailing letter makes the length unknown, not zero. The largest 64-bit value still fits; one
    // more gives no length instead of wrapping round to 0.
    const std::pair<std::optional<std::string>, std::optional<std::uint64_t>> cases[] = {
        {"1234", 1234},
        {"+1234", 1234},
        {"0", 0},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {"1 2", std::nullopt},
        {"12a", std::nullopt},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"+", std::nullopt}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(content_length(Response{200, "", value}), expected) << value.value_or("(absent)");
}

} // namespace
} // namespace bramolet::platform::http
