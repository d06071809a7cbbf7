/*
 * Checks how bytes of unknown encoding become UTF-8, and when they are refused. decode_bytes
 * always hands back a string and marks malformed input with U+FFFD, while decode_text gives no
 * value for the same input. guess_legacy_encoding looks at a group of values together and names
 * one encoding or none, and decode_legacy then applies a named encoding to a single value. Most
 * legacy input is made at run time by iconv_to, so the tests need a shell and the iconv program.
 */
#include "core/text/text_encoding.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using text_encoding::LegacyEncoding;

// `utf8` converted by iconv to `charset`.
std::string iconv_to(const std::string& charset, const std::string& utf8) {
    // The text goes through a file, not the command line, so its bytes need no shell quoting. The
    // charset is pasted in unquoted and has to be a plain name such as GBK.
    test::TempDir tmp;
    const auto in = tmp.path() / "in.txt";
    {
        // Binary mode keeps the bytes as given, and closing the file flushes them before iconv
        // opens it by name.
        FILE* f = std::fopen(in.c_str(), "wb");
        std::fwrite(utf8.data(), 1, utf8.size(), f);
        std::fclose(f);
    }
    const std::string command = "iconv -f UTF-8 -t " + charset + " '" + in.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    // The loop ends when fread returns 0. Appending by count, not as a C string, keeps NUL bytes
    // in the converted text.
    char buf[4096];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // pclose waits for the command and returns its status, so text that the charset cannot hold
    // shows up here. It is an EXPECT because a fatal ASSERT does not compile in a function that
    // returns a value.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

TEST(DecodeBytes, ByteOrderMarks) {
    // UTF-16 rows pass an explicit length, since a plain literal would end at its first NUL. In
    // the big-endian row D8 3D DE 00 is a surrogate pair: (0x3D << 10) + 0x200 + 0x10000 is
    // U+1F600, or F0 9F 98 80. Literals are split before letters such as "caf" because a hex
    // escape would swallow them as further digits.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF", ""},
        {"\xFF\xFE", ""},
        {"\xFE\xFF", ""},
        {"\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // no second mark is looked for
        {"\xEF\xBB\xBF" "a\xFFz", "a\xEF\xBF\xBDz"},
        {std::string("\xFF\xFE" "A\0\xE9\0", 6), "A\xC3\xA9"},
        {std::string("\xFE\xFF\0A\xD8\x3D\xDE\x00", 8), "A\xF0\x9F\x98\x80"},
        {std::string("\xFF\xFE\x00\xD8" "A\0", 6), "\xEF\xBF\xBD" "A"},  // lone surrogate
        {std::string("\xFF\xFE" "A\0B", 5), "A\xEF\xBF\xBD"},          // odd trailing byte
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text_encoding::decode_bytes(in), out);
}

TEST(DecodeBytes, ValidUtf8IsHandedBackWithoutACopy) {
    // The text must be too long for a string's internal buffer: a short string is stored inside
    // the object, so its address changes on a move even when nothing else is copied.
    std::string text = "plain ASCII and \xE2\x82\xAC, long enough to live on the heap";
    const char* before = text.data();
    const std::string out = text_encoding::decode_bytes(std::move(text));
    // Both sides are character pointers, which EXPECT_EQ compares by address and not by content.
    // Equal addresses mean that the original heap buffer came back.
    EXPECT_EQ(out.data(), before);
}

// Each sentence makes a round trip: iconv turns it into legacy bytes and decode_bytes has to
// restore it without being told the charset. One is double-byte text, the other has single high
// bytes between ASCII letters.
TEST(DecodeBytes, LegacyBytesGoThroughTheDetector) {
    const std::string japanese =
        "\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\xAD\x8C\xE8\xA9\x9E"
        "\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE6\x98\xA5\xE3\x81\x8C\xE6\x9D\xA5\xE3\x81\x9F\xE3\x80\x82";
    EXPECT_EQ(text_encoding::decode_bytes(iconv_to("SHIFT_JIS", japanese)), japanese);
    const std::string german = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, sch\xC3\xB6n und gr\xC3\xBCn.";
    EXPECT_EQ(text_encoding::decode_bytes(iconv_to("LATIN1", german)), german);
}

// Text in any encoding decode_bytes reads comes back as it would; bytes that are
// no text (a NUL, other control characters, a malformed sequence of the encoding
// they declare) give none.
TEST(DecodeText, TakesTextAndRefusesWhatIsNone) {
    const std::string japanese =
        "\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\xAD\x8C\xE8\xA9\x9E"
        "\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE6\x98\xA5\xE3\x81\x8C\xE6\x9D\xA5\xE3\x81\x9F\xE3\x80\x82";
    struct Case {
        // The name is what a failure prints, as the bytes themselves may be unreadable.
        std::string name, bytes;
        std::optional<std::string> text;
    };
    // The malformed rows repeat inputs that decode_bytes repairs with U+FFFD; here they give
    // nullopt. Empty input is text and gives an empty string, not nullopt. Tab, CR, LF, form feed
    // and vertical tab pass, whereas ESC and NUL do not. The JPEG begins FF D8, which is not the
    // FF FE mark, and it contains NULs.
    const Case cases[] = {
        {"lines", "[00:01.00]one\r\n\t[00:02.00]two\f\v\n", "[00:01.00]one\r\n\t[00:02.00]two\f\v\n"},
        {"marked UTF-8", "\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},
        {"UTF-16", std::string("\xFF\xFE" "A\0\xE9\0", 6), "A\xC3\xA9"},
        {"Shift_JIS", iconv_to("SHIFT_JIS", japanese), japanese},
        {"an empty file", "", ""},
        {"a NUL", std::string("words\0more", 10), std::nullopt},
        {"an escape", "\x1B[31mred", std::nullopt},
        {"marked UTF-8, malformed", "\xEF\xBB\xBF" "a\xFFz", std::nullopt},
        {"UTF-16 with a lone surrogate", std::string("\xFF\xFE\x00\xD8" "A\0", 6), std::nullopt},
        {"UTF-16 with an odd byte", std::string("\xFF\xFE" "A\0B", 5), std::nullopt},
        {"a JPEG's first bytes", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01", 16), std::nullopt},
        {"an ID3 tag", std::string("ID3\x04\x00\x00\x00\x00\x00\x23TIT2\x00\x00\x00\x05\x00\x00\x03Song", 25),
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(text_encoding::decode_text(c.bytes), c.text) << c.name;
}

TEST(GuessLegacyEncoding, GateAndCandidates) {
    const auto guess = [](std::vector<std::string> values) { return text_encoding::guess_legacy_encoding(values); };
    EXPECT_EQ(guess({}), std::nullopt);
    EXPECT_EQ(guess({"Plain ASCII", "Title"}), std::nullopt);
    // F6 72 also has the shape of a GBK pair, so the letters on both sides are what decide for
    // Latin-1.
    EXPECT_EQ(guess({"Bj\xF6rk"}), std::nullopt);             // letter, F6, letter: Latin-1
    EXPECT_EQ(guess({"\xB0\xA1 x"}), std::nullopt);           // one high pair, no 0x80..0x9F byte
    // The Latin-1 test wins over everything else in any value.
    EXPECT_EQ(guess({iconv_to("GBK", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xAD\x8C"), "Bj\xF6rk"}), std::nullopt);
}

TEST(GuessLegacyEncoding, RealLegacyTags) {
    // The text values of one file each, as old taggers wrote them. Several
    // encodings decode each set cleanly, so the detector decides.
    const auto values = [](const char* charset, std::vector<std::string> utf8) {
        // The list was taken by value, so each entry can be overwritten with its converted bytes.
        for (auto& v : utf8) v = iconv_to(charset, v);
        return utf8;
    };
    const auto chinese = values("GBK", {"\u4e2d\u6587\u6b4c\u66f2\u96c6", "\u5468\u6770\u4f26",
                                        "\u6211\u4eec\u7684\u7231\u60c5\u6545\u4e8b"});
    const auto taiwanese = values("BIG5", {"\u5468\u6770\u502b", "\u4e03\u91cc\u9999 \u6674\u5929",
                                           "\u7a3b\u9999 \u544a\u767d\u6c23\u7403"});
    const auto korean = values("EUC-KR", {"\uc0ac\ub791\uc758 \ub178\ub798", "\uc544\uc774\uc720",
                                          "\ub108\uc758 \uc758\ubbf8 \uc88b\uc740 \ub0a0"});
    const auto japanese = values("SHIFT_JIS", {"\u3055\u304f\u3089\u306e\u6b4c",
                                               "\u5b87\u591a\u7530\u30d2\u30ab\u30eb"});
    EXPECT_EQ(text_encoding::guess_legacy_encoding(chinese), LegacyEncoding::Gbk);
    EXPECT_EQ(text_encoding::guess_legacy_encoding(taiwanese), LegacyEncoding::Big5);
    EXPECT_EQ(text_encoding::guess_legacy_encoding(korean), LegacyEncoding::EucKr);
    EXPECT_EQ(text_encoding::guess_legacy_encoding(japanese), LegacyEncoding::ShiftJis);
    // Decodes one value of the group with the encoding named outright, so that a wrong table is
    // told apart from a wrong guess.
    EXPECT_EQ(text_encoding::decode_legacy(japanese[1], LegacyEncoding::ShiftJis),
              "\u5b87\u591a\u7530\u30d2\u30ab\u30eb");
    EXPECT_EQ(text_encoding::decode_legacy(chinese[1], LegacyEncoding::Gbk), "\u5468\u6770\u4f26");
}

TEST(GuessLegacyEncoding, OnlyOneCleanDecodingNeedsNoDetector) {
    // "亐亐" (GBK 81 80 81 80): Big5 and EUC-KR refuse the bytes, Shift_JIS reads
    // them as a division sign, which is no CJK character.
    const std::vector<std::string> values = {"\x81\x80\x81\x80"};
    EXPECT_EQ(text_encoding::guess_legacy_encoding(values), LegacyEncoding::Gbk);
}

}  // namespace
}  // namespace larkspin
