// The NSIS installer under wine, run as a user runs it and as the update
// hands over to it. The program it installs is a stand-in
// (programme_remplacant-win32.cpp, two builds told apart by their record)
// whose every start appends a record to a journal, with the web engine's
// loader that ships beside the program (copied beside each stand-in).
// Wine has no engine runtime: every test starts without one recorded, and
// those that need one write its registry value in the prefix.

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
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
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
// The loader the build ships, as its copy beside the stand-in.
fs::path shipped_loader() {
    return stand_in(1).parent_path() / L"WebView2Loader.dll";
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
// Whether `file` holds the loader that ships (a failure names the file
// rather than printing a library's bytes).
::testing::AssertionResult is_the_shipped_loader(const fs::path &file) {
    const std::string shipped = contents(shipped_loader());
    if (shipped.empty()) return ::testing::AssertionFailure() << "no loader beside the stand-in";
    if (contents(file) != shipped)
        return ::testing::AssertionFailure() << utf8_of_wide(file.native()) << " is not the loader that ships";
    return ::testing::AssertionSuccess();
}

// What wine itself starts on the way (its services) joins the job too, so
// the count of processes says nothing; that all have ended does.
struct Outcome {
    DWORD status = 1000;
    bool settled = false; // every process the run started has ended
};

// A run under way: its first process, in a job that every process it
// starts joins.
struct Running {
    win32::Handle job;
    win32::Handle process;
    DWORD id = 0;
};

// Starts `command` from `folder`; no process when it could not start.
Running start(std::wstring command, const fs::path &folder) {
    Running running;
    running.job.reset(::CreateJobObjectW(nullptr, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!running.job || !::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                          folder.c_str(), &startup, &started))
        return running;
    win32::Handle process(started.hProcess);
    const win32::Handle thread(started.hThread);
    if (!::AssignProcessToJobObject(running.job.get(), process.get())) {
        ::TerminateProcess(process.get(), 1);
        return running;
    }
    ::ResumeThread(thread.get());
    running.process = std::move(process);
    running.id = started.dwProcessId;
    return running;
}

// Waits until every process of the run has ended (a minute for the first,
// another for what it started).
Outcome settle(const Running &running) {
    Outcome result;
    if (!running.process) return result;
    ::WaitForSingleObject(running.process.get(), 60000);
    ::GetExitCodeProcess(running.process.get(), &result.status);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    for (int i = 0; i < 600; ++i) {
        if (!::QueryInformationJobObject(running.job.get(), JobObjectBasicAccountingInformation, &accounting,
                                         sizeof accounting, nullptr))
            return result;
        if (accounting.ActiveProcesses == 0) break;
        ::Sleep(100);
    }
    if (accounting.ActiveProcesses != 0) {
        // Stuck (a question on the screen?): ended, and reported as no run.
        ::TerminateJobObject(running.job.get(), 1);
        return result;
    }
    result.settled = true;
    return result;
}

// Runs `command` from `folder` and waits until all of its processes have
// ended: the uninstaller hands over to a copy of itself, and the installer
// starts the program.
Outcome run(std::wstring command, const fs::path &folder) {
    return settle(start(std::move(command), folder));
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

// Where the engine's runtime records its version: for the whole machine, as
// 64-bit programs and as 32-bit ones see the registry (WOW6432Node), or
// for the user.
struct RuntimePlace {
    HKEY root;
    REGSAM view;
};
const RuntimePlace machine_64{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
const RuntimePlace machine_32{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
const RuntimePlace user{HKEY_CURRENT_USER, KEY_WOW64_64KEY};
const std::array<RuntimePlace, 3> runtime_places = {machine_64, machine_32, user};
const std::array<const wchar_t *, 3> runtime_keys = {
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients", L"SOFTWARE\\Microsoft\\EdgeUpdate"};

bool record_runtime(const RuntimePlace &place, const std::wstring &version) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(place.root, runtime_keys[0], 0, nullptr, 0, KEY_SET_VALUE | place.view, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return false;
    const LONG written = ::RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE *>(version.c_str()),
                                          static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

// What record_runtime wrote, and the keys above it once nothing else is in them.
void forget_runtime() {
    for (const RuntimePlace &place : runtime_places) {
        for (const wchar_t *path : runtime_keys) {
            HKEY key = nullptr;
            if (::RegOpenKeyExW(place.root, path, 0, KEY_READ | place.view, &key) != ERROR_SUCCESS) continue;
            DWORD subkeys = 0, values = 0;
            const bool read = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                                 nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            ::RegCloseKey(key);
            const bool ours = path == runtime_keys[0] ? subkeys == 0 : subkeys == 0 && values == 0;
            if (read && ours) ::RegDeleteKeyExW(place.root, path, place.view, 0);
        }
    }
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

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}
std::string text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return utf8_of_wide(text);
}

// The visible dialog windows of a process: the installer's own window and
// the boxes it shows over it.
std::vector<HWND> dialogs_of(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto *s = reinterpret_cast<Search *>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == s->process && class_of(window) == L"#32770" && ::IsWindowVisible(window))
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What the message box template calls its text.
constexpr int box_text_id = 0xFFFF;

bool is_box(HWND dialog) {
    return ::GetDlgItem(dialog, box_text_id) != nullptr;
}

bool has_visible_child_of_class(HWND parent, const wchar_t *name) {
    struct Search {
        const wchar_t *name;
        bool found = false;
    } search{name};
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto *s = reinterpret_cast<Search *>(data);
            if (!::IsWindowVisible(child) || class_of(child) != s->name) return TRUE;
            s->found = true;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A box as the user saw it.
struct Box {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    bool over_the_installer = false; // owned by the installer's window
};

// An interactive install, driven as a user goes through it: "Installer" on
// the folder page, OK on each box, "Fermer" once the install has run.
struct Interactive {
    Outcome outcome;
    bool folder_page = false; // the first page was seen and left
    bool done = false;        // the last page's "Fermer" was reached
    std::vector<Box> boxes;
};

Box read_box(HWND dialog, HWND installer_window) {
    Box box;
    box.title = text_of(dialog);
    wchar_t text[4096] = {};
    ::GetDlgItemTextW(dialog, box_text_id, text, 4096);
    box.text = utf8_of_wide(text);
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            if (class_of(child) == L"Button" && ::IsWindowVisible(child))
                reinterpret_cast<std::vector<std::string> *>(data)->push_back(text_of(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box.buttons));
    box.over_the_installer = installer_window && ::GetWindow(dialog, GW_OWNER) == installer_window;
    return box;
}

// The installer's window takes its buttons' commands as clicks, and
// ignores those of a button that is greyed out. The install page's progress
// bar tells it from the folder page; its "Fermer" is greyed out until the
// install has run.
Interactive install_as_a_user(std::wstring command, const fs::path &folder) {
    Interactive seen;
    const Running running = start(std::move(command), folder);
    if (!running.process) return seen;
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end &&
           ::WaitForSingleObject(running.process.get(), 0) == static_cast<DWORD>(WAIT_TIMEOUT)) {
        const std::vector<HWND> dialogs = dialogs_of(running.id);
        HWND installer_window = nullptr;
        for (HWND dialog : dialogs)
            if (!is_box(dialog)) installer_window = dialog;
        for (HWND dialog : dialogs) {
            if (!is_box(dialog)) continue;
            seen.boxes.push_back(read_box(dialog, installer_window));
            ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            while (::IsWindow(dialog) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(50ms);
        }
        const HWND next = installer_window ? ::GetDlgItem(installer_window, IDOK) : nullptr;
        if (next && ::IsWindowEnabled(next)) {
            if (!has_visible_child_of_class(installer_window, L"msctls_progress32")) {
                // Once: its "Installer" is then on its way.
                if (!seen.folder_page) ::PostMessageW(installer_window, WM_COMMAND, IDOK, 0);
                seen.folder_page = true;
            } else {
                seen.done = true;
                ::PostMessageW(installer_window, WM_COMMAND, IDOK, 0);
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    seen.outcome = settle(running);
    return seen;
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
        // Without the runtime, as wine is: the silent and passive runs of
        // every test then also prove that they pass the runtime's message
        // by, since a box left on the screen would hold them.
        forget_runtime();
    }
    void TearDown() override {
        uninstall_leftovers();
        forget_runtime();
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
    // The loader beside the program, where the program loads it from.
    EXPECT_TRUE(is_the_shipped_loader(folder / L"WebView2Loader.dll"));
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
    EXPECT_FALSE(fs::exists(program));
    EXPECT_FALSE(fs::exists(folder / L"WebView2Loader.dll"));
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

// The update replaces the program and its loader where the first install
// put them, and starts the new one with the arguments after /ARGS only when
// /R comes before them.
TEST_P(MiseAJour, ReplacesTheProgramInPlaceAndStartsItOnlyWhenAsked) {
    const fs::path folder = temp_.path() / L"Mes programmes" / L"Bramolet";
    ASSERT_EQ(run(quoted(installer(1)) + L" /S /D=" + folder.native(), temp_.path()).status, 0u);
    ASSERT_EQ(contents(folder / L"bramolet.exe"), contents(stand_in(1)));
    // Both builds ship the same loader: an older one stands in its place.
    std::ofstream(folder / L"WebView2Loader.dll", std::ios::binary | std::ios::trunc) << "ancien chargeur";

    // Started from the program's own working folder, as the update does.
    const fs::path from = temp_.path() / L"dossier de départ";
    fs::create_directories(from);
    const Outcome update = run(quoted(installer(2)) + L" " + GetParam().switches, from);
    ASSERT_EQ(update.status, 0u);
    ASSERT_TRUE(update.settled);
    EXPECT_EQ(contents(folder / L"bramolet.exe"), contents(stand_in(2)));
    EXPECT_TRUE(is_the_shipped_loader(folder / L"WebView2Loader.dll"));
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

// The runtime's message, read back from the box that the installer shows.
const std::string runtime_missing =
    "Bramolet a besoin du moteur Microsoft Edge WebView2, qui n\u2019est pas install\u00e9 sur cet ordinateur.\n\n"
    "Installez-le depuis l\u2019adresse suivante, puis d\u00e9marrez Bramolet :\n"
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

struct RuntimeCase {
    std::string name;
    std::optional<RuntimePlace> place; // where a version is recorded, if anywhere
    std::wstring version;
    bool told; // the user is told that the runtime is missing
};

void PrintTo(const RuntimeCase &c, std::ostream *out) {
    *out << c.name;
}

class InstallateurMoteur : public Installateur, public ::testing::WithParamInterface<RuntimeCase> {};

// A user who installs by hand is told, once the install has run, when the
// runtime is not recorded in any of its three places; the install goes on
// either way. Where it is recorded, the install runs to its last page
// without a box: a box would hold the install until it is answered.
TEST_P(InstallateurMoteur, AnInteractiveInstallSaysInFrenchWhereToGetTheRuntimeOnlyWhenItIsMissing) {
    const RuntimeCase &c = GetParam();
    if (c.place) {
        ASSERT_TRUE(record_runtime(*c.place, c.version));
    }

    const Interactive install = install_as_a_user(quoted(installer(1)), temp_.path());
    ASSERT_TRUE(install.folder_page) << "the folder page did not show";
    ASSERT_TRUE(install.done) << "the install did not reach its last page";
    EXPECT_EQ(install.outcome.status, 0u);
    EXPECT_TRUE(install.outcome.settled);

    if (c.told) {
        ASSERT_EQ(install.boxes.size(), 1u);
        const Box &box = install.boxes[0];
        EXPECT_EQ(box.text, runtime_missing);
        EXPECT_EQ(box.title, "Installation de Bramolet");
        EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(box.over_the_installer);
    } else {
        EXPECT_TRUE(install.boxes.empty()) << install.boxes[0].text;
    }

    const fs::path folder = default_folder();
    EXPECT_EQ(contents(folder / L"bramolet.exe"), contents(stand_in(1)));
    EXPECT_TRUE(is_the_shipped_loader(folder / L"WebView2Loader.dll"));
    EXPECT_EQ(text(uninstall_key, L"InstallLocation"), folder.native());
    EXPECT_FALSE(fs::exists(journal_)) << "nothing is started without /R";
}

INSTANTIATE_TEST_SUITE_P(Cas, InstallateurMoteur,
                         ::testing::Values(RuntimeCase{"nowhere", std::nullopt, L"", true},
                                           RuntimeCase{"user_version_zero", user, L"0.0.0.0", true},
                                           RuntimeCase{"user_version_empty", user, L"", true},
                                           RuntimeCase{"machine_64_bit_view", machine_64, L"131.0.2903.70", false},
                                           RuntimeCase{"machine_32_bit_view", machine_32, L"131.0.2903.70", false},
                                           RuntimeCase{"user", user, L"131.0.2903.70", false}),
                         support::NamedBy<&RuntimeCase::name>{});

} // namespace
} // namespace bramolet::platform
