// The shell's side of the page bridge, without an engine: what a request
// from the private world gets back, and which embedded page answers an
// address of the shell's own origin.

#include "platform/assets.hpp"
#include "platform/bridge_dispatch.hpp"

#include "case_name.hpp"
#include "fake_core.hpp"
#include "fake_window.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace bramolet::platform {
namespace {

using nlohmann::json;

// Drives the page bridge through a fake core and a fake window: requests as JSON text, the
// messages that wrap them, the lookup of embedded pages, and the header check on requests for
// local assets. Bench holds an app with two grants, a wide one for the shell's own pages and a
// single operation for a site, and the bridge tests vary one fact at a time around a request that
// would pass. Refusals come back as errors from answer_bridge_request, but as JSON with ok set to
// false from answer_bridge_message.
struct Bench {
    support::FakeCore *core = nullptr;
    std::shared_ptr<support::FakeWindow> window = std::make_shared<support::FakeWindow>("principale");
    // Members are initialised in the order they are declared, and make_fake_app sets core while
    // app is being built. Were core declared after app, its nullptr initialiser would run later
    // and wipe the pointer out.
    App app = support::make_fake_app(core, config());

    // The key must equal the label used by the grants and by the default requests; otherwise a
    // granted window operation would end in "no such window".
    Bench() { core->windows.emplace("principale", window); }

    // Static, because it is called while the members of Bench are still being initialised.
    static ShellConfig config() {
        ShellConfig c;
        c.product_name = "Bramolet";
        c.version = "1.3.1";
        c.identifier = "localhost.windows";
        c.local_assets = {"bramolet", "localhost"};
        // Built member by member: GCC 12 at -O3 sees a maybe-uninitialized
        // string inside nested aggregate temporaries in a braced list.
        Grant locales;
        locales.window_label = "principale";
        locales.origin.kind = OriginPattern::Kind::LocalAssets;
        locales.operations = local_default_operations();
        Grant site;
        site.window_label = "principale";
        site.origin.kind = OriginPattern::Kind::HttpsHostAndSubdomains;
        site.origin.host = "bramolet.fr";
        // One operation only, so the same site can show both outcomes: toggle_maximize is granted,
        // app_name is refused.
        site.operations = {Operation::ToggleMaximize};
        c.grants.push_back(std::move(locales));
        c.grants.push_back(std::move(site));
        return c;
    }

    // The defaults describe a request that the first grant allows: the shell's own page, in the
    // top frame, in the known window. A test then names only what it changes.
    Result<std::string> ask(const std::string &operation, const std::string &href = "bramolet://localhost/",
                            bool top = true, const std::string &label = "principale") {
        return answer_bridge_request(
            app,
            json{{"operation", operation}, {"args", nullptr}, {"href", href}, {"top", top}, {"window", label}}.dump());
    }
};

struct Refusal {
    std::string name;
    std::string request; // the request text as it arrives
    std::string error;   // the refusal's text, or its start
};

class Refused : public ::testing::TestWithParam<Refusal> {};

// Every row gets a fresh Bench, so no request sees the state left by another. The error is
// compared by its start, which lets a row leave out the origin: "not allowed: app_name" also
// matches a text that goes on with "for" and an address.
TEST_P(Refused, WithItsReason) {
    Bench bench;
    const auto answer = answer_bridge_request(bench.app, GetParam().request);
    ASSERT_FALSE(answer.has_value()) << *answer;
    EXPECT_TRUE(answer.error().text.starts_with(GetParam().error)) << answer.error().text;
}

// Starts from a request that would be allowed and applies the changes over it, so that a refusal
// can only come from what the row altered.
json request(json changes) {
    json r{{"operation", "app_name"},
           {"args", nullptr},
           {"href", "bramolet://localhost/"},
           {"top", true},
           {"window", "principale"}};
    // A discarded value marks a key to remove. Null could not serve as that mark, since it is an
    // ordinary JSON value, as args shows. With top discarded, the result has no top key at all,
    // which is what no_top needs.
    for (auto &[key, value] : changes.items())
        if (value.is_discarded())
            r.erase(key);
        else
            r[key] = value;
    return r;
}

// Three kinds of refusal are told apart. A missing field or one of the wrong type is malformed:
// the text "true" is not taken for the boolean. A page address that cannot be parsed gets the same
// answer as an unknown name, even for app_name, which exists. The remaining rows name a real
// operation that this page, frame or window may not use; open_url is refused even to the shell's
// own page.
INSTANTIATE_TEST_SUITE_P(
    Requests, Refused,
    ::testing::Values(
        Refusal{"not_json", "app_name", "malformed request"}, Refusal{"an_array", "[]", "malformed request"},
        Refusal{"no_top", request({{"top", json(json::value_t::discarded)}}).dump(), "malformed request"},
        Refusal{"top_as_text", request({{"top", "true"}}).dump(), "malformed request"},
        Refusal{"label_as_number", request({{"window", 1}}).dump(), "malformed request"},
        Refusal{"unknown_operation", request({{"operation", "launch"}}).dump(), "unknown operation: launch"},
        Refusal{"unparsable_page", request({{"href", "not an address"}}).dump(), "unknown operation: app_name"},
        Refusal{"from_a_frame", request({{"top", false}}).dump(), "not allowed: app_name"},
        Refusal{"without_label", request({{"window", ""}}).dump(), "not allowed: app_name"},
        Refusal{"other_label", request({{"window", "autre"}}).dump(), "not allowed: app_name"},
        Refusal{"site_beyond_its_grant", request({{"href", "https://bramolet.fr/"}}).dump(),
                "not allowed: app_name for https://bramolet.fr"},
        Refusal{"shell_only_operation", request({{"operation", "open_url"}}).dump(), "not allowed: open_url"},
        // The shell's own pages are its scheme on its host, nothing else.
        Refusal{"shell_scheme_on_another_host", request({{"href", "bramolet://autre/index.html"}}).dump(),
                "not allowed: app_name"},
        Refusal{"shell_host_over_https", request({{"href", "https://localhost/index.html"}}).dump(),
                "not allowed: app_name"},
        Refusal{"shell_host_as_a_subdomain", request({{"href", "bramolet://x.localhost/index.html"}}).dump(),
                "not allowed: app_name"}),
    support::NamedBy<&Refusal::name>{});

// Answers are JSON text, so a string arrives with its quotes. The size is parsed before it is
// compared, which keeps the order of its keys out of the test.
TEST(BridgeAnswer, ReadsTheConfigurationAndTheWindow) {
    Bench bench;
    bench.window->inner = {1280, 800};
    bench.window->maximized = true;
    EXPECT_EQ(bench.ask("app_name"), "\"Bramolet\"");
    EXPECT_EQ(bench.ask("app_version"), "\"1.3.1\"");
    EXPECT_EQ(bench.ask("app_identifier"), "\"localhost.windows\"");
    EXPECT_EQ(json::parse(bench.ask("window_inner_size").value()), (json{{"width", 1280}, {"height", 800}}));
    EXPECT_EQ(bench.ask("window_is_maximized"), "true");
    // What the window cannot tell comes back empty, not as a refusal.
    EXPECT_EQ(bench.ask("window_outer_size"), "null");
    EXPECT_EQ(bench.ask("window_title"), "\"\"");
}

// The subdomain and the operation both fall under the site's grant, so the request gets past the
// permission check and fails only at the lookup. Bench still holds the window object; it is the
// core that no longer lists it.
TEST(BridgeAnswer, AGrantedWindowThatIsGoneIsNoSuchWindow) {
    Bench bench;
    bench.core->windows.clear();
    const auto answer = bench.ask("toggle_maximize", "https://www.bramolet.fr/");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().text, "no such window");
}

// Unlike a window that is gone, this one is still listed by the core. Its answers are therefore
// neutral values, false and null, and not errors.
TEST(BridgeAnswer, AClosedWindowAnswersNothingButIsNotRefused) {
    Bench bench;
    bench.window->open = false;
    EXPECT_EQ(bench.ask("window_is_maximized"), "false");
    EXPECT_EQ(bench.ask("window_position"), "null");
}

// ----------------------------------------------------------------- assets

constexpr std::array<EmbeddedAsset, 4> pages{{
    {"/index.html", "text/html", "start"},
    {"/aide.html", "text/html", "help"},
    {"/guide/index.html", "text/html", "guide"},
    {"/logo.png", "image/png", "png"},
}};

struct AssetCase {
    std::string path;
    std::string bytes; // of the asset that answers
};

class EmbeddedPages : public ::testing::TestWithParam<AssetCase> {};

// The four assets have different bytes, so comparing the bytes tells which one answered. The null
// check must come first and stop the test, since the next line dereferences the pointer.
TEST_P(EmbeddedPages, AnswerEveryAddress) {
    const EmbeddedAsset *asset = find_embedded_asset(pages, GetParam().path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->bytes, GetParam().bytes);
}

// An exact path wins; "/aide" is completed to "/aide.html", and "/guide" and "/guide/" both reach
// "/guide/index.html". What remains falls back to the start page, even an address that looks like
// a file, such as "/nulle/part.css". Case counts, and a slash after a file name is not dropped:
// "/LOGO.PNG" and "/logo.png/" both give the start page.
INSTANTIATE_TEST_SUITE_P(Paths, EmbeddedPages,
                         ::testing::Values(AssetCase{"/logo.png", "png"}, AssetCase{"/aide", "help"},
                                           AssetCase{"/aide.html", "help"}, AssetCase{"/guide", "guide"},
                                           AssetCase{"/guide/", "guide"}, AssetCase{"/", "start"},
                                           AssetCase{"", "start"}, AssetCase{"/nulle/part.css", "start"},
                                           AssetCase{"/LOGO.PNG", "start"}, AssetCase{"/logo.png/", "start"}),
                         support::NamedBy<&AssetCase::path>{});

// The fallback is itself an entry of the table, "/index.html". A table without it gives null for
// an unknown path, so callers must be ready for that, while exact paths still work.
TEST(EmbeddedPages, WithoutAStartPageAnUnknownAddressFindsNothing) {
    const std::array<EmbeddedAsset, 1> only{{{"/logo.png", "image/png", "png"}}};
    EXPECT_EQ(find_embedded_asset(only, "/ailleurs"), nullptr);
    EXPECT_NE(find_embedded_asset(only, "/logo.png"), nullptr);
}

// The table holds bare types; the charset is added on the way out, and to the HTML page but not to
// the image.
TEST(EmbeddedPages, TextsAreSentAsUtf8) {
    EXPECT_EQ(content_type_of(pages[0]), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_of(pages[3]), "image/png");
}

// An engine whose pages post their requests: the shell names the document
// and the window, whatever the page claims.
TEST(BridgeMessage, TheEnginesSourceAndTheViewsLabelTakeThePlaceOfWhatThePageClaims) {
    Bench bench;
    // The request is serialised twice: it travels as a string inside the message, beside the id
    // that the answer must repeat.
    const auto post = [&](const json &request, const std::string &source, const std::string &label) {
        const auto answer =
            answer_bridge_message(bench.app, json{{"id", 7}, {"request", request.dump()}}.dump(), source, label);
        // A missing answer becomes a JSON null, which equals none of the expected values, so the
        // check fails without reading an empty optional.
        return answer ? json::parse(*answer) : json();
    };
    // A page of another origin that claims to be the shell's own page.
    const json claims_local{{"operation", "app_name"},
                            {"args", nullptr},
                            {"href", "bramolet://localhost/"},
                            {"top", true},
                            {"window", "principale"}};
    // The value is JSON text carried as a string, so the name keeps its inner quotes and takes a
    // second parse to read.
    EXPECT_EQ(post(claims_local, "bramolet://localhost/index.html", "principale"),
              (json{{"id", 7}, {"ok", true}, {"value", "\"Bramolet\""}}));
    // The claims are the same as before and only the source differs; the error names that source,
    // not the href that the page wrote.
    EXPECT_EQ(post(claims_local, "https://ailleurs.example/", "principale"),
              (json{{"id", 7}, {"ok", false}, {"error", "not allowed: app_name for https://ailleurs.example"}}));
    // A pop-up's view has no label: refused, though the page names the window.
    EXPECT_EQ(post(claims_local, "bramolet://localhost/index.html", "")["ok"], false);
    // A request that says nothing sensible is answered with the refusal.
    EXPECT_EQ(post(json::array(), "bramolet://localhost/index.html", "principale"),
              (json{{"id", 7}, {"ok", false}, {"error", "malformed request"}}));
}

// The id must be an integer and the request a string: "7", 1.5 and a bare object all fail. Such a
// message gets std::nullopt, whereas a well-formed message around a senseless request gets an
// error under its id.
TEST(BridgeMessage, WhatIsNoRequestGetsNoAnswer) {
    Bench bench;
    for (const std::string message : {"", "{", "[]", R"({"request":"{}"})", R"({"id":"7","request":"{}"})",
                                      R"({"id":7,"request":{}})", R"({"id":1.5,"request":"{}"})"})
        EXPECT_EQ(answer_bridge_message(bench.app, message, "bramolet://localhost/", "principale"), std::nullopt)
            << message;
}

// An empty string stands for a header that was not sent.
struct LocalRequest {
    std::string name;
    std::string fetch_site, origin, referrer;
    bool allowed;
};

class LocalPageRequests : public ::testing::TestWithParam<LocalRequest> {};

TEST_P(LocalPageRequests, OnlyTheShellsOwnPagesOrNobody) {
    const auto &c = GetParam();
    EXPECT_EQ(local_asset_request_allowed("https://bramolet.localhost", c.fetch_site, c.origin, c.referrer), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cas, LocalPageRequests,
    ::testing::Values(LocalRequest{"the_shell_itself", "none", "", "", true},
                      LocalRequest{"no_header_at_all", "", "", "", true},
                      LocalRequest{"its_own_page", "same-origin", "https://bramolet.localhost",
                                   "https://bramolet.localhost/index.html", true},
                      LocalRequest{"another_site", "cross-site", "", "https://bramolet.fr/", false},
                      LocalRequest{"another_localhost_host", "same-site", "", "", false},
                      LocalRequest{"an_origin_not_its_own", "", "https://evil.example", "", false},
                      LocalRequest{"an_opaque_origin", "same-origin", "null", "", false},
                      LocalRequest{"a_referrer_elsewhere", "", "", "https://bramolet.fr/page", false},
                      LocalRequest{"a_longer_host", "", "", "https://bramolet.localhost.evil.example/", false},
                      LocalRequest{"its_origin_alone", "", "", "https://bramolet.localhost", true}),
    support::NamedBy<&LocalRequest::name>{});

} // namespace
} // namespace bramolet::platform
