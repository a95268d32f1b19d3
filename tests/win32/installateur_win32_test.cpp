// The NSIS installer under wine, run as a user runs it and as the update
// hands over to it. The program it installs is a stand-in
// (programme_remplacant-win32.cpp, two builds told apart by their record)
// whose every start appends a record to a journal.

#include "case_name.hpp"
#include "platform/process.hpp"
#include "platform/win32/win32.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;
using win32::utf8_of_wide;
using win32::wide_of_utf8;

const std::array<const wchar_t *, 16> extensions = {L"docx", L"doc",  L"pdf",  L"zip", L"xlsx", L"xlsm",
                                                    L"xls",  L"csv",  L"eml",  L"msg", L"jpg",  L"jpeg",
                                                    L"png",  L"heic", L"webp", L"txt"};
constexpr const wchar_t *progid = L"Bramolet.Document";
constexpr const wchar_t *classes = L"Software\\Classes\\";
constexpr const wchar_t *uninstall_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Bramolet";

fs::path installer(int build) {
    return this_program_file().parent_path() / (L"installeur-remplacant-" + std::to_wstring(build) + L".exe");
}
fs::path stand_in(int build) {
    return this_program_file().parent_path() / (L"remplacant-" + std::to_wstring(build)) / L"bramolet.exe";
}

fs::path known_folder(const KNOWNFOLDERID &id) {
    wchar_t *path = nullptr;
    if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) return {};
    fs::path folder(path);
    ::CoTaskMemFree(path);
    return folder;
}
fs::path default_folder() {
    return known_folder(FOLDERID_LocalAppData) / L"Programs" / L"Bramolet";
}
fs::path shortcut() {
    return known_folder(FOLDERID_Programs) / L"Bramolet.lnk";
}

std::string contents(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What wine itself starts on the way (its services) joins the job too, so
// the count of processes says nothing; that all have ended does.
struct Outcome {
    DWORD status = 1000;
    bool settled = false; // every process the run started has ended
};

// Runs `command` from `folder` in a job that every process it starts joins,
// and waits until all of them have ended (a minute for the run, another for
// what it started): the uninstaller hands over to a copy of itself, and the
// installer starts the program.
Outcome run(std::wstring command, const fs::path &folder) {
    Outcome result;
    const win32::Handle job(::CreateJobObjectW(nullptr, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!job || !::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                  folder.c_str(), &startup, &started))
        return result;
    const win32::Handle process(started.hProcess), thread(started.hThread);
    if (!::AssignProcessToJobObject(job.get(), process.get())) {
        ::TerminateProcess(process.get(), 1);
        return result;
    }
    ::ResumeThread(thread.get());
    ::WaitForSingleObject(process.get(), 60000);
    ::GetExitCodeProcess(process.get(), &result.status);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    for (int i = 0; i < 600; ++i) {
        if (!::QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                         nullptr))
            return result;
        if (accounting.ActiveProcesses == 0) break;
        ::Sleep(100);
    }
    if (accounting.ActiveProcesses != 0) {
        // Stuck (a question on the screen?): ended, and reported as no run.
        ::TerminateJobObject(job.get(), 1);
        return result;
    }
    result.settled = true;
    return result;
}

std::wstring quoted(const fs::path &path) {
    return L"\"" + path.native() + L"\"";
}

// A value under HKEY_CURRENT_USER, as text (REG_SZ), or nothing.
std::optional<std::wstring> text(const std::wstring &key, const wchar_t *name) {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    value.resize(size / sizeof(wchar_t) - 1);
    return value;
}
// A value under HKEY_CURRENT_USER, as a number (REG_DWORD), or nothing.
std::optional<unsigned long> number(const std::wstring &key, const wchar_t *name) {
    DWORD value = 0, size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}
bool has_value(const std::wstring &key, const wchar_t *name) {
    return ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}
bool has_key(const std::wstring &key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    ::RegCloseKey(opened);
    return true;
}
void set_value(const std::wstring &key, const wchar_t *name, DWORD type, const std::wstring &value) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, type, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// What a shortcut starts.
std::wstring shortcut_target(const fs::path &link) {
    std::wstring target(MAX_PATH, L'\0');
    IShellLinkW *shell_link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void **>(&shell_link))))
        return {};
    IPersistFile *file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
            SUCCEEDED(shell_link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_RAWPATH)))
            target.resize(std::wcslen(target.c_str()));
        else
            target.clear();
        file->Release();
    }
    shell_link->Release();
    return target;
}

// One start of the stand-in, as its record tells it.
struct Start {
    std::string build;
    std::string folder;
    std::vector<std::string> arguments; // the program's path first
};

std::vector<Start> starts(const fs::path &journal) {
    std::vector<Start> found;
    std::istringstream lines(contents(journal));
    Start start;
    std::string command_line;
    while (std::getline(lines, start.build) && std::getline(lines, start.folder) && std::getline(lines, command_line)) {
        int count = 0;
        wchar_t **arguments = ::CommandLineToArgvW(wide_of_utf8(command_line).c_str(), &count);
        start.arguments.clear();
        for (int i = 0; arguments && i < count; ++i)
            start.arguments.push_back(utf8_of_wide(arguments[i]));
        ::LocalFree(arguments);
        found.push_back(start);
    }
    return found;
}

class Installateur : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        journal_ = temp_.path() / L"lancements.txt";
        ::SetEnvironmentVariableW(L"BRAMOLET_JOURNAL_LANCEMENTS", journal_.c_str());
        uninstall_leftovers();
    }
    void TearDown() override {
        uninstall_leftovers();
        ::CoUninitialize();
    }

    // An install that an earlier, interrupted run left behind.
    void uninstall_leftovers() {
        if (const auto folder = text(uninstall_key, L"InstallLocation"))
            run(quoted(fs::path(*folder) / L"desinstaller.exe") + L" /S", temp_.path());
    }

    TempDir temp_;
    fs::path journal_;
};

TEST_F(Installateur, ASilentInstallPutsEverythingInPlaceForTheUserAndTheUninstallTakesItAllAway) {
    // Another program's registrations for the same types, which must survive.
    set_value(std::wstring(classes) + L".pdf\\OpenWithProgids", L"Autre.Document", REG_NONE, L"");
    set_value(std::wstring(classes) + L".txt", nullptr, REG_SZ, L"txtfile");

    const Outcome install = run(quoted(installer(1)) + L" /S", temp_.path());
    ASSERT_EQ(install.status, 0u);
    ASSERT_TRUE(install.settled);

    const fs::path folder = default_folder();
    const fs::path program = folder / L"bramolet.exe";
    EXPECT_EQ(contents(program), contents(stand_in(1)));
    EXPECT_TRUE(fs::is_regular_file(folder / L"desinstaller.exe"));
    EXPECT_EQ(shortcut_target(shortcut()), program.native());

    EXPECT_EQ(text(uninstall_key, L"DisplayName"), L"Bramolet");
    EXPECT_EQ(text(uninstall_key, L"DisplayVersion"), wide_of_utf8(VERSION_ATTENDUE));
    EXPECT_EQ(text(uninstall_key, L"Publisher"), L"Bramolet");
    EXPECT_EQ(text(uninstall_key, L"InstallLocation"), folder.native());
    EXPECT_EQ(text(uninstall_key, L"UninstallString"), quoted(folder / L"desinstaller.exe"));
    EXPECT_EQ(text(uninstall_key, L"QuietUninstallString"), quoted(folder / L"desinstaller.exe") + L" /S");
    // What IT's inventories read: the size in KiB of what was installed, the
    // product's address, the version as numbers.
    std::uintmax_t bytes = 0;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) bytes += entry.file_size();
    const auto size_kib = number(uninstall_key, L"EstimatedSize");
    ASSERT_TRUE(size_kib);
    EXPECT_GE(*size_kib, bytes / 1024);
    EXPECT_LE(*size_kib, bytes / 1024 + 64);
    EXPECT_EQ(text(uninstall_key, L"URLInfoAbout"), wide_of_utf8(SITE_ATTENDU));
    const std::string version = VERSION_ATTENDUE;
    EXPECT_EQ(number(uninstall_key, L"VersionMajor"), std::stoul(version.substr(0, version.find('.'))));
    EXPECT_EQ(number(uninstall_key, L"VersionMinor"), std::stoul(version.substr(version.find('.') + 1)));

    const std::wstring open = quoted(program) + L" \"%1\"";
    EXPECT_EQ(text(classes + std::wstring(progid) + L"\\shell\\open\\command", nullptr), open);
    EXPECT_EQ(text(classes + std::wstring(L"Applications\\bramolet.exe\\shell\\open\\command"), nullptr), open);
    EXPECT_EQ(text(L"Software\\RegisteredApplications", L"Bramolet"), L"Software\\Bramolet\\Capabilities");
    for (const wchar_t *extension : extensions) {
        SCOPED_TRACE(utf8_of_wide(extension));
        const std::wstring type = classes + std::wstring(L".") + extension;
        EXPECT_TRUE(has_value(type + L"\\OpenWithProgids", progid));
        EXPECT_TRUE(has_value(classes + std::wstring(L"Applications\\bramolet.exe\\SupportedTypes"),
                              (L"." + std::wstring(extension)).c_str()));
        EXPECT_EQ(text(L"Software\\Bramolet\\Capabilities\\FileAssociations", (L"." + std::wstring(extension)).c_str()),
                  progid);
        // Offered for the type, never made its default.
        if (std::wstring(extension) != L"txt") {
            EXPECT_FALSE(has_value(type, nullptr));
        }
    }
    EXPECT_EQ(text(classes + std::wstring(L".txt"), nullptr), L"txtfile");

    const Outcome uninstall = run(quoted(folder / L"desinstaller.exe") + L" /S", temp_.path());
    ASSERT_EQ(uninstall.status, 0u);
    ASSERT_TRUE(uninstall.settled) << "the uninstaller's processes did not end";
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(shortcut()));
    EXPECT_FALSE(has_key(uninstall_key));
    EXPECT_FALSE(has_key(classes + std::wstring(progid)));
    EXPECT_FALSE(has_key(classes + std::wstring(L"Applications\\bramolet.exe")));
    EXPECT_FALSE(has_key(L"Software\\Bramolet"));
    EXPECT_FALSE(has_value(L"Software\\RegisteredApplications", L"Bramolet"));
    for (const wchar_t *extension : extensions) {
        SCOPED_TRACE(utf8_of_wide(extension));
        EXPECT_FALSE(has_value(classes + std::wstring(L".") + extension + L"\\OpenWithProgids", progid));
    }
    EXPECT_TRUE(has_value(classes + std::wstring(L".pdf\\OpenWithProgids"), L"Autre.Document"));
    EXPECT_EQ(text(classes + std::wstring(L".txt"), nullptr), L"txtfile");
    // Every process of both runs has ended: a program started would have left its record.
    EXPECT_FALSE(fs::exists(journal_)) << "nothing is started without /R";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (classes + std::wstring(L".pdf")).c_str());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (classes + std::wstring(L".txt")).c_str());
}

struct UpdateCase {
    std::string name;
    std::wstring switches;
    bool restarts;
    std::vector<std::string> arguments; // after the program's path
};

void PrintTo(const UpdateCase &c, std::ostream *out) {
    *out << c.name;
}

class MiseAJour : public Installateur, public ::testing::WithParamInterface<UpdateCase> {};

// The update replaces the program where the first install put it, and
// starts the new one with the arguments after /ARGS only when /R comes
// before them.
TEST_P(MiseAJour, ReplacesTheProgramInPlaceAndStartsItOnlyWhenAsked) {
    const fs::path folder = temp_.path() / L"Mes programmes" / L"Bramolet";
    ASSERT_EQ(run(quoted(installer(1)) + L" /S /D=" + folder.native(), temp_.path()).status, 0u);
    ASSERT_EQ(contents(folder / L"bramolet.exe"), contents(stand_in(1)));

    // Started from the program's own working folder, as the update does.
    const fs::path from = temp_.path() / L"dossier de départ";
    fs::create_directories(from);
    const Outcome update = run(quoted(installer(2)) + L" " + GetParam().switches, from);
    ASSERT_EQ(update.status, 0u);
    ASSERT_TRUE(update.settled);
    EXPECT_EQ(contents(folder / L"bramolet.exe"), contents(stand_in(2)));
    EXPECT_FALSE(fs::exists(default_folder() / L"bramolet.exe"));

    const auto found = starts(journal_);
    if (!GetParam().restarts) {
        // Judged once every process the installer started has ended.
        EXPECT_TRUE(found.empty());
        return;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].build, "2");
    EXPECT_EQ(found[0].folder, utf8_of_wide(from.native()));
    std::vector<std::string> expected{utf8_of_wide((folder / L"bramolet.exe").native())};
    expected.insert(expected.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    EXPECT_EQ(found[0].arguments, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cas, MiseAJour,
    ::testing::Values(
        UpdateCase{"passive_restart", L"/P /UPDATE /R /ARGS \"C:\\a b\\c.pdf\"", true, {"C:\\a b\\c.pdf"}},
        UpdateCase{"quoted_Rapport_is_an_argument", L"/P /UPDATE /ARGS \"/Rapport\"", false, {}},
        UpdateCase{"bare_Rapport_is_an_argument", L"/P /UPDATE /ARGS /Rapport", false, {}},
        UpdateCase{"R_after_ARGS_is_an_argument", L"/P /UPDATE /ARGS /R", false, {}},
        UpdateCase{"arguments_as_given",
                   L"/P /UPDATE /R /ARGS /Rapport \"x\\\"y\" \"\u00e9\u6587\" \"\"",
                   true,
                   {"/Rapport", "x\"y", "\xc3\xa9\xe6\x96\x87", ""}},
        UpdateCase{"silent_restart_without_arguments", L"/S /UPDATE /R", true, {}},
        UpdateCase{"no_restart", L"/P /UPDATE", false, {}}),
    support::NamedBy<&UpdateCase::name>{});

// The program being replaced is still ending when its update starts, and
// Windows keeps a running program's file from being written (so does wine).
// The test holds the file itself rather than running a program, so that it
// decides when the file is let go: the installer waits for it instead of
// failing. What it relies on: a file held without FILE_SHARE_WRITE refuses
// the installer's open as a running program's does; the real program
// ending while the installer waits is on docs/windows-check.md.
TEST_F(Installateur, AnUpdateWaitsUntilTheProgramsFileIsFree) {
    const fs::path program = default_folder() / L"bramolet.exe";
    ASSERT_EQ(run(quoted(installer(1)) + L" /S", temp_.path()).status, 0u);

    win32::Handle held(::CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    std::atomic<bool> let_go{false};
    std::thread holder([&] {
        ::Sleep(3000);
        let_go = true;
        held.reset();
    });
    const Outcome update = run(quoted(installer(2)) + L" /P /UPDATE /R /ARGS \"b.pdf\"", temp_.path());
    const bool waited = let_go;
    holder.join();

    ASSERT_EQ(update.status, 0u);
    ASSERT_TRUE(update.settled);
    EXPECT_TRUE(waited);
    EXPECT_EQ(contents(program), contents(stand_in(2)));
    const auto found = starts(journal_);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].build, "2");
    EXPECT_EQ(found[0].arguments, (std::vector<std::string>{utf8_of_wide(program.native()), "b.pdf"}));
}

} // namespace
} // namespace bramolet::platform
