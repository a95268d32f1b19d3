// The second-launch message that every platform's single-instance guard
// sends and reads.

#include "platform/single_instance.hpp"
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bramolet::platform {
namespace {

using namespace std::string_literals;
using Args = std::vector<std::string>;

TEST(LaunchMessageCodec, EncodesDirectoryThenArgumentsSeparatedByBarsWithAFinalZero) {
    EXPECT_EQ(encode_launch_message("/home/marie", {"/usr/bin/bramolet", "a.pdf"}),
              "/home/marie|/usr/bin/bramolet|a.pdf\0"s);
    EXPECT_EQ(encode_launch_message("", {}), "|\0"s);
}

struct RoundTrip {
    const char *name;
    std::string cwd;
    Args args;
    Args expected; // what the receiver gets
};

TEST(LaunchMessageCodec, RoundTrips) {
    const RoundTrip cases[] = {
        {"spaces", "/home/marie/Mes documents", {"/opt/bramolet", "Relevé de compte.pdf", "a b"}, {}},
        {"non-ASCII", "/home/zoë/資料", {"/opt/bramolet", "été.docx", "文件.xlsx", "emoji-😀.png"}, {}},
        {"empty arguments kept in place", "/d", {"/opt/bramolet", "", "a.pdf", ""}, {}},
        {"options travel too", "/d", {"/opt/bramolet", "--debug", "-"}, {}},
        {"a bar inside an argument splits it", "/d", {"/opt/bramolet", "a|b.pdf"}, {"/opt/bramolet", "a", "b.pdf"}},
        {"no arguments at all reads as one empty one", "/d", {}, {""}},
        {"an argument that is not UTF-8 is left out",
         "/d",
         {"/opt/bramolet", "ok.pdf", "bad\xff.pdf"},
         {"/opt/bramolet", "ok.pdf"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_launch_message(encode_launch_message(c.cwd, c.args));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->cwd, c.cwd);
        EXPECT_EQ(decoded->args, c.expected.empty() ? c.args : c.expected);
    }
}

TEST(LaunchMessageCodec, SendsAnEmptyDirectoryWhenItIsNotUtf8) {
    const auto decoded = decode_launch_message(encode_launch_message("/home/\xe9t\xe9", {"/opt/bramolet", "a.pdf"}));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->cwd, "");
    EXPECT_EQ(decoded->args, (Args{"/opt/bramolet", "a.pdf"}));
}

TEST(LaunchMessageCodec, DropsWhatIsNotAWholeMessage) {
    std::string at_limit(max_launch_message_size - 3, 'a');
    at_limit += "|b";
    at_limit += '\0';
    ASSERT_EQ(at_limit.size(), max_launch_message_size);
    ASSERT_TRUE(decode_launch_message(at_limit).has_value());
    const std::string oversize = "a" + at_limit;

    const std::pair<const char *, std::string> rejected[] = {
        {"nothing", ""},
        {"a lone zero", std::string("\0", 1)},
        {"no bar", std::string("/home/marie\0", 12)},
        {"no final zero (cut short)", "/d|/opt/bramolet|a.pdf"},
        {"a zero inside", std::string("/d|a\0b\0", 7)},
        {"invalid UTF-8 byte", std::string("/d|\xff\0", 5)},
        {"overlong encoding of '/'", std::string("\xc0\xaf|a\0", 5)},
        {"UTF-16 surrogate", std::string("/d|\xed\xa0\x80\0", 7)},
        {"truncated sequence", std::string("/d|\xc3\0", 5)},
        {"above U+10FFFF", std::string("/d|\xf4\x90\x80\x80\0", 8)},
        {"one byte over 1 MiB", oversize},
    };
    for (const auto &[name, bytes] : rejected) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(decode_launch_message(bytes).has_value());
    }
}

TEST(LaunchMessageCodec, Utf8Validation) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"é", true},
        {"\xe2\x82\xac", true},      // €
        {"\xf0\x9f\x98\x80", true},  // 😀
        {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
        {"\xef\xbf\xbf", true},      // U+FFFF
        {"\x80", false},             // lone continuation
        {"\xc3", false},             // cut short
        {"\xc1\xbf", false},         // overlong two-byte
        {"\xe0\x9f\xbf", false},     // overlong three-byte
        {"\xf0\x8f\xbf\xbf", false}, // overlong four-byte
        {"\xed\xbf\xbf", false},     // surrogate
        {"\xf5\x80\x80\x80", false}, // beyond Unicode
        {"\xe2\x28\xa1", false},     // bad continuation
    };
    for (const auto &[text, valid] : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(is_valid_utf8(text), valid);
    }
}

} // namespace
} // namespace bramolet::platform
