/*
 * Checks how interface files are looked up, typed and given a content security policy. ServeTest
 * builds an asset table from the fixture folder and a policy for a fixed origin; its tests call
 * the serving functions directly, with no server running, and inspect what comes back. parse_csp
 * turns the policy header back into directives so that source lists can be compared. Later tests
 * vary the policy, damage a stored asset or leave the index page out to reach the fallbacks.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "fixture.hpp"
#include "platform/assets/asset_builder.hpp"
#include "platform/assets/serve.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::assets {
namespace {

// No slash at the end: request paths and the /ipc/ and /asset/ endpoints are appended as they
// stand.
constexpr char kOrigin[] = "http://127.0.0.1:4321";

// The policy header as a set of directives; their order means nothing.
std::map<std::string, std::vector<std::string>> parse_csp(std::string_view header) {
    std::map<std::string, std::vector<std::string>> out;
    std::size_t start = 0;
    while (start < header.size()) {
        // For "a b; c" the first end is 3, which gives directive a with the word b; start then
        // moves to 5, and with no further separator the header's length, 6, is the last end.
        auto end = header.find("; ", start);
        if (end == std::string_view::npos) end = header.size();
        std::vector<std::string> words;
        std::size_t w = start;
        while (w < end) {
            auto space = header.find(' ', w);
            // A space beyond end belongs to the next directive, so the word is cut at end instead.
            if (space == std::string_view::npos || space > end) space = end;
            words.emplace_back(header.substr(w, space - w));
            w = space + 1;
        }
        EXPECT_FALSE(words.empty());
        // A repeat would silently replace the first entry in the map, whereas browsers ignore the
        // later one, so it has to be reported here.
        EXPECT_FALSE(out.count(words[0])) << "directive written twice: " << words[0];
        out[words[0]] = std::vector<std::string>(words.begin() + 1, words.end());
        start = end + 2;
    }
    return out;
}

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_fixture_dist(dir_.path());
        // The table is built after the folder has been filled; each test gets its own folder and
        // table.
        owned_ = std::make_unique<OwnedAssetTable>(*build_assets(dir_.path()));
        context::InterfaceEndpoints e;
        e.ipc_local = {std::string(kOrigin) + "/ipc/"};
        e.asset_local = std::string(kOrigin) + "/asset/";
        policy_ = context::content_security_policy(e);
        // options_ keeps the address of policy_, so policy_ has to stay in place for as long as
        // requests are served with these options.
        options_ = ServeOptions{kOrigin, &policy_, {}};
    }

    HttpResponse get(std::string_view path_and_query) {
        return serve_interface_file(owned_->table(), std::string(kOrigin) + std::string(path_and_query), options_);
    }

    // Sources of the hashes the table holds for the interface as a whole rather than for one page.
    // The table's order is kept, because the policy tests compare complete lists.
    std::vector<std::string> global_hashes() const {
        std::vector<std::string> out;
        for (const auto& h : owned_->table().global_hashes()) out.emplace_back(h.source);
        return out;
    }

    test::TempDir dir_;
    std::unique_ptr<OwnedAssetTable> owned_;
    context::Csp policy_;
    ServeOptions options_;
};

TEST_F(ServeTest, KeysAndFallbacks) {
    struct Case {
        const char* uri_path;
        const char* marker;  // text the served file contains
        const char* type;
    };
    const Case cases[] = {
        {"", "<div id=\"root\">", "text/html"},
        {"/", "<div id=\"root\">", "text/html"},
        {"/index.html?safe-mode=1&renderer=software#top", "<div id=\"root\">", "text/html"},
        {"/settings", "<div id=\"root\">", "text/html"},       // a route: last fallback
        {"/INDEX.HTML", "<div id=\"root\">", "text/html"},     // keys are case-sensitive
        {"/assets/../splash.js", "<div id=\"root\">", "text/javascript"},  // ".." is literal
        {"/splash", "splash</body>", "text/html"},             // key + ".html"
        {"/docs", "<p>docs</p>", "text/html"},                 // key + "/index.html"
        {"/docs/", "<p>docs</p>", "text/html"},
        {"/assets/app-AbC_12-x.js", "answer = 42", "text/javascript"},
        {"/assets\\app-AbC_12-x.js", "answer = 42", "text/javascript"},
        {"//assets/./app-AbC_12-x.js", "answer = 42", "text/javascript"},
        {"/my%20file.txt", "spaced", "text/plain"},
        {"/assets/index-Zz9.css", "color: white", "text/css"},
        {"/assets/font-Q1.woff2", "fontbytes", "application/font-woff"},
    };
    for (const auto& c : cases) {
        const auto r = get(c.uri_path);
        EXPECT_EQ(r.status, 200u) << c.uri_path;
        EXPECT_NE(r.body.find(c.marker), std::string::npos) << c.uri_path << " served " << r.body;
        EXPECT_EQ(r.header("Content-Type"), c.type) << c.uri_path;
        EXPECT_EQ(r.header("Access-Control-Allow-Origin"), kOrigin) << c.uri_path;
        // A policy is expected exactly when the body is an HTML page, whatever its type says, so
        // the main page sent as text/javascript must carry one too.
        EXPECT_EQ(r.header("Content-Security-Policy").empty(), !r.body.starts_with("<!doctype html>")) << c.uri_path;
    }
    // A URI outside the origin gives the empty path, hence the main page.
    const auto other = serve_interface_file(owned_->table(), "http://elsewhere/splash.js", options_);
    EXPECT_NE(other.body.find("<div id=\"root\">"), std::string::npos);
}

TEST_F(ServeTest, RequestPathDecoding) {
    // Slashes at both ends are trimmed and the query is cut off, so /x?y=/z#f leaves x. When
    // nothing remains, index.html takes its place.
    const std::pair<const char*, const char*> cases[] = {
        {"", "index.html"},
        {"/", "index.html"},
        {"/a%20b/", "a b"},
        {"/a%zzb", "a%zzb"},           // a broken escape stays as it is
        {"/%ff%41", "\xEF\xBF\xBD" "A"},  // invalid UTF-8 becomes U+FFFD
        {"/x?y=/z#f", "x"},
    };
    for (const auto& [uri, expected] : cases) EXPECT_EQ(request_path_from_uri(std::string(kOrigin) + uri, kOrigin), expected) << uri;

    // A key starts with a slash, uses forward slashes and has no empty or single-dot segments:
    // a//./b/ becomes /a/b. Double dots stay as a literal segment and letter case is kept.
    const std::pair<const char*, const char*> keys[] = {
        {"index.html", "/index.html"}, {"a\\b/c", "/a/b/c"}, {"a//./b/", "/a/b"},
        {"a/../b", "/a/../b"},         {"", "/"},            {"Mixed/Case", "/Mixed/Case"},
    };
    for (const auto& [path, key] : keys) EXPECT_EQ(asset_key_from_path(path), key) << path;
}

TEST_F(ServeTest, MainPagePolicyListsEveryScriptHash) {
    const auto r = get("/index.html");
    const auto csp = parse_csp(r.header("Content-Security-Policy"));
    // The hashes join the existing script-src, so the number of directives stays the same.
    EXPECT_EQ(csp.size(), policy_.size());
    std::vector<std::string> expected{"'self'"};
    for (const auto& h : global_hashes()) expected.push_back(h);
    // The page's own hash comes after the global ones. The lists are compared whole, so a second
    // page hash, for instance for the commented-out script, would make them differ.
    expected.push_back(std::string(owned_->table().policy_hashes("/index.html").back().source));
    EXPECT_EQ(csp.at("script-src"), expected);
    EXPECT_EQ(csp.at("style-src"), std::vector<std::string>{"'self'"});  // no style element: as configured
    EXPECT_EQ(csp.at("connect-src"), policy_.at("connect-src"));
}

TEST_F(ServeTest, SplashNoncesAreFreshAndMatchThePage) {
    const std::regex nonce_in_page("<style nonce=\"([0-9]+)\">");
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        const auto r = get("/splash.html");
        // The match holds iterators into r.body, so the response has to outlive it.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.body, m, nonce_in_page)) << r.body;
        const auto nonce = m[1].str();
        // insert reports false for a value already in the set, which would mean two responses
        // shared a nonce.
        EXPECT_TRUE(seen.insert(nonce).second) << "nonce reused: " << nonce;
        const auto csp = parse_csp(r.header("Content-Security-Policy"));
        EXPECT_EQ(csp.at("style-src"), (std::vector<std::string>{"'self'", "'nonce-" + nonce + "'"}));
        // The splash page loads its script from a file and has no inline one, so just the global
        // hashes follow 'self'.
        std::vector<std::string> scripts{"'self'"};
        for (const auto& h : global_hashes()) scripts.push_back(h);
        EXPECT_EQ(csp.at("script-src"), scripts);
        // A placeholder left in the page would not match the nonce in the header, and the browser
        // would then block the style element.
        EXPECT_EQ(r.body.find(kStyleNoncePlaceholder), std::string::npos);
    }
}

TEST_F(ServeTest, PolicyAmendmentRules) {
    // Without a policy: no header, the page as stored.
    ServeOptions plain{kOrigin, nullptr, {}};
    auto r = serve_interface_file(owned_->table(), std::string(kOrigin) + "/splash.html", plain);
    EXPECT_TRUE(r.header("Content-Security-Policy").empty());
    EXPECT_NE(r.body.find(kStyleNoncePlaceholder), std::string::npos);

    // A frozen policy is written as configured.
    ServeOptions frozen{kOrigin, &policy_, {true, {}}};
    r = serve_interface_file(owned_->table(), std::string(kOrigin) + "/splash.html", frozen);
    // The splash page has a style element, so without the freeze a nonce would be listed here as
    // well.
    EXPECT_EQ(parse_csp(r.header("Content-Security-Policy")).at("style-src"), std::vector<std::string>{"'self'"});

    // A missing directive is created; "'self'" is never doubled; nothing is added
    // to a directive the page does not need.
    context::Csp sparse{{"default-src", {"'none'"}}, {"style-src", {"https:", "'self'"}}};
    // This policy has no script-src, and its style-src holds 'self' in second place, not first.
    ServeOptions partial{kOrigin, &sparse, {}};
    r = serve_interface_file(owned_->table(), std::string(kOrigin) + "/docs/index.html", partial);
    auto csp = parse_csp(r.header("Content-Security-Policy"));
    EXPECT_EQ(csp.at("style-src"), (std::vector<std::string>{"https:", "'self'"}));
    EXPECT_EQ(csp.at("script-src").front(), "'self'");
    // The docs page has no script of its own, so the new directive holds 'self' plus the global
    // hashes and nothing more.
    EXPECT_EQ(csp.at("script-src").size(), 1 + global_hashes().size());
    r = serve_interface_file(owned_->table(), std::string(kOrigin) + "/splash.html", partial);
    csp = parse_csp(r.header("Content-Security-Policy"));
    // Three entries: https:, 'self' and the nonce. The size is asserted first because the next
    // lines index into the list.
    ASSERT_EQ(csp.at("style-src").size(), 3u);
    EXPECT_EQ(csp.at("style-src")[1], "'self'");
    EXPECT_TRUE(csp.at("style-src")[2].starts_with("'nonce-"));
}

TEST_F(ServeTest, CorruptStreamFallsBackLikeAMissingFile) {
    auto built = *build_assets(dir_.path());
    // Cutting the stored bytes in half leaves the key in the table, so the entry is found but its
    // content cannot be restored.
    for (auto& e : built.entries)
        if (e.key == "/assets/app-AbC_12-x.js") e.data.resize(e.data.size() / 2);
    OwnedAssetTable broken(std::move(built));
    EXPECT_FALSE(broken.table().get("/assets/app-AbC_12-x.js"));
    const auto r = serve_interface_file(broken.table(), std::string(kOrigin) + "/assets/app-AbC_12-x.js", options_);
    // The damaged file counts as absent: the last fallback answers with the main page and 200
    // instead of an error.
    EXPECT_EQ(r.status, 200u);
    EXPECT_NE(r.body.find("<div id=\"root\">"), std::string::npos);
}

// Does without the ServeTest fixture, whose SetUp writes the index page that has to be missing
// here.
TEST(ServeWithoutIndexTest, AllFallbacksMissGive500) {
    test::TempDir dir;
    test::write_fixture_dist(dir.path(), /*with_index=*/false);
    OwnedAssetTable owned(*build_assets(dir.path()));
    const auto r = serve_interface_file(owned.table(), std::string(kOrigin) + "/library/albums", {kOrigin, nullptr, {}});
    EXPECT_EQ(r.status, 500u);
    EXPECT_EQ(r.header("Content-Type"), "text/plain");
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), kOrigin);
    // The error text names the path that could not be served.
    EXPECT_NE(r.body.find("library/albums"), std::string::npos);
    // Files that exist are still served.
    EXPECT_EQ(serve_interface_file(owned.table(), std::string(kOrigin) + "/splash.js", {kOrigin, nullptr, {}}).status,
              200u);
}

TEST(ContentTypeTest, ByExtensionThenContent) {
    // A known extension decides alone, in either letter case, even with empty content. For .bin or
    // no extension the leading bytes are examined, and text/html is the answer when they match
    // nothing. In dir.v2/file the dot belongs to the folder, so the file has no extension.
    const struct {
        const char* path;
        std::string content;
        const char* type;
    } cases[] = {
        {"a.HTML", "", "text/html"},
        {"a.mjs", "", "text/javascript"},
        {"a.json", "", "application/json"},
        {"a.svg", "", "image/svg+xml"},
        {"x/y.woff", "wOFFxxxx", "application/font-woff"},
        {"img", "\x89PNG\r\n\x1a\nrest", "image/png"},
        {"img.bin", "\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"unknown.bin", "plain words", "text/html"},
        {"dir.v2/file", "", "text/html"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, c.content), c.type) << c.path;
}

}  // namespace
}  // namespace larkspin::assets
