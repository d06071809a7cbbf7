/*
 * Decodes feed documents from raw bytes into UTF-8 text and compares the whole result, declaration
 * included, with text known from elsewhere. The encoded bytes come from iconv, python3 or literals
 * here, and two tests also take node's TextDecoder as the judge. Every document goes through
 * decode, where an empty optional stands for a refusal. Tests that run a tool first have it write
 * files into a TempDir, then read those files back, so the tool has to succeed before anything is
 * compared.
 */
#include "core/podcast/feed/feed_text.hpp"

#include <cstdio>
#include <map>

#include <gtest/gtest.h>
#include "support/json_value.hpp"

#include "core/podcast/feed/web_encoding.hpp"
#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::feed {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each char becomes an unsigned byte modulo 256, so '\xE9' arrives as 0xE9 even where char is
// signed. No terminating zero is added.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The fixed return type lets EXPECT_EQ compare a refusal with std::nullopt and a decoded text with
// a string in one expression.
std::optional<std::string> decode(const Bytes& bytes) { return decode_feed_text(bytes); }

// Cyrillic and Japanese side by side fit neither CP1251 nor Shift_JIS, so this title goes only
// into documents written as UTF-8 or UTF-16.
const std::string kTitle = "Подкаст «Ёлка» – エピソード";

// Feeds written in other encodings by iconv and python3, each with what it must
// decode to (none: refused).
struct FeedCase {
    // Also the file that is read back after the command has run, so it must equal the name in the
    // command's redirect.
    const char* name;
    // Sees the sample texts as the shell variables that the loop below sets in front of it.
    const char* command;  // run in the test folder; writes <name>
    std::optional<std::string> text;
};

TEST(FeedText, FeedsFromOtherToolsDecode) {
    // Used again in two refused cases. In undeclared.xml a <t> stands before this declaration, so
    // it no longer opens the document and its label does not count.
    const std::string cyrillic = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><title>Подкаст Ёлка</title>";
    const std::string japanese = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><title>ポッドキャスト</title>";
    // Covers what a declaration may look like: white space in front, single quotes, spaces around
    // the equals sign and an upper-case label. The white space must come back in the decoded text
    // too.
    const std::string koi = "\n\t <?xml version='1.0' encoding = 'KOI8-R' ?><t>Ёлка</t>";
    const std::string utf8 = "<?xml version=\"1.0\"?><title>" + kTitle + "</title>";
    // The label is false, since the bytes are UTF-8 behind a byte-order mark. The mark has to win
    // over the label, and it does not appear in the decoded text.
    const std::string lying_bom = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><t>" + kTitle + "</t>";
    // In latin1.xml the label ISO-8859-1 means windows-1252: byte 0x80 becomes the euro sign and
    // 0xE9 becomes é, while 0x81, which has no character there, becomes U+0081, written C2 81 in
    // UTF-8. Python's utf-16 codec writes a byte-order mark itself, so that command adds none.
    const FeedCase cases[] = {
        {"cp1251.xml", "printf '%s' \"$CYRILLIC\" | iconv -f UTF-8 -t CP1251 > cp1251.xml", cyrillic},
        {"sjis.xml", "printf '%s' \"$JAPANESE\" | iconv -f UTF-8 -t SHIFT_JIS > sjis.xml", japanese},
        {"koi8.xml", "printf '%s' \"$KOI\" | iconv -f UTF-8 -t KOI8-R > koi8.xml", koi},
        {"latin1.xml",
         "python3 -c \"import sys; sys.stdout.buffer.write(b'<?xml version=\\\"1.0\\\" encoding=\\\"ISO-8859-1\\\"?>"
         "<t>\\x80 caf\\xe9 \\x81</t>')\" > latin1.xml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>€ café \xC2\x81</t>"},
        {"utf8.xml", "printf '%s' \"$UTF8\" > utf8.xml", utf8},
        {"utf8-bom.xml", "printf '\\357\\273\\277%s' \"$LYING\" > utf8-bom.xml", lying_bom},
        {"utf16le.xml", "printf '%s' \"$UTF8\" | iconv -f UTF-8 -t UTF-16LE | { printf '\\377\\376'; cat; } > utf16le.xml",
         utf8},
        {"utf16be.xml", "printf '%s' \"$UTF8\" | iconv -f UTF-8 -t UTF-16BE | { printf '\\376\\377'; cat; } > utf16be.xml",
         utf8},
        {"python-utf16.xml", "python3 -c \"import sys; sys.stdout.buffer.write(sys.argv[1].encode('utf-16'))\" "
                             "\"$UTF8\" > python-utf16.xml",
         utf8},
        // A feed in windows-1251 that declares nothing is read as UTF-8, and refused.
        {"undeclared.xml", "printf '<t>%s</t>' \"$CYRILLIC\" | iconv -f UTF-8 -t CP1251 > undeclared.xml",
         std::nullopt},
        // An unknown label means UTF-8.
        {"unknown-ok.xml", "printf '<?xml encoding=\"x-klingon\"?>%s' \"$UTF8\" > unknown-ok.xml",
         "<?xml encoding=\"x-klingon\"?>" + utf8},
        {"unknown-bad.xml",
         "printf '<?xml encoding=\"x-klingon\"?>%s' \"$CYRILLIC\" | iconv -f UTF-8 -t CP1251 > unknown-bad.xml",
         std::nullopt},
        // A Shift_JIS lead byte with no trail byte at the end.
        {"sjis-cut.xml", "printf '%s' \"$JAPANESE\" | iconv -f UTF-8 -t SHIFT_JIS > sjis-cut.xml && printf '\\203' >> "
                         "sjis-cut.xml",
         std::nullopt},
        // UTF-16 with a lone high surrogate, and with an odd byte at the end.
        {"utf16-lone.xml", "printf '\\377\\376<\\000\\000\\330>\\000' > utf16-lone.xml", std::nullopt},
        {"utf16-odd.xml", "printf '\\377\\376<\\000>' > utf16-odd.xml", std::nullopt},
    };
    // One folder serves all cases, which works because every case writes a file of a different
    // name.
    test::TempDir dir;
    for (const FeedCase& c : cases) {
        // The cd comes first because the commands redirect to bare file names. Single quotes keep
        // the shell from touching the double quotes inside the texts; KOI contains single quotes
        // itself and therefore sits in double quotes. A new sample text has to respect the quoting
        // of its variable.
        const std::string script = "cd '" + dir.path().string() + "' && CYRILLIC='" + cyrillic + "' JAPANESE='" +
                                   japanese + "' KOI=\"" + koi + "\" UTF8='" + utf8 + "' LYING='" + lying_bom +
                                   "' && export CYRILLIC JAPANESE KOI UTF8 LYING && " + c.command;
        ASSERT_TRUE(test::run_tool({"sh", "-c", script})) << c.name;
        const Bytes bytes = test::read_file(dir.path() / c.name);
        // Tells a tool that wrote nothing apart from a decoder that answers wrongly, since an
        // empty document decodes to an empty text and is not refused.
        ASSERT_FALSE(bytes.empty()) << c.name;
        EXPECT_EQ(decode(bytes), c.text) << c.name;
    }
}

// The 0xE9 at the end of most documents shows which way was taken. If the label is honoured the
// byte becomes é; if it is ignored the document is read as UTF-8, where a lone 0xE9 is malformed,
// and the result is a refusal.
TEST(FeedText, DeclarationReading) {
    struct Case {
        std::string document;
        std::optional<std::string> text;
    };
    const std::string e_acute = "\xE9";  // é in windows-1252, malformed as UTF-8
    // The white space case shows that the whole document is decoded, not just what follows the
    // declaration: the bytes C2 A0 read as windows-1252 are Â and a no-break space, hence C3 82 C2
    // A0. In x-user-defined byte 0x80 maps to U+F780, which is EF 9E 80. The label csiso2022kr is
    // refused although its document is plain ASCII, and a lone byte-order mark gives an empty
    // text, but two of its three bytes are malformed.
    const Case cases[] = {
        {"<?xml encoding=\"latin1\"?>" + e_acute, "<?xml encoding=\"latin1\"?>é"},
        {"<?xml encoding=\" Latin1 \"?>" + e_acute, "<?xml encoding=\" Latin1 \"?>é"},
        {"<?xml encoding='latin1\"?>" + e_acute, std::nullopt},     // unterminated
        {"<?xml encoding=latin1?>" + e_acute, std::nullopt},        // no quote
        {"<?xml version=\"1.0\"?>" + e_acute, std::nullopt},        // no label
        {"<?xml ?><x encoding=\"latin1\"/>" + e_acute, std::nullopt},  // after the declaration
        {"<!-- --><?xml encoding=\"latin1\"?>" + e_acute, std::nullopt},
        {"<?xml encoding=\"latin1\"" + e_acute, std::nullopt},    // no "?>"
        // Unicode white space before the declaration is skipped too.
        {"\xC2\xA0<?xml encoding=\"latin1\"?>" + e_acute, "\xC3\x82\xC2\xA0<?xml encoding=\"latin1\"?>é"},
        {std::string(250, ' ') + "<?xml encoding=\"latin1\"?>" + e_acute, std::nullopt},  // beyond 256 bytes
        {"<?xml encoding=\"x-user-defined\"?>\x80", "<?xml encoding=\"x-user-defined\"?>\xEF\x9E\x80"},
        {"<?xml encoding=\"csiso2022kr\"?>", std::nullopt},
        // A single-byte document that claims UTF-16 is read as UTF-8, not as
        // characters made of byte pairs.
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>ok</t>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>ok</t>"},
        {"<?xml encoding='unicodeFFFE'?>\xE9", std::nullopt},
        {"", ""},
        {"\xEF\xBB\xBF", ""},
        {"\xFF\xFE", ""},
        {"\xEF\xBB", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(bytes_of(c.document)), c.text) << c.document;
}

TEST(FeedText, SizeLimits) {
    constexpr std::size_t kMiB = 1024 * 1024;
    // Exactly 32 MiB of input is still accepted and one byte more is refused, so the limit is
    // inclusive. ASCII does not grow when decoded, which keeps the limit on the decoded size out
    // of this half.
    Bytes ascii(32 * kMiB, 'a');
    EXPECT_TRUE(decode(ascii).has_value());
    ascii.push_back('a');
    EXPECT_FALSE(decode(ascii).has_value());

    // Each 0x80 becomes the three bytes of "€": 21 MiB decode to 63 MiB, 22 MiB
    // would be 66 MiB of text.
    const std::string declaration = "<?xml encoding=\"cp1252\"?>";
    for (const auto& [mib, fits] : {std::pair{21u, true}, std::pair{22u, false}}) {
        Bytes euros = bytes_of(declaration);
        // The resize counts the declaration in the total, so the input is exactly 21 or 22 MiB.
        // Both are below the 32 MiB input limit, so the refusal at 22 can only come from the size
        // of the decoded text.
        euros.resize(mib * kMiB, 0x80);
        EXPECT_EQ(decode(euros).has_value(), fits) << mib;
    }
}

// Labels match without regard to case and with ASCII white space around them, as in " utf8\t". A
// no-break space is not trimmed here, although decoding skips one in front of a declaration.
TEST(FeedText, LabelsNameTheirEncodings) {
    struct Case {
        std::string_view label;
        // Empty for an unknown label. That differs from "replacement", which is a known encoding
        // with a name of its own.
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {"UTF-8", "utf-8"},          {" utf8\t", "utf-8"},           {"ISO-8859-1", "windows-1252"},
        {"ascii", "windows-1252"},   {"latin2", "iso-8859-2"},       {"SJIS", "shift_jis"},
        {"x-gbk", "gbk"},            {"unicodefffe", "utf-16be"},    {"utf-16", "utf-16le"},
        {"iso-2022-kr", "replacement"}, {"koi8-ru", "koi8-u"},       {"x-klingon", std::nullopt},
        {"", std::nullopt},          {"utf-8 utf-8", std::nullopt},  {"\xC2\xA0utf-8", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto encoding = encoding_for_label(c.label);
        // Presence is compared on its own first, so an unknown label that is suddenly recognised
        // fails here even though the name check below is then passed over.
        EXPECT_EQ(encoding.has_value(), c.name.has_value()) << c.label;
        if (encoding && c.name) {
            EXPECT_EQ(encoding_name(*encoding), *c.name) << c.label;
        }
    }
}

// ISO-8859-16 against python3's codec, byte by byte (node lacks it).
TEST(FeedText, Iso8859_16MatchesPython) {
    test::TempDir dir;
    const auto table = dir.path() / "table.txt";
    // Python decodes the 128 upper bytes one at a time and writes the characters as a single UTF-8
    // string. A byte without a character would raise an error there and fail this assertion, so
    // the comparison below can count on all 128 being defined.
    ASSERT_TRUE(test::run_tool({"python3", "-c",
                                "import sys\n"
                                "open(sys.argv[1], 'w', encoding='utf-8').write("
                                "''.join(bytes([b]).decode('iso8859_16') for b in range(128, 256)))",
                                table.string()}));
    const Bytes expected_bytes = test::read_file(table);
    const std::string declaration = "<?xml encoding=\"iso-8859-16\"?>";
    Bytes document = bytes_of(declaration);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never reach 256.
    for (int b = 128; b < 256; ++b) document.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(decode(document), declaration + std::string(expected_bytes.begin(), expected_bytes.end()));
}

// Every byte of every single-byte encoding, against node's decoder of the web's
// encodings (a fatal TextDecoder), as far as node knows the encoding. node 20
// decodes windows-1252 as plain Latin-1 (its fast path ignores the 0x80..0x9F
// row), so that one is checked by the Latin-1 feed above instead.
TEST(FeedText, SingleByteEncodingsMatchNode) {
    // Only node is optional. Once it is found, a failing script is a test failure and no longer a
    // skip.
    if (!test::run_tool({"node", "--version"})) GTEST_SKIP() << "node is not installed";
    // iso-8859-16 is absent because the test above checks it against python3.
    const std::vector<std::string> names = {
        "ibm866",       "iso-8859-2",   "iso-8859-3",   "iso-8859-4",   "iso-8859-5",   "iso-8859-6",
        "iso-8859-7",   "iso-8859-8",   "iso-8859-8-i", "iso-8859-10",  "iso-8859-13",  "iso-8859-14",
        "iso-8859-15",  "koi8-r",       "koi8-u",       "macintosh",    "windows-874",  "windows-1250",
        "windows-1251", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
        "windows-1257", "windows-1258", "x-mac-cyrillic"};
    test::TempDir dir;
    const auto table = dir.path() / "table.json";
    // The result holds 128 entries for each name, either the decoded character or null where node
    // refuses the byte. With -e, process.argv[1] is already the first argument of the script.
    const std::string script =
        "const names = JSON.parse(process.argv[1]); const out = {};"
        "for (const n of names) { out[n] = []; for (let b = 128; b < 256; b++) {"
        "  try { out[n].push(new TextDecoder(n, {fatal: true}).decode(new Uint8Array([b]))); }"
        "  catch (e) { out[n].push(null); } } }"
        "require('fs').writeFileSync(process.argv[2], JSON.stringify(out));";
    ASSERT_TRUE(test::run_tool({"node", "-e", script, wire::to_json(names), table.string()}));
    const Bytes json_bytes = test::read_file(table);
    const auto expected = test::parse_json(std::string(json_bytes.begin(), json_bytes.end()));
    for (const std::string& name : names) {
        const std::string declaration = "<?xml encoding=\"" + name + "\"?>";
        int differences = 0;
        for (int b = 128; b < 256; ++b) {
            // Each byte gets a document of its own. Together, one refused byte would refuse the
            // whole document and hide the result of the other 127.
            Bytes document = bytes_of(declaration);
            document.push_back(static_cast<std::uint8_t>(b));
            const auto ours = decode(document);
            // The table starts at byte 128, so byte 0xE9, which is 233, is found at index 105.
            const auto& theirs = expected[name][b - 128];
            const std::optional<std::string> want =
                theirs.is_null() ? std::nullopt : std::optional(declaration + test::as<std::string>(theirs));
            // The count rises only on a mismatch, and reports stop after three for each encoding,
            // so a wholly wrong table does not flood the output but still fails.
            if (ours != want && ++differences <= 3)
                ADD_FAILURE() << name << " byte " << b << ": ours " << (ours ? "decodes" : "refuses") << ", node "
                              << (want ? "decodes" : "refuses");
        }
    }
}

// The multi-byte encodings: a text written by python3's codecs decodes as node's
// decoder of the web's encodings decodes it.
TEST(FeedText, MultiByteEncodingsMatchNode) {
    if (!test::run_tool({"node", "--version"})) GTEST_SKIP() << "node is not installed";
    struct Case {
        const char* label;   // as declared
        const char* python;  // python3's codec
        const char* text;
    };
    // The declared label and python's codec differ where the web's encoding is wider than python's
    // codec of the same name: ① and ② are in cp932 but not in python's shift_jis. 𠀀 lies outside
    // the basic plane and needs the four-byte form of gb18030. The iso-2022-jp text switches
    // between Japanese and ASCII, so its escape sequences are exercised in both directions.
    const Case cases[] = {
        {"gbk", "gbk", "播客：第一集，你好世界 abc"},
        {"gb18030", "gb18030", "播客 𠀀 €"},
        {"big5", "big5", "廣播節目 第一集"},
        {"euc-jp", "euc_jp", "ポッドキャスト 第一話"},
        {"iso-2022-jp", "iso2022_jp", "ポッドキャスト abc 第一話"},
        {"shift_jis", "cp932", "ポッドキャスト ①②"},
        {"euc-kr", "cp949", "팟캐스트 첫 번째 에피소드"},
    };
    // One python3 run writes every file and one node run decodes them all.
    test::TempDir dir;
    // Arguments come in threes: the file to write, the text and the codec. Each case below must
    // add exactly three, or every later case shifts.
    std::vector<std::string> write = {"python3", "-c",
                                      "import sys\n"
                                      "for i in range(1, len(sys.argv), 3):\n"
                                      "    open(sys.argv[i], 'wb').write(sys.argv[i + 1].encode(sys.argv[i + 2]))"};
    // Also in threes: the file to read, the file to write and the label. The fatal option makes
    // node throw on malformed bytes, which fails the whole run.
    std::vector<std::string> read = {"node", "-e",
                                     "const fs = require('fs'); const a = process.argv.slice(1);"
                                     "for (let i = 0; i < a.length; i += 3) fs.writeFileSync(a[i + 1],"
                                     "  new TextDecoder(a[i + 2], {fatal: true}).decode(fs.readFileSync(a[i])));"};
    // Runs parallel to cases, so documents[i] is the text that case i must give back.
    std::vector<std::string> documents;
    for (const Case& c : cases) {
        // Named after the codec, so two cases with the same codec would overwrite each other. The
        // loop at the end builds the same name again.
        const auto file = dir.path() / (std::string(c.python) + ".xml");
        documents.push_back(std::string("<?xml encoding=\"") + c.label + "\"?><t>" + c.text + "</t>");
        write.insert(write.end(), {file.string(), documents.back(), c.python});
        read.insert(read.end(), {file.string(), file.string() + ".node", c.label});
    }
    // Python has to run first, because node reads the files it writes.
    ASSERT_TRUE(test::run_tool(write));
    ASSERT_TRUE(test::run_tool(read));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto file = dir.path() / (std::string(cases[i].python) + ".xml");
        const Bytes by_node = test::read_file(file.string() + ".node");
        // Confirms that python's bytes mean the same text to a web decoder. Without this, a
        // mismatch on the next check could be blamed on either side.
        EXPECT_EQ(std::string(by_node.begin(), by_node.end()), documents[i]) << cases[i].label;
        EXPECT_EQ(decode(test::read_file(file)), documents[i]) << cases[i].label;
    }
}

}  // namespace
}  // namespace larkspin::feed
