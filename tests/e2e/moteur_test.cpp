// The real engine in this process, under Xvfb: the start page served from
// the binary, the page globals, and what the page bridge grants the shell's
// own pages.

#include "files.hpp"
#include "moteur.hpp"

#include "navigation/origine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace bramolet;
using namespace bramolet::essais;
using namespace std::chrono_literals;
namespace t = bramolet::platform::test_hooks;
using nlohmann::json;

namespace {

// Built by the first test fixture that asks for it, not at program start, and kept until the
// process exits.
Moteur &moteur() {
    static Moteur m;
    return m;
}

// One engine for the whole binary, as the toolkit opens its display once per
// process; but every test starts from a fresh start page in a window that is
// not maximized, whichever tests ran before it.
class MoteurPartage : public testing::Test {
protected:
    // gtest makes a new fixture object for each test, yet this reference names the same engine
    // every time, so what one test leaves in it reaches the next unless SetUp undoes it.
    Moteur &m = moteur();

    void SetUp() override {
        ASSERT_TRUE(m.fenetre);
        // An unknown state counts as "not maximized" here and as "still maximized" in the wait
        // below, so once the window has been asked to shrink, only a definite false lets the test
        // go on.
        if (m.fenetre->is_maximized().value_or(false)) {
            ASSERT_TRUE(m.fenetre->set_maximized(false));
            ASSERT_TRUE(m.jusqua([&] { return !m.fenetre->is_maximized().value_or(true); }, 20000));
        }
        (void)m.eval("window.pageUsee = true; location.reload()");
        // Declared outside the lambda so that the last answer is still there to print when the
        // wait runs out.
        json vue;
        ASSERT_TRUE(m.jusqua(
            [&] {
                // The reload is asynchronous, and the old page would give the same address and
                // "complete". The mark set on its window tells them apart: a new page has a new
                // global object, where pageUsee is undefined.
                vue = m.eval("return [location.href, document.readyState, typeof window.pageUsee]");
                return vue == json{"bramolet://localhost/index.html", "complete", "undefined"};
            },
            20000))
            << vue.dump();
    }
};

class PagesEmbarquees : public MoteurPartage {};

TEST_F(PagesEmbarquees, TheStartPageComesFromTheBinary) {
    ASSERT_TRUE(m.fenetre);
    ASSERT_TRUE(m.charge("bramolet://localhost/index.html"));
    EXPECT_EQ(m.eval("return document.title"), "Bramolet");
    EXPECT_EQ(m.eval("return document.documentElement.lang"), "fr");
}

struct CasAsset {
    std::string chemin;
    // Compared as a prefix, so a header such as "text/html; charset=utf-8" passes for "text/html".
    std::string type;
    std::string fichier; // the dist/ file whose bytes are expected
};

class Service : public MoteurPartage, public testing::WithParamInterface<CasAsset> {};

// The page fetches the path and returns the body in base64, since raw bytes don't fit in a JSON
// string. The test encodes the file from dist/ the same way and compares the two texts.
TEST_P(Service, ServesTheEmbeddedBytes) {
    ASSERT_TRUE(m.charge("bramolet://localhost/index.html"));
    const CasAsset cas = GetParam();
    // Dumping the path as JSON gives a quoted, escaped script literal. Each byte becomes one
    // character from 0 to 255, the only ones btoa accepts.
    json r = m.eval("const r = await fetch(" + json(cas.chemin).dump() +
                    "); const b = new Uint8Array(await r.arrayBuffer());"
                    "let s = ''; for (const x of b) s += String.fromCharCode(x);"
                    "return {statut: r.status, type: r.headers.get('content-type'), "
                    "csp: r.headers.get('content-security-policy'), octets: btoa(s)};");
    ASSERT_TRUE(r.contains("statut")) << r.dump();
    EXPECT_EQ(r["statut"], 200);
    EXPECT_TRUE(r["type"].get<std::string>().starts_with(cas.type)) << r["type"];
    // headers.get gives null for an absent header, so this expects no content-security-policy at
    // all.
    EXPECT_TRUE(r["csp"].is_null());
    // The build writes its own site into the page as it embeds it.
    std::string attendu = support::read_file(dossier_source() / "dist" / cas.fichier);
    // Each round searches again from the beginning, so the loop ends only because the replacement
    // doesn't contain the placeholder. 14 is the placeholder's length.
    for (std::size_t at; (at = attendu.find("%ORIGINE_SITE%")) != std::string::npos;)
        attendu.replace(at, 14, navigation::origine_site);
    // atob yields one character per byte, so this length is the served size in bytes.
    const json decode = m.eval("const s = atob(" + r["octets"].dump() + "); return s.length;");
    EXPECT_EQ(decode.get<std::size_t>(), attendu.size());
    // Compare the bytes themselves, through base64 done the same way here.
    std::string b64;
    {
        static const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::size_t i = 0;
        // Written i + 2 < size, since size - 2 is unsigned and would wrap round for a file shorter
        // than two bytes.
        for (; i + 2 < attendu.size(); i += 3) {
            // Three bytes make 24 bits, cut into four indexes of six: "Man" is 0x4D616E, giving
            // 19, 22, 5, 46 and so "TWFu". The casts matter where char is signed: a byte from 0x80
            // up would turn negative and index outside the table.
            unsigned v =
                (unsigned char)attendu[i] << 16 | (unsigned char)attendu[i + 1] << 8 | (unsigned char)attendu[i + 2];
            b64 += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
        }
        // A last lone byte gives two characters and two signs of padding, "M" becoming "TQ=="; two
        // bytes give three and one, "Ma" becoming "TWE=". With nothing left over, no padding is
        // added.
        if (attendu.size() - i == 1) {
            unsigned v = (unsigned char)attendu[i] << 16;
            b64 += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
        } else if (attendu.size() - i == 2) {
            unsigned v = (unsigned char)attendu[i] << 16 | (unsigned char)attendu[i + 1] << 8;
            b64 += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
        }
    }
    EXPECT_EQ(r["octets"].get<std::string>(), b64);
}

// Unknown paths, and known ones in another case, are expected to give the start page with status
// 200, not an error. gtest wants unique test names of letters, digits and underscores, which a
// path such as "/" is not.
INSTANTIATE_TEST_SUITE_P(Chemins, Service,
                         testing::Values(CasAsset{"/logo-texte.png", "image/png", "logo-texte.png"},
                                         CasAsset{"/index.html", "text/html", "index.html"},
                                         CasAsset{"/index", "text/html", "index.html"},
                                         CasAsset{"/", "text/html", "index.html"},
                                         CasAsset{"/nulle/part.css", "text/html", "index.html"},
                                         CasAsset{"/LOGO-TEXTE.PNG", "text/html", "index.html"}),
                         [](const auto &info) { return bramolet::support::case_name(info.index, info.param.chemin); });

class Globales : public MoteurPartage {};

TEST_F(Globales, TheStartPageSeesThemAndFramesDoNot) {
    ASSERT_TRUE(m.charge("bramolet://localhost/index.html"));
    json r = m.eval("return {version: bramoletApp.version, plateforme: bramoletApp.plateforme, "
                    "site: bramoletSite, meme: bramoletWindows === bramoletApp};");
    EXPECT_EQ(r["version"], "1.3.1");
    EXPECT_EQ(r["plateforme"], "linux");
    EXPECT_EQ(r["site"], "https://localhost:8443/");
    EXPECT_EQ(r["meme"], true);

    // The script waits for the frame's load event before looking inside. The title proves that the
    // frame's own document was reached, so "undefined" can't come from a frame that was still
    // empty.
    json cadre = m.eval("const f = document.createElement('iframe'); f.srcdoc = '<title>cadre</title>';"
                        "document.body.appendChild(f);"
                        "await new Promise(r => f.onload = r);"
                        "return {app: typeof f.contentWindow.bramoletApp, site: typeof f.contentWindow.bramoletSite, "
                        "pont: typeof f.contentWindow.bramoletPont, titre: f.contentDocument.title};");
    EXPECT_EQ(cadre["titre"], "cadre") << cadre.dump();
    EXPECT_EQ(cadre["app"], "undefined");
    EXPECT_EQ(cadre["site"], "undefined");
    EXPECT_EQ(cadre["pont"], "undefined");
}

struct CasPont {
    std::string operation;
    bool permise;
    json valeur; // expected value when allowed; null: not checked
};

class PontLocal : public MoteurPartage, public testing::WithParamInterface<CasPont> {};

TEST_P(PontLocal, TheShellsOwnPagesGetTheDefaultSet) {
    ASSERT_TRUE(m.charge("bramolet://localhost/index.html"));
    const CasPont cas = GetParam();
    // A refusal rejects the promise; the catch turns it into a plain value, so a refused operation
    // can be told from a failed script. The message is only shown on failure, not checked.
    json r = m.eval("try { return {ok: true, valeur: await bramoletPont.invoke(" + json(cas.operation).dump() +
                    ")}; } catch (e) { return {ok: false, erreur: String(e.message)}; }");
    EXPECT_EQ(r["ok"], cas.permise) << r.dump();
    if (cas.permise && !cas.valeur.is_null()) {
        EXPECT_EQ(r["valeur"], cas.valeur);
    }
}

// toggle_maximize may leave the shared window maximized; SetUp undoes it, so window_is_maximized
// can expect false in whatever order the cases run. The operation serves as the test's name, so
// each may appear only once.
INSTANTIATE_TEST_SUITE_P(
    Operations, PontLocal,
    testing::Values(CasPont{"app_name", true, "Bramolet"}, CasPont{"app_version", true, "1.3.1"},
                    CasPont{"app_identifier", true, "localhost.windows"}, CasPont{"window_title", true, "Bramolet"},
                    CasPont{"window_theme", true, "light"}, CasPont{"window_scale_factor", true, 1},
                    CasPont{"window_is_maximized", true, false}, CasPont{"window_inner_size", true, nullptr},
                    CasPont{"toggle_maximize", true, nullptr}, CasPont{"open_url", false, nullptr},
                    CasPont{"show_dialog", false, nullptr}, CasPont{"check_update", false, nullptr},
                    CasPont{"save_window_state", false, nullptr}, CasPont{"inconnue", false, nullptr}),
    [](const auto &info) { return info.param.operation; });

} // namespace
