// The Windows opener hands addresses and files to the shell's default
// action. The test registers its own default application (enregistreur.exe,
// which writes down what it receives) for https addresses and for PDF files,
// under HKLM\Software\Classes of the test's wine prefix (wine reads no
// class registered under HKCU, where Windows looks first and where the
// installer registers the program's own types: that case is on
// docs/windows-check.md), and reads what reached it.

#include "platform/opener.hpp"
#include "platform/process.hpp"
#include "platform/win32/win32.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One class name per test process: runs side by side never share it.
std::wstring pdf_class() {
    return L"Bramolet.EssaiPdf." + std::to_wstring(::GetCurrentProcessId());
}

bool set_default(const std::wstring &key, const std::wstring &value) {
    return ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), nullptr, REG_SZ, value.c_str(),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The value a key's default had, to put it back.
std::optional<std::wstring> default_of(const std::wstring &key) {
    wchar_t value[2048] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                       value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

std::vector<std::string> lines_of(const fs::path &journal) {
    std::ifstream file(journal, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

class SystemOpener : public ::testing::Test {
protected:
    static constexpr const wchar_t *https_command = L"https\\shell\\open\\command";

    void SetUp() override {
        journal_ = folder_.path() / L"ouverts.txt";
        const auto recorder = this_program_file().parent_path() / L"enregistreur.exe";
        const std::wstring command = L"\"" + recorder.native() + L"\" \"" + journal_.native() + L"\" \"%1\"";
        https_before_ = default_of(https_command);
        pdf_before_ = default_of(L".pdf");
        ASSERT_TRUE(set_default(https_command, command));
        ASSERT_TRUE(set_default(L".pdf", pdf_class()));
        ASSERT_TRUE(set_default(pdf_class() + L"\\shell\\open\\command", command));
    }
    void TearDown() override {
        if (https_before_) (void)set_default(https_command, *https_before_);
        if (pdf_before_)
            (void)set_default(L".pdf", *pdf_before_);
        else
            ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.pdf");
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + pdf_class()).c_str());
    }

    // The journal once it holds `count` lines, or what it held when the time ran out.
    std::vector<std::string> opened(std::size_t count) const {
        const auto end = std::chrono::steady_clock::now() + 30s;
        std::vector<std::string> lines = lines_of(journal_);
        while (lines.size() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            lines = lines_of(journal_);
        }
        return lines;
    }

    TempDir folder_;
    fs::path journal_;
    std::optional<std::wstring> https_before_, pdf_before_;
};

TEST_F(SystemOpener, HandsAddressesAndFilesToTheirDefaultApplicationUnchanged) {
    auto opener = make_system_opener();
    const auto pdf = folder_.path() / L"Relev\u00e9 de compte 2026.pdf";
    std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n";
    const std::string address = "https://exemple.fr/aide?page=2&x=%C3%A9#haut";

    opener->open(address);
    ASSERT_EQ(opened(1), (std::vector<std::string>{address}));
    opener->open(win32::utf8_of_wide(pdf.native()));
    EXPECT_EQ(opened(2), (std::vector<std::string>{address, win32::utf8_of_wide(pdf.native())}));
}

TEST_F(SystemOpener, ARelativeFileIsTheCurrentFoldersAndUpperCaseExtensionsCount) {
    auto opener = make_system_opener();
    const auto pdf = folder_.path() / L"FACTURE.PDF";
    std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n";
    const auto before = fs::current_path();
    fs::current_path(folder_.path());
    opener->open("FACTURE.PDF");
    const auto lines = opened(1);
    fs::current_path(before);
    EXPECT_EQ(lines, (std::vector<std::string>{win32::utf8_of_wide(pdf.native())}));
}

} // namespace
} // namespace bramolet::platform
