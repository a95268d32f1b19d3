// The second-launch message that every platform's single-instance guard
// sends and reads.

#include "platform/single_instance.hpp"
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bramolet::platform {
namespace {

using namespace std::string_literals;
using Args = std::vector<std::string>;

// Checks the byte format that carries a second launch to the running program, both ways, together
// with the UTF-8 check. A message is a decimal count, then the working directory and the
// arguments, each closed by a zero byte; the count includes the directory, so two arguments give
// 3. A stream reader uses launch_message_extent to find where a message ends, and
// decode_launch_message then takes exactly one whole message. Expected bytes are written with the
// s suffix, because a plain literal would stop at its first zero.
TEST(LaunchMessageCodec, CountsItsFieldsThenEndsEachWithAZero) {
    EXPECT_EQ(encode_launch_message("/home/marie", {"/usr/bin/bramolet", "a.pdf"}),
              "3\0/home/marie\0/usr/bin/bramolet\0a.pdf\0"s);
}

// A reader on a stream learns where a message ends from its bytes alone.
TEST(LaunchMessageCodec, AStreamReaderKnowsWhenTheMessageIsWhole) {
    // The empty argument puts two zero bytes side by side, so a reader that took a double zero for
    // the end would stop too early here.
    const std::string whole = encode_launch_message("/d", {"/opt/bramolet", "", "a|b.pdf"});
    // An extent of 0 means "valid so far, read more"; it is distinct from nullopt, which no
    // further bytes can mend.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(launch_message_extent(whole.substr(0, n)), std::optional<std::size_t>(0)) << n;
    EXPECT_EQ(launch_message_extent(whole), whole.size());
    // Bytes of a following message are left out of the extent, so the reader can cut the first one
    // off.
    EXPECT_EQ(launch_message_extent(whole + encode_launch_message("/e", {"p"})), whole.size());
    // Refused at once rather than waited on: a count that is not a plain number, starts with 0, or
    // is below 2 (directory and program). The thirty nines show that an endless count is refused
    // even before its zero byte arrives.
    for (const std::string &garbage :
         {"x"s, "0"s, "02\0"s, "1\0"s, "-2\0"s, "/d|/opt/bramolet\0"s, std::string(30, '9')})
        EXPECT_EQ(launch_message_extent(garbage), std::nullopt) << garbage;
}

struct RoundTrip {
    const char *name;
    std::string cwd;
    Args args;
};

TEST(LaunchMessageCodec, EveryPathArrivesAsItWasSent) {
    const RoundTrip cases[] = {
        {"spaces", "/home/marie/Mes documents", {"/opt/bramolet", "Relevé de compte.pdf", "a b"}},
        {"non-ASCII", "/home/zoë/資料", {"/opt/bramolet", "été.docx", "文件.xlsx", "emoji-😀.png"}},
        {"empty arguments kept in place", "/d", {"/opt/bramolet", "", "a.pdf", ""}},
        {"options travel too", "/d", {"/opt/bramolet", "--debug", "-"}},
        // A bar is an ordinary character of a file name: a path hidden
        // behind one stays part of the name.
        {"bars", "/d|/e", {"/opt/bramolet", "a|b.pdf", "/tmp/x|/home/marie/.ssh/id.txt", "|", "||"}},
        {"names that are not UTF-8", "/home/\xe9t\xe9", {"/opt/bramolet", "ok.pdf", "bad\xff.pdf"}},
        {"the program alone", "", {"/opt/bramolet"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_launch_message(encode_launch_message(c.cwd, c.args));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->cwd, c.cwd);
        EXPECT_EQ(decoded->args, c.args);
    }
}

// Written out as it is, an inner zero would split one field into two. The directory becomes empty
// but keeps its place, so the program is not mistaken for it, while the faulty argument is dropped
// whole and c.pdf moves up.
TEST(LaunchMessageCodec, AFieldHoldingAZeroCannotTravel) {
    const auto decoded =
        decode_launch_message(encode_launch_message("/d\0x"s, {"/opt/bramolet", "a\0b.pdf"s, "c.pdf"}));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->cwd, "");
    EXPECT_EQ(decoded->args, (Args{"/opt/bramolet", "c.pdf"}));
}

TEST(LaunchMessageCodec, DropsWhatIsNotAWholeMessage) {
    // Built to land exactly on the limit: 2 bytes of count, max - 5 letters, then 3 bytes for the
    // closing zero, "b" and its zero. The limit itself is still accepted.
    std::string at_limit = "2\0"s + std::string(max_launch_message_size - 5, 'a');
    at_limit += "\0b\0"s;
    ASSERT_EQ(at_limit.size(), max_launch_message_size);
    ASSERT_TRUE(decode_launch_message(at_limit).has_value());
    const std::string oversize = "a" + at_limit;

    // Decoding is stricter than measuring: three fields under a count of 2 are refused here,
    // although launch_message_extent accepts a whole message with more bytes behind it.
    const std::pair<const char *, std::string> rejected[] = {
        {"nothing", ""},
        {"a lone zero", "\0"s},
        {"a directory and no program", "1\0/home/marie\0"s},
        {"cut short", "3\0/d\0/opt/bramolet\0a.pdf"s},
        {"fewer fields than counted", "3\0/d\0/opt/bramolet\0"s},
        {"more after the message", "2\0/d\0/opt/bramolet\0a.pdf\0"s},
        {"a count with a leading zero", "02\0/d\0/opt/bramolet\0"s},
        {"no count", "/d\0/opt/bramolet\0"s},
        {"the bar-separated form", "/d|/opt/bramolet|a.pdf\0"s},
        {"one byte over 1 MiB", oversize},
    };
    for (const auto &[name, bytes] : rejected) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(decode_launch_message(bytes).has_value());
    }
}

TEST(LaunchMessageCodec, Utf8Validation) {
    // The refused overlong forms sit just under each length's lowest value: E0 9F BF would give
    // U+07FF, which fits in two bytes, and F0 8F BF BF would give U+FFFF, which fits in three.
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
