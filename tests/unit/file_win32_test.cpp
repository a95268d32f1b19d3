// What the Windows file seam opens: pipes and mailslots named like documents
// are refused before anything connects to them, and a document deeper than
// MAX_PATH characters (a deep synced folder) is read.

#include "platform/file.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/win32.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;

struct CasTube {
    const char *name;
    const wchar_t *prefix; // before the pipe's own name
};

class Tube : public ::testing::TestWithParam<CasTube> {};

TEST_P(Tube, NamedLikeADocumentItIsRefusedBeforeAnythingConnects) {
    const std::wstring name = L"bramolet-essai-" + std::to_wstring(::GetCurrentProcessId()) + L"-facture.pdf";
    const win32::Handle server =
        win32::own(::CreateNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                      PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(server);
    const std::string path = utf8_of(fs::path(std::wstring(GetParam().prefix) + name));
    EXPECT_FALSE(file_info(path).has_value());
    EXPECT_FALSE(FileReader::open(path).has_value());
    // Nobody came: the server still waits for its first client.
    OVERLAPPED overlapped{};
    const win32::Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    overlapped.hEvent = event.get();
    EXPECT_FALSE(::ConnectNamedPipe(server.get(), &overlapped));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING)) << "something connected to the pipe";
    ::CancelIo(server.get());
}

INSTANTIATE_TEST_SUITE_P(Formes, Tube,
                         ::testing::Values(CasTube{"espace_des_peripheriques", L"\\\\.\\pipe\\"},
                                           CasTube{"chemin_litteral", L"\\\\?\\pipe\\"},
                                           CasTube{"chemin_litteral_majuscules", L"\\\\?\\PIPE\\"},
                                           CasTube{"barres_obliques", L"//?/pipe/"},
                                           CasTube{"racine_globale", L"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\"},
                                           CasTube{"hote_du_reseau", L"\\\\localhost\\pipe\\"},
                                           CasTube{"hote_litteral", L"\\\\?\\UNC\\localhost\\pipe\\"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LongPath, ADocumentDeeperThanMaxPathIsRead) {
    TempDir temp;
    // Made through the long form, which every system takes.
    std::wstring deep = L"\\\\?\\" + fs::absolute(temp.path()).native();
    while (deep.size() < MAX_PATH + 40) {
        deep += L"\\dossier-synchronise-avec-un-nom-assez-long";
        ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const std::wstring file = deep + L"\\facture.pdf";
    {
        const win32::Handle written = win32::own(
            ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(written);
        DWORD count = 0;
        ASSERT_TRUE(::WriteFile(written.get(), "%PDF", 4, &count, nullptr));
    }
    // As the file manager hands it over: without the long form.
    const std::string path = utf8_of(fs::path(file.substr(4)));
    ASSERT_GE(path.size(), std::size_t{MAX_PATH});
    const auto info = file_info(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->regular);
    auto reader = FileReader::open(path);
    ASSERT_TRUE(reader.has_value());
    char buffer[8] = {};
    EXPECT_EQ(reader->read(buffer, sizeof buffer), std::optional<std::size_t>(4));
    EXPECT_EQ(std::string(buffer, 4), "%PDF");
}

} // namespace
} // namespace bramolet::platform
