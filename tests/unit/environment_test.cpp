// The program's own cache folder and the user's environment given back to
// the programs it starts.

#include "case_name.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace bramolet::platform;
namespace fs = std::filesystem;

// The environment as "NAME=value" entries, the user's own values to put back, and the list
// expected. In the user's values nullopt means the variable was unset, which differs from an empty
// string.
struct CasValeurs {
    const char *nom;
    std::vector<std::string> environnement;
    UserEnvironment utilisateur;
    std::vector<std::string> attendu;
};

std::ostream &operator<<(std::ostream &os, const CasValeurs &c) {
    return os << c.nom;
}

class ValeursUtilisateur : public testing::TestWithParam<CasValeurs> {};

// The lists are compared in order, so the cases also fix where a value goes: the old entry is
// taken out of its place and the user's is added at the end.
TEST_P(ValeursUtilisateur, ReplaceWhatTheProgramChanged) {
    const CasValeurs &cas = GetParam();
    EXPECT_EQ(with_user_values(cas.environnement, cas.utilisateur), cas.attendu);
}

// The value the program set for itself, which must not reach the programs it starts.
const std::string propre = "XDG_CACHE_HOME=/home/marie/.cache/fr.bramolet.windows/moteur";

// In the duplicates case three entries for the variable go and a single one comes back, after
// "A=1". An entry matches only when the name is followed directly by "=": "XDG_CACHE_HOME_X=1" and
// the bare word "XDG_CACHE_HOME" stay. With no user values the list comes back untouched, the
// program's own value included. In the last case "A" moves behind "C=1" and "B" disappears.
INSTANTIATE_TEST_SUITE_P(
    Cas, ValeursUtilisateur,
    testing::Values(
        CasValeurs{"value given back",
                   {"HOME=/home/marie", propre, "LANG=fr_FR.UTF-8"},
                   {{"XDG_CACHE_HOME", "/home/marie/cache"}},
                   {"HOME=/home/marie", "LANG=fr_FR.UTF-8", "XDG_CACHE_HOME=/home/marie/cache"}},
        CasValeurs{"unset by the user: removed",
                   {"HOME=/home/marie", propre, "LANG=fr_FR.UTF-8"},
                   {{"XDG_CACHE_HOME", std::nullopt}},
                   {"HOME=/home/marie", "LANG=fr_FR.UTF-8"}},
        CasValeurs{"set but empty stays set and empty", {propre}, {{"XDG_CACHE_HOME", ""}}, {"XDG_CACHE_HOME="}},
        CasValeurs{
            "missing here: added back", {"HOME=/h"}, {{"XDG_CACHE_HOME", "/c"}}, {"HOME=/h", "XDG_CACHE_HOME=/c"}},
        CasValeurs{"every duplicate goes",
                   {propre, "A=1", "XDG_CACHE_HOME=/autre", "XDG_CACHE_HOME="},
                   {{"XDG_CACHE_HOME", "/c"}},
                   {"A=1", "XDG_CACHE_HOME=/c"}},
        CasValeurs{"longer names and bare words are other variables",
                   {"XDG_CACHE_HOME_X=1", "XDG_CACHE_HOMEX=2", "XDG_CACHE_HOME", "XDG_CACHE=3", propre},
                   {{"XDG_CACHE_HOME", std::nullopt}},
                   {"XDG_CACHE_HOME_X=1", "XDG_CACHE_HOMEX=2", "XDG_CACHE_HOME", "XDG_CACHE=3"}},
        CasValeurs{"nothing changed: the same list", {"A=1", propre}, {}, {"A=1", propre}},
        CasValeurs{"several variables",
                   {"A=programme", "B=programme", "C=1"},
                   {{"A", "utilisateur"}, {"B", std::nullopt}},
                   {"C=1", "A=utilisateur"}}),
    bramolet::support::NamedBy<&CasValeurs::nom>{});

// One state of the user's variable and the cache folder expected for the home "/home/marie".
struct CasCache {
    const char *nom;
    std::optional<std::string> variable; // nullopt: unset
    fs::path attendu;
};

std::ostream &operator<<(std::ostream &os, const CasCache &c) {
    return os << c.nom;
}

class DossierCache : public testing::TestWithParam<CasCache> {};

TEST_P(DossierCache, FollowsTheDesktopsRule) {
    const CasCache &cas = GetParam();
    // The view points into the test's parameter, which outlives the call. An unset variable stays
    // nullopt and is not turned into an empty text, so the two are tried as separate cases.
    const auto variable = cas.variable ? std::optional<std::string_view>(*cas.variable) : std::nullopt;
    EXPECT_EQ(user_cache_folder(variable, "/home/marie"), cas.attendu);
}

// Only an absolute path is taken as it is. Unset, empty and relative values all fall back to
// ".cache" in the home folder, so the result never depends on the working directory.
INSTANTIATE_TEST_SUITE_P(Cas, DossierCache,
                         testing::Values(CasCache{"absolute", "/srv/caches/marie", "/srv/caches/marie"},
                                         CasCache{"unset", std::nullopt, "/home/marie/.cache"},
                                         CasCache{"empty", "", "/home/marie/.cache"},
                                         CasCache{"relative is ignored", "cache", "/home/marie/.cache"},
                                         CasCache{"dot relative is ignored", "./cache", "/home/marie/.cache"}),
                         bramolet::support::NamedBy<&CasCache::nom>{});

// The web process may write in the processes' cache folder: the engine's
// network cache and the compiled navigation rules must lie outside it, and
// it must lie inside the program's folder, apart from other programs'.
TEST(DossierCache, TheProcessesFolderHoldsNothingOfTheProgramsOwn) {
    // The program's folder is the user's cache folder with the identifier added as one more level,
    // which keeps it apart from other programs' folders.
    const fs::path programme = program_cache_folder("/home/marie/.cache", "fr.bramolet.windows");
    EXPECT_EQ(programme, fs::path("/home/marie/.cache/fr.bramolet.windows"));
    const fs::path processus = process_cache_folder(programme);
    // Directly inside, not deeper: together with the names checked below, this makes the
    // processes' folder a sibling of the program's own and never a parent of them.
    EXPECT_EQ(processus.parent_path(), programme);
    // The check on the parent is not enough: a path that is the program's folder with just a slash
    // at the end has that same folder as its parent, and an empty file name.
    EXPECT_NE(processus.filename(), "");
    // The names of the program's own folders, which the processes' folder must not share.
    for (const char *du_programme : {"webkit", "content-rules"})
        EXPECT_NE(processus.filename(), du_programme);
}

// A variable handed to the program at start (an installer's status) is
// taken out of its environment: read once, whole, and then gone for every
// program it starts, which inherit the process's environment.
void definir(const char *nom, const std::string &valeur) {
#ifdef _WIN32
    // Wide, so that the value is not read through the ANSI code page.
    const std::wstring large(nom, nom + std::char_traits<char>::length(nom));
    ASSERT_EQ(::_wputenv_s(large.c_str(), path_from_utf8(valeur).c_str()), 0);
#else
    ASSERT_EQ(::setenv(nom, valeur.c_str(), 1), 0);
#endif
}

TEST(VariableDeDemarrage, IsTakenWholeOnceAndThenGone) {
    const char *nom = "BRAMOLET_ESSAI_VARIABLE";
    EXPECT_EQ(take_environment_variable(nom), std::nullopt);
    // Past the first buffer that a system call may be given.
    const std::string longue = std::string(300, 'x') + "\xC3\xA9";
    for (const std::string &valeur : {std::string("10"), longue}) {
        SCOPED_TRACE(valeur.substr(0, 10));
        definir(nom, valeur);
        EXPECT_EQ(take_environment_variable(nom), std::optional<std::string>(valeur));
        EXPECT_EQ(take_environment_variable(nom), std::nullopt);
    }
}

} // namespace
