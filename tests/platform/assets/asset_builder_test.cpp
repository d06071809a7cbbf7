/*
 * Checks how a folder of web files becomes a table of Brotli-compressed entries with the script
 * hashes a content security policy needs. The tests follow that path in steps: rewriting a page,
 * building the table from a fixture folder, looking things up in it, running the generator tool,
 * and inspecting the table compiled into the program. Hashes are recomputed here directly with
 * OpenSSL and the stream header is decoded by hand, so the expected values do not come from the
 * code under test.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "fixture.hpp"
#include "platform/assets/asset_builder.hpp"
#include "support/dirs.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::assets {
namespace {

// An independent computation of a hash source, straight from OpenSSL's EVP API.
std::string openssl_hash_source(std::string_view bytes) {
    // A SHA-256 digest of 32 bytes becomes 44 Base64 characters. EVP_EncodeBlock adds a
    // terminating NUL that its return value leaves out, so 45 of the 64 bytes are used.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    unsigned char b64[64] = {};
    const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(size));
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

// The window size a Brotli stream declares in its first bits (WBITS).
int brotli_window_bits(std::string_view stream) {
    // A clear lowest bit means 16. Otherwise the next three bits hold the size less 17: a low half
    // of 1011 gives n = 5 and so 22, the size the tests expect. An empty stream makes at() throw.
    const auto b = static_cast<unsigned char>(stream.at(0));
    if ((b & 1) == 0) return 16;
    const int n = (b >> 1) & 7;
    return n != 0 ? 17 + n : -1;  // the 3-bit form covers 18..24; other forms are not ours
}

// Reads in binary so the bytes match what was hashed or compressed. A file that cannot be opened
// gives an empty string and no error, so a wrong path shows up later as a mismatch.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PageRewriteTest, NonceOnStylesAndInlineScriptsCollected) {
    struct Case {
        std::string html;
        std::string rewritten;
        std::vector<std::string> scripts;
    };
    const std::string ph(kStyleNoncePlaceholder);
    // The nonce goes directly after the tag name, whose letter case is kept, and a style that
    // already has one is left alone. Style text inside a script or a comment is not a tag, a ">"
    // inside a quoted attribute does not end one, and "styles" is a different element. Scripts
    // with a src have no inline text to collect.
    const Case cases[] = {
        {"<style>a{}</style>", "<style nonce=\"" + ph + "\">a{}</style>", {}},
        {"<STYLE media=\"x\">a{}</STYLE>", "<STYLE nonce=\"" + ph + "\" media=\"x\">a{}</STYLE>", {}},
        {"<style nonce=\"fixed\">a{}</style>", "<style nonce=\"fixed\">a{}</style>", {}},
        {"<script>let a = '<style>';</script>", "<script>let a = '<style>';</script>", {"let a = '<style>';"}},
        {"<script src=\"x.js\"></script><script type=module>go()</script>",
         "<script src=\"x.js\"></script><script type=module>go()</script>", {"go()"}},
        {"<script data-x=\"a>b\">q</script>", "<script data-x=\"a>b\">q</script>", {"q"}},
        {"<!-- <style>x</style> --><styles>", "<!-- <style>x</style> --><styles>", {}},
        {"<p>no tags of interest</p>", "<p>no tags of interest</p>", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> scripts;
        EXPECT_EQ(rewrite_page(c.html, scripts), c.rewritten) << c.html;
        EXPECT_EQ(scripts, c.scripts) << c.html;
    }
}

TEST(AssetBuilderTest, BuildsTableFromFolder) {
    test::TempDir dir;
    test::write_fixture_dist(dir.path());
    auto built = build_assets(dir.path());
    ASSERT_TRUE(built) << built.error();

    std::vector<std::string> keys;
    for (const auto& e : built->entries) keys.push_back(e.key);
    // Keys are paths below the folder with a leading slash, sorted by their bytes. Spaces stay
    // unencoded, as in "/my file.txt".
    const std::vector<std::string> expected_keys{"/assets/app-AbC_12-x.js", "/assets/font-Q1.woff2",
                                                 "/assets/index-Zz9.css", "/docs/index.html", "/index.html",
                                                 "/my file.txt", "/splash.html", "/splash.js"};
    EXPECT_EQ(keys, expected_keys);

    // Every entry is one Brotli stream with a 22-bit window that decodes to the
    // file (pages: the rewritten file).
    for (const auto& e : built->entries) {
        EXPECT_EQ(brotli_window_bits(e.data), 22) << e.key;
        const auto decoded = brotli_decode(e.data);
        ASSERT_TRUE(decoded) << e.key;
        // The leading slash has to go, because joining a path with an absolute one discards the
        // left side and would read from the file system root.
        const auto original = read_file(dir.path() / e.key.substr(1));
        if (e.key.ends_with(".html")) {
            std::vector<std::string> ignored;
            EXPECT_EQ(*decoded, rewrite_page(original, ignored)) << e.key;
        } else {
            EXPECT_EQ(*decoded, original) << e.key;
        }
    }

    // Global list: one script hash per ".js" file, sorted by source text.
    std::vector<std::string> expected_global{
        openssl_hash_source(read_file(dir.path() / "assets/app-AbC_12-x.js")),
        openssl_hash_source(read_file(dir.path() / "splash.js")),
    };
    // Hash order has nothing to do with file name order, so the expected list needs its own sort.
    std::sort(expected_global.begin(), expected_global.end());
    std::vector<std::string> global;
    for (const auto& h : built->global) {
        EXPECT_EQ(h.kind, HashKind::Script);
        // Eight characters of opening quote and "sha256-", 44 of Base64 and the closing quote make
        // 53.
        EXPECT_EQ(h.source.size(), 53u);
        global.push_back(h.source);
    }
    EXPECT_EQ(global, expected_global);

    // Page map: every page, the inline script of the main page hashed exactly.
    ASSERT_EQ(built->pages.size(), 3u);
    EXPECT_EQ(built->pages[0].first, "/docs/index.html");
    EXPECT_TRUE(built->pages[0].second.empty());
    EXPECT_EQ(built->pages[1].first, "/index.html");
    ASSERT_EQ(built->pages[1].second.size(), 1u);
    EXPECT_EQ(built->pages[1].second[0].source, openssl_hash_source(test::kInlineScript));
    EXPECT_EQ(built->pages[2].first, "/splash.html");
    EXPECT_TRUE(built->pages[2].second.empty());

    // Index 6 is "/splash.html" in the key list checked above, so adding a fixture file that sorts
    // before it moves this index.
    const auto splash = brotli_decode(built->entries[6].data);
    EXPECT_NE(splash->find("<style nonce=\"" + std::string(kStyleNoncePlaceholder) + "\">"), std::string::npos);
}

TEST(AssetBuilderTest, OwnedTableLooksUpExactly) {
    test::TempDir dir;
    test::write_fixture_dist(dir.path());
    // The table is used by reference from its owner, so owned has to stay alive as long as table
    // is in use.
    OwnedAssetTable owned(*build_assets(dir.path()));
    const auto& table = owned.table();
    EXPECT_TRUE(table.get("/splash.js"));
    // Lookup is by exact key: a different letter case, a missing leading slash or an added
    // trailing one all fail.
    EXPECT_FALSE(table.get("/Splash.js"));
    EXPECT_FALSE(table.get("splash.js"));
    EXPECT_FALSE(table.get("/splash.js/"));
    EXPECT_EQ(table.policy_hashes("/index.html").size(), 3u);  // two global, one own
    EXPECT_EQ(table.policy_hashes("/splash.html").size(), 2u);
    // A path without a page entry still gets the two global hashes.
    EXPECT_EQ(table.policy_hashes("/nothing").size(), 2u);
}

TEST(AssetBuilderTest, GeneratorToolWritesTheTableSource) {
    const auto tool = test::build_dir() / "tools" / "asset_table_gen";
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool;

    test::TempDir dir;
    test::write_fixture_dist(dir.path() / "ui");
    // The test does not create the gen folder, so the tool has to make it before writing.
    const auto out = dir.path() / "gen" / "table.cpp";
    // The single quotes keep a path with spaces as one argument for the shell.
    const auto command = tool.string() + " '" + (dir.path() / "ui").string() + "' '" + out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto source = read_file(out);
    EXPECT_NE(source.find("const AssetTable& interface_assets()"), std::string::npos);
    // The written source must carry both kinds of hash, that of an inline script and that of a
    // script file.
    EXPECT_NE(source.find(openssl_hash_source(test::kInlineScript)), std::string::npos);
    EXPECT_NE(source.find(openssl_hash_source(read_file(dir.path() / "ui/splash.js"))), std::string::npos);
    EXPECT_NE(source.find("\"/my file.txt\""), std::string::npos);

    // A missing input folder must give a nonzero exit status, so that a build step calling the
    // tool stops there.
    const auto missing = tool.string() + " '" + (dir.path() / "absent").string() + "' '" + out.string() + "' 2>/dev/null";
    EXPECT_NE(std::system(missing.c_str()), 0);
}

// The compiled-in interface obeys the table's rules.
TEST(InterfaceAssetsTest, CompiledInTableIsConsistent) {
    const auto& table = interface_assets();
    ASSERT_FALSE(table.entries().empty());
    EXPECT_TRUE(std::is_sorted(table.entries().begin(), table.entries().end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
    for (const char* key : {"/index.html", "/splash.html", "/splash.js", "/favicon.svg"})
        EXPECT_NE(table.find(key), nullptr) << key;

    std::set<std::string> global;
    for (const auto& h : table.global_hashes()) global.insert(std::string(h.source));
    // The set drops repeats, so equal sizes prove that no global hash is listed twice.
    EXPECT_EQ(global.size(), table.global_hashes().size());
    EXPECT_TRUE(std::is_sorted(table.global_hashes().begin(), table.global_hashes().end(),
                               [](const auto& a, const auto& b) { return a.source < b.source; }));

    std::size_t scripts = 0, pages = 0;
    for (const auto& e : table.entries()) {
        EXPECT_EQ(brotli_window_bits(e.data), 22) << e.key;
        const auto content = table.get(e.key);
        ASSERT_TRUE(content) << e.key;
        if (e.key.ends_with(".js")) {
            ++scripts;
            EXPECT_TRUE(global.count(openssl_hash_source(*content))) << e.key;
        }
        if (e.key.ends_with(".html")) {
            ++pages;
            std::vector<std::string> inline_scripts;
            // The stored page has already been rewritten, but a second pass leaves its script text
            // unchanged, so it serves here just to collect the inline scripts. The returned page
            // is not needed.
            rewrite_page(*content, inline_scripts);
            const auto hashes = table.policy_hashes(e.key);
            ASSERT_EQ(hashes.size(), global.size() + inline_scripts.size()) << e.key;
            // The global hashes come first and the page's own follow in document order, so inline
            // script i is found at global.size() + i.
            for (std::size_t i = 0; i < inline_scripts.size(); ++i)
                EXPECT_EQ(hashes[global.size() + i].source, openssl_hash_source(inline_scripts[i])) << e.key;
        }
    }
    // One hash per script file. Two .js files with identical bytes would share a source and make
    // this count differ.
    EXPECT_EQ(scripts, global.size());
    EXPECT_EQ(pages, table.pages().size());
}

}  // namespace
}  // namespace larkspin::assets
