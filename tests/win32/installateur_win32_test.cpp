// The NSIS installer under wine, run as a user runs it and as the update
// hands over to it. The program it installs is a stand-in
// (programme_remplacant-win32.cpp, two builds told apart by their record)
// whose every start appends a record to a journal, with the web engine's
// loader that ships beside the program (copied beside each stand-in).
// Wine has no engine runtime: every test starts without one recorded, and
// those that need one write its registry value in the prefix. The program
// that an update or an uninstall finds running is another stand-in
// (programme_ouvert-win32.cpp), which holds the program's single-instance
// guard through the program's own code until the test lets it end.

#include "boites_essai.hpp"
#include "case_name.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "platform/single_instance-win32.hpp"
#include "platform/win32/win32.hpp"
#include "temp_dir.hpp"
#include "updates/installeur.hpp"
#include "updates/relance.hpp"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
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
// The stand-in that stays open, and the installer that installs it.
fs::path open_stand_in() {
    return this_program_file().parent_path() / L"remplacant-ouvert" / L"bramolet.exe";
}
fs::path open_installer() {
    return this_program_file().parent_path() / L"installeur-remplacant-ouvert.exe";
}
// The installer of build 1 built to take any process for one that runs as SYSTEM.
fs::path system_installer() {
    return this_program_file().parent_path() / L"installeur-remplacant-systeme.exe";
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
// The user's data: the program's own folder, roaming, and the engine's, local.
fs::path data_folder() {
    return known_folder(FOLDERID_RoamingAppData) / (L"" IDENTIFIANT_ATTENDU);
}
fs::path engine_folder() {
    return known_folder(FOLDERID_LocalAppData) / (L"" IDENTIFIANT_ATTENDU);
}

std::string contents(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The names in a folder, sorted.
std::vector<std::wstring> names_in(const fs::path &folder) {
    std::vector<std::wstring> names;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().native());
    std::ranges::sort(names);
    return names;
}
const std::vector<std::wstring> installed_files = {L"WebView2Loader.dll", L"bramolet.exe", L"desinstaller.exe"};

// A file's last write, as a FILETIME's count. An install never writes one
// dated 1 January 2001 (long_ago): a file still dated so was not written.
constexpr ULONGLONG long_ago = 126227808000000000ull;
std::optional<ULONGLONG> written_at(const fs::path &file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}
bool date_long_ago(const fs::path &file) {
    const win32::Handle opened(::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const FILETIME when{static_cast<DWORD>(long_ago), static_cast<DWORD>(long_ago >> 32)};
    return opened.get() != INVALID_HANDLE_VALUE && ::SetFileTime(opened.get(), nullptr, nullptr, &when);
}

// Holds `file` open as a program that uses it does: others may read it, not
// write, replace or remove it.
win32::Handle hold(const fs::path &file) {
    return win32::own(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}
// Whether `file` holds what `source` holds (a failure names the files rather
// than printing a program's bytes).
::testing::AssertionResult same_contents(const fs::path &file, const fs::path &source) {
    if (contents(file) != contents(source))
        return ::testing::AssertionFailure()
               << utf8_of_wide(file.native()) << " does not hold " << utf8_of_wide(source.native());
    return ::testing::AssertionSuccess();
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

using test_boxes::box_text_id;
using test_boxes::class_of;
std::string text_of(HWND window) {
    return utf8_of_wide(test_boxes::text_of(window));
}

// The processes of a run's job so far (the uninstaller's copy of itself
// among them).
std::vector<DWORD> processes_of(HANDLE job) {
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[255];
    } ids{};
    if (!::QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return {};
    return {ids.list.ProcessIdList, ids.list.ProcessIdList + ids.list.NumberOfProcessIdsInList};
}
bool has_processes(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    return ::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                       nullptr) &&
           accounting.ActiveProcesses != 0;
}

// The visible dialog windows of these processes: the installer's own window
// and the boxes it shows over it.
std::vector<HWND> dialogs_of(const std::vector<DWORD> &processes) {
    return test_boxes::windows_where(nullptr, [&](HWND window) {
        return std::ranges::find(processes, test_boxes::process_of(window)) != processes.end() &&
               test_boxes::is_visible_dialog(window);
    });
}

bool is_box(HWND dialog) {
    return ::GetDlgItem(dialog, box_text_id) != nullptr;
}

bool has_visible_child_of_class(HWND parent, const wchar_t *name) {
    return !test_boxes::windows_where(parent, [name](HWND child) {
                return ::IsWindowVisible(child) && class_of(child) == name;
            }).empty();
}

// A box as the user saw it.
struct Box {
    std::string title;
    std::string text;
    std::vector<std::string> buttons; // their labels, in the system's language
    std::vector<int> commands;        // what each button answers (IDOK, IDRETRY...), in the same order
    bool over_the_installer = false;  // owned by the installer's window
};

bool offers(const Box &box, int command) {
    return std::ranges::find(box.commands, command) != box.commands.end();
}

// What the user presses on a box.
using Answer = std::function<int(const Box &)>;
// The way out of a box that should not be there, so that the run ends and
// says so: Cancel, or Ignore on the system's question about a file that
// cannot be written, or No, or OK.
int escape(const Box &box) {
    for (const int command : {IDCANCEL, IDIGNORE, IDNO})
        if (offers(box, command)) return command;
    return IDOK;
}
int ok(const Box &box) {
    return offers(box, IDOK) ? IDOK : escape(box);
}
Answer press(int command) {
    return [command](const Box &box) { return offers(box, command) ? command : escape(box); };
}

// A run driven as a user goes through it: the first page's button
// ("Installer" on the folder page, "Désinstaller" on the uninstaller's),
// an answer to each box, "Fermer" once the work has run.
struct Interactive {
    Outcome outcome;
    bool folder_page = false; // the first page was seen and left
    bool done = false;        // the last page's "Fermer" was reached
    std::string last_words;   // the second line of the header on that page
    std::vector<Box> boxes;
};

Box read_box(HWND dialog, HWND installer_window) {
    Box box;
    box.title = text_of(dialog);
    wchar_t text[4096] = {};
    ::GetDlgItemTextW(dialog, box_text_id, text, 4096);
    box.text = utf8_of_wide(text);
    for (HWND button : test_boxes::visible_buttons(dialog)) {
        box.buttons.push_back(text_of(button));
        box.commands.push_back(::GetDlgCtrlID(button));
    }
    box.over_the_installer = installer_window && ::GetWindow(dialog, GW_OWNER) == installer_window;
    return box;
}

// The header of the installer's window (Modern UI's): its second line.
constexpr int header_subtitle_id = 1038;

// The installer's window takes its buttons' commands as clicks, and
// ignores those of a button that is greyed out. The install page's progress
// bar tells it from the first page; its "Fermer" is greyed out until the
// work has run. Every process of the run is watched, so that the windows of
// an uninstaller's copy of itself are driven too. Without `pages`, only the
// boxes are answered (a passive or a silent run).
Interactive drive(std::wstring command, const fs::path &folder, const Answer &answer = ok, bool pages = true) {
    Interactive seen;
    const Running running = start(std::move(command), folder);
    if (!running.process) return seen;
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end && has_processes(running.job.get())) {
        std::vector<DWORD> processes = processes_of(running.job.get());
        processes.push_back(running.id);
        const std::vector<HWND> dialogs = dialogs_of(processes);
        HWND installer_window = nullptr;
        for (HWND dialog : dialogs)
            if (!is_box(dialog)) installer_window = dialog;
        for (HWND dialog : dialogs) {
            if (!is_box(dialog)) continue;
            seen.boxes.push_back(read_box(dialog, installer_window));
            ::PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(answer(seen.boxes.back())), 0);
            while (::IsWindow(dialog) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(50ms);
        }
        const HWND next = pages && installer_window ? ::GetDlgItem(installer_window, IDOK) : nullptr;
        if (next && ::IsWindowEnabled(next)) {
            if (!has_visible_child_of_class(installer_window, L"msctls_progress32")) {
                // Once: its "Installer" is then on its way.
                if (!seen.folder_page) ::PostMessageW(installer_window, WM_COMMAND, IDOK, 0);
                seen.folder_page = true;
            } else {
                if (!seen.done) seen.last_words = text_of(::GetDlgItem(installer_window, header_subtitle_id));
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
        std::error_code ignored;
        fs::remove_all(data_folder(), ignored);
        fs::remove_all(engine_folder(), ignored);
        ::CoUninitialize();
    }

    // An install that an earlier, interrupted run left behind.
    void uninstall_leftovers() {
        if (const auto folder = text(uninstall_key, L"InstallLocation"))
            run(quoted(fs::path(*folder) / L"desinstaller.exe") + L" /S", temp_.path());
    }

    // The uninstaller as the list of installed programs starts it, and as
    // IT's tools start it silently: the commands that the entry records.
    static std::wstring registered_uninstall(const wchar_t *name) {
        return text(uninstall_key, name).value_or(L"\"no uninstall entry\"");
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
    // Run where it lies (NSIS's "_?=", last and unquoted), so that whoever
    // started it gets its status.
    EXPECT_EQ(text(uninstall_key, L"UninstallString"),
              quoted(folder / L"desinstaller.exe") + L" _?=" + folder.native());
    EXPECT_EQ(text(uninstall_key, L"QuietUninstallString"),
              quoted(folder / L"desinstaller.exe") + L" /S _?=" + folder.native());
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

    const Outcome uninstall = run(registered_uninstall(L"QuietUninstallString"), temp_.path());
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

// The program's own hand-off, with enough files from a deep synced folder
// to pass the 1024 characters that Debian's NSIS keeps of its command line:
// the new version finds every one of them, from its line and from what was
// left for it in the data folder. (All of them on the line, as before, the
// new version got 986 characters of 1272.)
TEST_F(Installateur, AnUpdatesFilesReachTheNewVersionWholeHoweverLongTheirList) {
    const fs::path program = default_folder() / L"bramolet.exe";
    ASSERT_EQ(run(quoted(installer(1)) + L" /S", temp_.path()).status, 0u);
    std::vector<std::string> files;
    const std::string deep =
        "C:\\Users\\\xc3\x89milie\\OneDrive - Soci\xc3\xa9t\xc3\xa9\\" + std::string(70, 'd') + "\\";
    for (int i = 1; i <= 12; ++i)
        files.push_back(deep + "Compte rendu " + std::to_string(i) + ".pdf");
    std::size_t length = 0;
    for (const auto &file : files)
        length += file.size() + 3;
    ASSERT_GT(length, 1024u);

    const fs::path data = temp_.path() / L"donnees";
    const auto disk = platform::system_files();
    const auto relance = mises_a_jour::laisser_fichiers_relance(*disk, data, program, files);
    const Outcome update =
        run(quoted(installer(2)) + L" " + wide_of_utf8(mises_a_jour::ligne_installeur_nsis(relance.sur_la_ligne)),
            temp_.path());
    ASSERT_EQ(update.status, 0u);
    ASSERT_TRUE(update.settled);

    const auto found = starts(journal_);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].build, "2");
    std::vector<std::string> received(found[0].arguments.begin() + 1, found[0].arguments.end());
    if (const auto left = mises_a_jour::prendre_fichiers_relance(*disk, data))
        received.insert(received.end(), left->args.begin() + 1, left->args.end());
    EXPECT_EQ(received, files);
}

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

    const Interactive install = drive(quoted(installer(1)), temp_.path());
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

// The installer's and the uninstaller's French, as the user reads it.
const std::string program_open_install =
    "Bramolet est ouvert. Fermez Bramolet, puis cliquez sur R\u00e9essayer pour continuer l\u2019installation.";
const std::string program_open_uninstall =
    "Bramolet est ouvert. Fermez Bramolet, puis cliquez sur R\u00e9essayer pour continuer la d\u00e9sinstallation.";
std::string files_not_written(const fs::path &folder) {
    return "L\u2019installation de Bramolet n\u2019a pas pu \u00e9crire ses fichiers dans ce dossier :\n" +
           utf8_of_wide(folder.native()) +
           "\n\nUn autre programme les utilise peut-\u00eatre, ou le dossier est prot\u00e9g\u00e9. Fermez Bramolet, "
           "puis recommencez l\u2019installation.";
}
std::string files_not_removed(const fs::path &folder) {
    return "La d\u00e9sinstallation de Bramolet n\u2019a pas pu supprimer ses fichiers de ce dossier :\n" +
           utf8_of_wide(folder.native()) +
           "\n\nUn autre programme les utilise peut-\u00eatre. Bramolet reste install\u00e9 : fermez Bramolet, puis "
           "recommencez la d\u00e9sinstallation.";
}
const std::string system_account =
    "Bramolet s\u2019installe pour un utilisateur, dans son propre profil : il ne peut pas \u00eatre install\u00e9 "
    "depuis le compte syst\u00e8me (SYSTEM).\n\n"
    "Lancez l\u2019installation dans la session de l\u2019utilisateur, sans droits d\u2019administrateur.";
std::string data_question() {
    return "Supprimer aussi vos donn\u00e9es Bramolet ?\n\n"
           "Vos r\u00e9glages et les donn\u00e9es du site (connexion, cache) sont dans ces dossiers :\n" +
           utf8_of_wide(data_folder().native()) + "\n" + utf8_of_wide(engine_folder().native()) +
           "\n\nGard\u00e9es, elles resserviront si vous r\u00e9installez Bramolet.";
}
const std::string data_removed = "Vos donn\u00e9es Bramolet ont \u00e9t\u00e9 supprim\u00e9es.";
const std::string data_kept = "Vos donn\u00e9es Bramolet ont \u00e9t\u00e9 gard\u00e9es.";

// The statuses that the installer and the uninstaller end with (docs/windows.md).
constexpr DWORD status_open = 10;
constexpr DWORD status_files = 11;
constexpr DWORD status_system = 12;

// The installed program, open: started from its folder, it holds its file
// and its single-instance guard until close() lets it end.
class OpenProgram {
public:
    OpenProgram(const fs::path &program, const fs::path &journal) {
        const std::wstring name = L"bramolet-essai-ouvert-" + std::to_wstring(::GetCurrentProcessId());
        end_.reset(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        const std::size_t before = starts(journal).size();
        // For this start alone: a start that the installer makes ends at once.
        ::SetEnvironmentVariableW(L"BRAMOLET_OUVERT_FIN", name.c_str());
        running_ = start(quoted(program), program.parent_path());
        ::SetEnvironmentVariableW(L"BRAMOLET_OUVERT_FIN", nullptr);
        // It records its start once it holds its guard.
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (end_ && running_.process && std::chrono::steady_clock::now() < until &&
               ::WaitForSingleObject(running_.process.get(), 0) == static_cast<DWORD>(WAIT_TIMEOUT)) {
            if (starts(journal).size() > before) {
                open_ = true;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    ~OpenProgram() { close(); }
    OpenProgram(const OpenProgram &) = delete;
    OpenProgram &operator=(const OpenProgram &) = delete;

    // It runs and holds its guard.
    bool open() const { return open_; }

    // Ends it, as its user closes it, and waits until it has.
    bool close() {
        if (!running_.process) return true;
        if (end_) ::SetEvent(end_.get());
        const bool ended = settle(running_).settled;
        running_ = {};
        return ended;
    }

private:
    win32::Handle end_;
    Running running_;
    bool open_ = false;
};

// The program's file, its loader and its uninstaller dated long ago, and the
// version that the entry shows set apart: whatever a whole install rewrites,
// marked so that a write shows.
::testing::AssertionResult mark_the_install(const fs::path &folder) {
    for (const std::wstring &name : installed_files)
        if (!date_long_ago(folder / name))
            return ::testing::AssertionFailure() << utf8_of_wide(name) << " could not be dated";
    set_value(uninstall_key, L"DisplayVersion", REG_SZ, L"0.0.1");
    return ::testing::AssertionSuccess();
}
// Nothing of the install was written since mark_the_install, and nothing was left beside it.
void expect_the_install_as_marked(const fs::path &folder) {
    EXPECT_EQ(names_in(folder), installed_files);
    for (const std::wstring &name : installed_files) {
        EXPECT_EQ(written_at(folder / name), long_ago) << utf8_of_wide(name) << " was written";
    }
    EXPECT_EQ(text(uninstall_key, L"DisplayVersion"), std::wstring(L"0.0.1"));
}

// What tells the installer that the program runs: the program itself (its
// file, its mutex and its window), or one of these held alone by the test:
// the single-instance mutex or message window (an instance still ending),
// the file (an instance in another session, or an antivirus reading it).
enum class Holder { program, mutex, window, file };

struct RunningCase {
    std::string name;
    Holder holder;
    std::wstring switches;
    bool restarts; // with /R: the program left in place starts again, told of the failure
};

void PrintTo(const RunningCase &c, std::ostream *out) {
    *out << c.name;
}

class InstallateurProgrammeOuvert : public Installateur, public ::testing::WithParamInterface<RunningCase> {};

// An update that finds the program running waits for it (30 s at most),
// then ends with its status, asking nothing, with the old program, its
// uninstaller and the entry's version as they were.
TEST_P(InstallateurProgrammeOuvert, AnUpdateThatFindsTheProgramRunningWaitsThenStopsWithItsStatusAndChangesNothing) {
    const RunningCase &c = GetParam();
    const fs::path folder = default_folder();
    const fs::path program = folder / L"bramolet.exe";
    ASSERT_EQ(run(quoted(open_installer()) + L" /S", temp_.path()).status, 0u);
    ASSERT_TRUE(mark_the_install(folder));

    const auto names = single_instance_win32::guard_names(IDENTIFIANT_ATTENDU);
    std::unique_ptr<OpenProgram> open;
    std::optional<win32::Handle> mutex;
    std::unique_ptr<single_instance_win32::Listener> window;
    win32::Handle file;
    switch (c.holder) {
    case Holder::program:
        open = std::make_unique<OpenProgram>(program, journal_);
        ASSERT_TRUE(open->open());
        break;
    case Holder::mutex: {
        auto taken = single_instance_win32::take_mutex(names.mutex);
        ASSERT_TRUE(taken && *taken);
        mutex = std::move(**taken);
        break;
    }
    case Holder::window: {
        auto started = single_instance_win32::Listener::start(names, [](LaunchMessage) { return false; });
        ASSERT_TRUE(started);
        window = std::move(*started);
        break;
    }
    case Holder::file:
        file = hold(program);
        ASSERT_TRUE(file);
        break;
    }
    const std::size_t starts_before = starts(journal_).size();

    const fs::path from = temp_.path() / L"dossier de d\u00e9part";
    fs::create_directories(from);
    const Interactive update = drive(quoted(installer(2)) + L" " + c.switches, from, escape, false);

    EXPECT_EQ(update.outcome.status, status_open);
    EXPECT_TRUE(update.outcome.settled);
    EXPECT_TRUE(update.boxes.empty()) << update.boxes[0].text;
    EXPECT_TRUE(same_contents(program, open_stand_in()));
    expect_the_install_as_marked(folder);

    const auto found = starts(journal_);
    ASSERT_GE(found.size(), starts_before);
    const std::vector<Start> after(found.begin() + static_cast<std::ptrdiff_t>(starts_before), found.end());
    if (!c.restarts) {
        EXPECT_TRUE(after.empty()) << after[0].build;
        return;
    }
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].build, "ouvert echec=10");
    EXPECT_EQ(after[0].folder, utf8_of_wide(from.native()));
    EXPECT_EQ(after[0].arguments, (std::vector<std::string>{utf8_of_wide(program.native()), "b.pdf"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cas, InstallateurProgrammeOuvert,
    ::testing::Values(RunningCase{"silent_while_the_program_runs", Holder::program, L"/S /UPDATE", false},
                      RunningCase{"passive_restart_while_the_program_runs", Holder::program,
                                  L"/P /UPDATE /R /ARGS \"b.pdf\"", true},
                      RunningCase{"silent_while_its_mutex_is_held", Holder::mutex, L"/S /UPDATE", false},
                      RunningCase{"passive_while_its_window_is_there", Holder::window, L"/P /UPDATE", false},
                      RunningCase{"passive_while_its_file_is_held", Holder::file, L"/P /UPDATE", false}),
    support::NamedBy<&RunningCase::name>{});

struct AskedCase {
    std::string name;
    bool closes; // the user closes the program, then answers "Réessayer"; else "Annuler"
};

void PrintTo(const AskedCase &c, std::ostream *out) {
    *out << c.name;
}

class InstallateurQuestionProgrammeOuvert : public Installateur, public ::testing::WithParamInterface<AskedCase> {};

// A user who installs by hand over the running program is asked to close it
// first: the install goes on once it is closed, and stops with its status,
// nothing changed, when the user cancels.
TEST_P(InstallateurQuestionProgrammeOuvert, AnInteractiveInstallAsksToCloseTheProgramAndGoesOnOnlyOnceItIsClosed) {
    const AskedCase &c = GetParam();
    const fs::path folder = default_folder();
    const fs::path program = folder / L"bramolet.exe";
    ASSERT_EQ(run(quoted(open_installer()) + L" /S", temp_.path()).status, 0u);
    ASSERT_TRUE(mark_the_install(folder));
    OpenProgram open(program, journal_);
    ASSERT_TRUE(open.open());
    // The runtime recorded: an install that goes on then shows no other box.
    ASSERT_TRUE(record_runtime(user, L"131.0.2903.70"));

    int asked = 0;
    const Interactive install = drive(quoted(installer(2)), temp_.path(), [&](const Box &box) {
        if (++asked > 1 || box.text != program_open_install) return escape(box);
        if (!c.closes) return press(IDCANCEL)(box);
        EXPECT_TRUE(open.close());
        return press(IDRETRY)(box);
    });

    ASSERT_EQ(install.boxes.size(), 1u);
    const Box &box = install.boxes[0];
    EXPECT_EQ(box.text, program_open_install);
    EXPECT_EQ(box.title, "Installation de Bramolet");
    EXPECT_TRUE(offers(box, IDRETRY) && offers(box, IDCANCEL) && box.commands.size() == 2);
    EXPECT_TRUE(box.over_the_installer);
    EXPECT_TRUE(install.outcome.settled);
    if (c.closes) {
        EXPECT_EQ(install.outcome.status, 0u);
        EXPECT_TRUE(install.done);
        EXPECT_TRUE(same_contents(program, stand_in(2)));
        EXPECT_EQ(text(uninstall_key, L"DisplayVersion"), wide_of_utf8(VERSION_ATTENDUE));
    } else {
        EXPECT_EQ(install.outcome.status, status_open);
        EXPECT_FALSE(install.done);
        EXPECT_TRUE(same_contents(program, open_stand_in()));
        expect_the_install_as_marked(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Cas, InstallateurQuestionProgrammeOuvert,
                         ::testing::Values(AskedCase{"cancelled", false}, AskedCase{"closed_then_retried", true}),
                         support::NamedBy<&AskedCase::name>{});

struct HeldFileCase {
    std::string name;
    std::wstring switches;
    bool by_hand; // interactive: the user goes through the pages and is told
};

void PrintTo(const HeldFileCase &c, std::ostream *out) {
    *out << c.name;
}

class InstallateurFichierRetenu : public Installateur, public ::testing::WithParamInterface<HeldFileCase> {};

// A file of the install that cannot be replaced although the program does
// not run (its loader held by another program) stops the install with its
// status: no question of the system's, the old files, the uninstaller and
// the entry's version as they were; a user who installs by hand is told.
TEST_P(InstallateurFichierRetenu, AFileThatCannotBeReplacedStopsTheInstallWithItsStatusAndLeavesTheRestAsItWas) {
    const HeldFileCase &c = GetParam();
    const fs::path folder = default_folder();
    ASSERT_EQ(run(quoted(installer(1)) + L" /S", temp_.path()).status, 0u);
    ASSERT_TRUE(mark_the_install(folder));
    const win32::Handle loader = hold(folder / L"WebView2Loader.dll");
    ASSERT_TRUE(loader);

    const Interactive install = drive(quoted(installer(2)) + c.switches, temp_.path(), ok, c.by_hand);

    EXPECT_EQ(install.outcome.status, status_files);
    EXPECT_TRUE(install.outcome.settled);
    if (c.by_hand) {
        ASSERT_EQ(install.boxes.size(), 1u);
        EXPECT_EQ(install.boxes[0].text, files_not_written(folder));
        EXPECT_EQ(install.boxes[0].title, "Installation de Bramolet");
        EXPECT_EQ(install.boxes[0].commands, std::vector<int>{IDOK});
    } else {
        EXPECT_TRUE(install.boxes.empty()) << install.boxes[0].text;
    }
    EXPECT_TRUE(same_contents(folder / L"bramolet.exe", stand_in(1)));
    expect_the_install_as_marked(folder);
    EXPECT_FALSE(fs::exists(journal_)) << "nothing is started without /R";
}

INSTANTIATE_TEST_SUITE_P(Cas, InstallateurFichierRetenu,
                         ::testing::Values(HeldFileCase{"silent_update", L" /S /UPDATE", false},
                                           HeldFileCase{"passive_update", L" /P /UPDATE", false},
                                           HeldFileCase{"by_hand", L"", true}),
                         support::NamedBy<&HeldFileCase::name>{});

struct SystemCase {
    std::string name;
    std::wstring switches;
    bool by_hand;
};

void PrintTo(const SystemCase &c, std::ostream *out) {
    *out << c.name;
}

class InstallateurCompteSysteme : public Installateur, public ::testing::WithParamInterface<SystemCase> {};

// A per-user install started as SYSTEM (a deployment in the device's
// context) would install into SYSTEM's own profile: it is refused with its
// status, and a user who sees it is told why. Wine cannot run a process as
// SYSTEM: this installer takes Everyone's SID for SYSTEM's, so its check
// finds it in every process, as the real one finds SYSTEM's under SYSTEM
// (docs/windows-check.md).
TEST_P(InstallateurCompteSysteme, APerUserInstallStartedAsSystemIsRefusedAndInstallsNothing) {
    const SystemCase &c = GetParam();
    const Interactive install = drive(quoted(system_installer()) + c.switches, temp_.path(), ok, c.by_hand);

    EXPECT_EQ(install.outcome.status, status_system);
    EXPECT_TRUE(install.outcome.settled);
    if (c.by_hand) {
        ASSERT_EQ(install.boxes.size(), 1u);
        EXPECT_EQ(install.boxes[0].text, system_account);
        EXPECT_EQ(install.boxes[0].title, "Installation de Bramolet");
        EXPECT_EQ(install.boxes[0].commands, std::vector<int>{IDOK});
    } else {
        EXPECT_TRUE(install.boxes.empty()) << install.boxes[0].text;
    }
    EXPECT_FALSE(fs::exists(default_folder()));
    EXPECT_FALSE(fs::exists(shortcut()));
    EXPECT_FALSE(has_key(uninstall_key));
    EXPECT_FALSE(has_key(classes + std::wstring(progid)));
    EXPECT_FALSE(fs::exists(journal_)) << "nothing is started";
}

INSTANTIATE_TEST_SUITE_P(Cas, InstallateurCompteSysteme,
                         ::testing::Values(SystemCase{"silent", L" /S", false},
                                           SystemCase{"passive_update", L" /P /UPDATE /R", false},
                                           SystemCase{"by_hand", L"", true}),
                         support::NamedBy<&SystemCase::name>{});

// Everything that an uninstall removes is still there.
void expect_still_installed(const fs::path &folder) {
    EXPECT_TRUE(fs::exists(folder / L"desinstaller.exe"));
    EXPECT_TRUE(fs::exists(shortcut()));
    EXPECT_TRUE(has_key(uninstall_key));
    EXPECT_TRUE(has_key(classes + std::wstring(progid)));
    EXPECT_TRUE(has_value(classes + std::wstring(L".pdf\\OpenWithProgids"), progid));
    EXPECT_EQ(text(L"Software\\RegisteredApplications", L"Bramolet"), L"Software\\Bramolet\\Capabilities");
}

struct UninstallCase {
    std::string name;
    bool by_hand; // from the entry's UninstallString, through its pages; else its QuietUninstallString
};

void PrintTo(const UninstallCase &c, std::ostream *out) {
    *out << c.name;
}

class InstallateurDesinstallationProgrammeOuvert : public Installateur,
                                                   public ::testing::WithParamInterface<UninstallCase> {};

// An uninstall while the program runs removes nothing, and ends with its
// status; a user is asked to close the program first.
TEST_P(InstallateurDesinstallationProgrammeOuvert, AnUninstallWhileTheProgramRunsRemovesNothingAndSaysSo) {
    const UninstallCase &c = GetParam();
    const fs::path folder = default_folder();
    ASSERT_EQ(run(quoted(open_installer()) + L" /S", temp_.path()).status, 0u);
    OpenProgram open(folder / L"bramolet.exe", journal_);
    ASSERT_TRUE(open.open());

    const Interactive uninstall =
        c.by_hand ? drive(registered_uninstall(L"UninstallString"), temp_.path(), press(IDCANCEL))
                  : drive(registered_uninstall(L"QuietUninstallString"), temp_.path(), escape, false);

    EXPECT_EQ(uninstall.outcome.status, status_open);
    EXPECT_TRUE(uninstall.outcome.settled);
    if (c.by_hand) {
        ASSERT_EQ(uninstall.boxes.size(), 1u);
        EXPECT_EQ(uninstall.boxes[0].text, program_open_uninstall);
        EXPECT_TRUE(offers(uninstall.boxes[0], IDRETRY) && offers(uninstall.boxes[0], IDCANCEL) &&
                    uninstall.boxes[0].commands.size() == 2);
    } else {
        EXPECT_TRUE(uninstall.boxes.empty()) << uninstall.boxes[0].text;
    }
    EXPECT_EQ(names_in(folder), installed_files);
    expect_still_installed(folder);
}

INSTANTIATE_TEST_SUITE_P(Cas, InstallateurDesinstallationProgrammeOuvert,
                         ::testing::Values(UninstallCase{"silent", false}, UninstallCase{"by_hand", true}),
                         support::NamedBy<&UninstallCase::name>{});

class InstallateurDesinstallationFichierRetenu : public Installateur,
                                                 public ::testing::WithParamInterface<UninstallCase> {};

// A file that the uninstall cannot remove (the loader, held by another
// program) keeps the entry, the shortcut and the file types, so that the
// uninstall can run again once the file is free; it ends with its status,
// and a user is told.
TEST_P(InstallateurDesinstallationFichierRetenu, AnUninstallThatCannotRemoveAFileKeepsTheEntryAndSaysSo) {
    const UninstallCase &c = GetParam();
    const fs::path folder = default_folder();
    ASSERT_EQ(run(quoted(installer(1)) + L" /S", temp_.path()).status, 0u);
    const win32::Handle loader = hold(folder / L"WebView2Loader.dll");
    ASSERT_TRUE(loader);

    const Interactive uninstall =
        c.by_hand ? drive(registered_uninstall(L"UninstallString"), temp_.path())
                  : drive(registered_uninstall(L"QuietUninstallString"), temp_.path(), escape, false);

    EXPECT_EQ(uninstall.outcome.status, status_files);
    EXPECT_TRUE(uninstall.outcome.settled);
    if (c.by_hand) {
        ASSERT_EQ(uninstall.boxes.size(), 1u);
        EXPECT_EQ(uninstall.boxes[0].text, files_not_removed(folder));
        EXPECT_EQ(uninstall.boxes[0].commands, std::vector<int>{IDOK});
    } else {
        EXPECT_TRUE(uninstall.boxes.empty()) << uninstall.boxes[0].text;
    }
    EXPECT_TRUE(fs::exists(folder / L"WebView2Loader.dll"));
    expect_still_installed(folder);
}

INSTANTIATE_TEST_SUITE_P(Cas, InstallateurDesinstallationFichierRetenu,
                         ::testing::Values(UninstallCase{"silent", false}, UninstallCase{"by_hand", true}),
                         support::NamedBy<&UninstallCase::name>{});

struct DataCase {
    std::string name;
    bool by_hand;
    int answer;       // to the question, by hand
    bool removed;     // the data is gone afterwards
    std::string said; // on the last page
};

void PrintTo(const DataCase &c, std::ostream *out) {
    *out << c.name;
}

class InstallateurDesinstallationDonnees : public Installateur, public ::testing::WithParamInterface<DataCase> {};

// The user's data (the program's folder and the engine's) goes only when the
// user asks for it: a user is asked, naming both folders, and the last page
// says which was done; a silent uninstall keeps it.
TEST_P(InstallateurDesinstallationDonnees, TheUninstallRemovesTheUsersDataOnlyWhenAskedAndSaysWhich) {
    const DataCase &c = GetParam();
    const fs::path folder = default_folder();
    ASSERT_EQ(run(quoted(installer(1)) + L" /S", temp_.path()).status, 0u);
    fs::create_directories(data_folder());
    fs::create_directories(engine_folder() / L"EBWebView");
    std::ofstream(data_folder() / L".window-state.json", std::ios::binary | std::ios::trunc) << "{}";
    std::ofstream(engine_folder() / L"EBWebView" / L"Local State", std::ios::binary | std::ios::trunc) << "{}";
    ASSERT_TRUE(fs::exists(data_folder() / L".window-state.json"));

    const Interactive uninstall =
        c.by_hand ? drive(registered_uninstall(L"UninstallString"), temp_.path(), press(c.answer))
                  : drive(registered_uninstall(L"QuietUninstallString"), temp_.path(), escape, false);

    EXPECT_EQ(uninstall.outcome.status, 0u);
    EXPECT_TRUE(uninstall.outcome.settled);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(has_key(uninstall_key));
    if (c.by_hand) {
        ASSERT_EQ(uninstall.boxes.size(), 1u);
        EXPECT_EQ(uninstall.boxes[0].text, data_question());
        EXPECT_TRUE(offers(uninstall.boxes[0], IDYES) && offers(uninstall.boxes[0], IDNO) &&
                    uninstall.boxes[0].commands.size() == 2);
        EXPECT_TRUE(uninstall.done);
        EXPECT_EQ(uninstall.last_words, c.said);
    } else {
        EXPECT_TRUE(uninstall.boxes.empty()) << uninstall.boxes[0].text;
    }
    EXPECT_EQ(fs::exists(data_folder()), !c.removed);
    EXPECT_EQ(fs::exists(engine_folder()), !c.removed);
    if (!c.removed) {
        EXPECT_EQ(contents(data_folder() / L".window-state.json"), "{}");
        EXPECT_EQ(contents(engine_folder() / L"EBWebView" / L"Local State"), "{}");
    }
}

INSTANTIATE_TEST_SUITE_P(Cas, InstallateurDesinstallationDonnees,
                         ::testing::Values(DataCase{"silent_keeps_it", false, 0, false, ""},
                                           DataCase{"kept_when_the_user_says_no", true, IDNO, false, data_kept},
                                           DataCase{"removed_when_the_user_says_yes", true, IDYES, true, data_removed}),
                         support::NamedBy<&DataCase::name>{});

} // namespace
} // namespace bramolet::platform
