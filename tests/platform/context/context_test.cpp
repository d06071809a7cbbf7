/*
 * Pins down the built-in context of the program: its identity and windows, updater settings,
 * version and URL parsing, command permissions, file scopes and content security policy. Most
 * tests are tables that run one function over inputs with a known answer, and the rest build an
 * object and compare its fields. Many expected values are exact counts or full lists, so a change
 * to the configuration has to be made here as well. Only the folder test touches process-wide
 * state, the environment, and it puts that back.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>

#include "support/json_value.hpp"

#include "platform/assets/asset_builder.hpp"
#include "platform/context/app_context.hpp"

namespace larkspin::context {
namespace {

// Fixed folders, so that the scope tests do not depend on the user's own environment.
const ScopeFolders kFolders{"/home/u/.local/share/app.larkspin", "/home/u/.local/state/app.larkspin"};

// The context keeps the address of the table it is given, as the pointer comparison in the first
// test shows. The table is static so that it outlives each context built on it.
const assets::AssetTable& empty_table() {
    static const assets::AssetTable table({}, {}, {});
    return table;
}

TEST(AppContextTest, IdentityWindowsAndPackage) {
    auto built = build_app_context(empty_table(), kFolders);
    ASSERT_TRUE(built) << built.error();
    // The first star takes the value out of the result, the second follows the pointer it holds.
    // That is sound only after the ASSERT above.
    const auto& ctx = **built;
    EXPECT_EQ(ctx.config.product_name, "Larkspin");
    EXPECT_EQ(ctx.config.version, "2.4.0");
    EXPECT_EQ(ctx.config.identifier, "app.larkspin");
    EXPECT_EQ(ctx.package.name, "Larkspin");
    EXPECT_EQ(ctx.package.package_name, "larkspin");
    EXPECT_EQ(ctx.package.version, (SemVer{2, 4, 0, "", ""}));
    EXPECT_EQ(ctx.assets, &empty_table());

    // An ASSERT, because the two references below would index past the end of a shorter list.
    ASSERT_EQ(ctx.config.windows.size(), 2u);
    const auto& main = ctx.config.windows[0];
    const auto& splash = ctx.config.windows[1];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Larkspin");
    EXPECT_EQ(main.inner_size, (LogicalSize{1440, 900}));
    EXPECT_EQ(main.min_inner_size, (LogicalSize{1000, 650}));
    EXPECT_FALSE(main.max_inner_size);
    EXPECT_TRUE(main.centred && main.resizable && main.focus && main.decorations && main.shadow);
    EXPECT_FALSE(main.visible || main.always_on_top || main.skip_taskbar);
    EXPECT_FALSE(main.background);

    EXPECT_EQ(splash.label, "splashscreen");
    EXPECT_EQ(splash.page, "splash.html");
    EXPECT_EQ(splash.inner_size, (LogicalSize{360, 240}));
    EXPECT_FALSE(splash.min_inner_size);
    EXPECT_TRUE(splash.centred && splash.visible && splash.always_on_top && splash.skip_taskbar);
    EXPECT_FALSE(splash.resizable || splash.focus || splash.decorations || splash.shadow);
    EXPECT_EQ(splash.background, (Rgba{18, 18, 18, 255}));

    // Lyrics and mini have grants in the permission table but no configured window, so the lookup
    // gives null.
    EXPECT_EQ(ctx.config.window("lyrics"), nullptr);
    EXPECT_EQ(ctx.config.window("mini"), nullptr);
}

TEST(AppContextTest, MainPageCarriesStartupFlags) {
    auto ctx = *build_app_context(empty_table(), kFolders);
    // With no flags the page must stay as it is, without a trailing "?".
    set_main_page_flags(*ctx, {});
    EXPECT_EQ(ctx->config.window("main")->page, "index.html");
    set_main_page_flags(*ctx, {"safe-mode=1", "renderer=software"});
    EXPECT_EQ(ctx->config.window("main")->page, "index.html?safe-mode=1&renderer=software");
    // Flags go to the main window only.
    EXPECT_EQ(ctx->config.window("splashscreen")->page, "splash.html");
}

TEST(AppContextTest, UpdaterSettingsAreTheOnlyPluginSettings) {
    auto ctx = *build_app_context(empty_table(), kFolders);
    ASSERT_FALSE(ctx->plugin_settings("opener"));
    const auto text = ctx->plugin_settings("updater");
    ASSERT_TRUE(text);
    const auto j = test::parse_json(*text);
    ASSERT_EQ(j["endpoints"].size(), 2u);
    EXPECT_TRUE(test::as<std::string>(j["endpoints"][0]).ends_with("/releases/latest/download/latest.json"));
    EXPECT_TRUE(test::as<std::string>(j["endpoints"][1]).ends_with("/stable/latest.json"));
    for (const auto& e : j["endpoints"].elements()) EXPECT_TRUE(is_valid_http_url(test::as<std::string>(e))) << e;
    EXPECT_EQ(j["requireSignedVersion"], true);
    EXPECT_EQ(j["windows"]["installMode"], "passive");

    // The key is a Base64 minisign public-key file: a comment line, then "RW..."
    // (Base64 of "Ed" + 8-byte key id + 32-byte key).
    const auto key = test::as<std::string>(j["pubkey"]);
    // 152 Base64 characters are 38 groups of 4, which decode to at most 114 bytes.
    ASSERT_EQ(key.size(), 152u);
    std::string decoded(key.size(), '\0');
    // EVP_DecodeBlock counts padding as decoded zero bytes and always returns a multiple of 3. The
    // zeros at the end are therefore stripped before the text is examined.
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                  reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
    ASSERT_GT(n, 0);
    decoded.resize(static_cast<std::size_t>(n));
    while (!decoded.empty() && decoded.back() == '\0') decoded.pop_back();
    ASSERT_TRUE(decoded.starts_with("untrusted comment: "));
    const auto newline = decoded.find('\n');
    ASSERT_NE(newline, std::string::npos);
    // Takes the text between the first and second newline. If there is no second one, find gives
    // npos, the count becomes very large and substr stops at the end of the string.
    const auto key_line = decoded.substr(newline + 1, decoded.find('\n', newline + 1) - newline - 1);
    // 56 characters decode to 42 bytes: 2 for "Ed", 8 for the key id and 32 for the key. The first
    // 12 bits of "Ed" always encode as "RW".
    EXPECT_EQ(key_line.size(), 56u);
    EXPECT_TRUE(key_line.starts_with("RW"));
}

TEST(SemVerTest, ParsesAndRefuses) {
    struct Case {
        const char* text;
        bool ok;
        // Compared only when ok is true; refused texts leave it at its default.
        SemVer expected;
    };
    // Exactly three numbers are needed, without leading zeros. A "-" or "+" must be followed by
    // something. In the second row "-" opens the pre-release "rc.1" and "+" the build "build.5".
    const Case cases[] = {
        {"2.4.0", true, {2, 4, 0, "", ""}},
        {"10.20.30-rc.1+build.5", true, {10, 20, 30, "rc.1", "build.5"}},
        {"0.0.1-alpha", true, {0, 0, 1, "alpha", ""}},
        {"2.4", false, {}},
        {"2.4.0.1", false, {}},
        {"02.4.0", false, {}},
        {"2.4.x", false, {}},
        {"2.4.0-", false, {}},
        {"2.4.0+", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        const auto v = parse_semver(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (v && c.ok) {
            EXPECT_EQ(*v, c.expected) << c.text;
        }
    }
}

TEST(UrlCheckTest, DevelopmentServerAddress) {
    // Only http and https with a host are accepted. A port, where given, has to lie within 1 to
    // 65535, so both 0 and 70000 fail.
    const std::pair<const char*, bool> cases[] = {
        {"http://localhost:1420", true}, {"https://example.org/a/b", true}, {"http://localhost:0", false},
        {"http://localhost:70000", false}, {"ftp://x", false}, {"http://", false}, {"http://a b", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(is_valid_http_url(text), ok) << text;
}

TEST(PermissionTest, GrantsPerWindow) {
    const PermissionAuthority authority;
    struct Case {
        const char* key;
        const char* window;
        bool allowed;
    };
    // The rows show the different grounds for refusal: a window with no grants, a group withheld
    // from one window, a command granted to nobody, and a label that is unknown or differs in
    // case.
    const Case cases[] = {
        {"window|show", "splashscreen", false},       // the splash window has no grant at all
        {"event|emit", "splashscreen", false},
        {"event|emit", "main", true},
        {"event|emit", "mini", true},
        {"event|emit", "lyrics", true},
        {"updater|check", "lyrics", false},            // everything but the updater for lyrics
        {"updater|check", "main", true},
        {"updater|download_and_install", "mini", true},
        {"window|set_title", "main", false},           // never granted
        {"window|set_decorations", "main", false},
        {"window|create", "main", false},
        {"webview|create_webview", "main", false},
        {"opener|open_path", "main", false},
        {"autostart|enable", "main", false},
        {"webview|toggle_devtools", "main", true},     // granted, though served by no handler
        {"window|start_resize_dragging", "lyrics", true},
        {"notification|permission_state", "mini", true},
        {"window|show", "settings", false},            // any other label
        {"window|show", "Main", false},                // labels are exact
        {"", "main", false},
    };
    for (const auto& c : cases) {
        const auto r = authority.check(c.key, c.window);
        EXPECT_EQ(r.has_value(), c.allowed) << c.key << " from " << c.window;
        if (!r) {
            // The refusal has to name the command in its "plugin:group|name" form, so that a
            // page's author can see which grant is absent.
            EXPECT_NE(r.error().find(std::string("plugin:") + c.key), std::string::npos) << r.error();
            EXPECT_NE(r.error().find("not allowed"), std::string::npos) << r.error();
        }
    }
}

TEST(PermissionTest, GrantsHoldOnlyForTheProgramsOwnPages) {
    const PermissionAuthority authority;
    EXPECT_TRUE(authority.check("event|emit", "main", PageOrigin{.own = true}));
    // Same command and window as the line above; only the origin differs, so the refusal comes
    // from the origin alone. The message does not mention the remote address.
    const auto remote = authority.check("event|emit", "main", PageOrigin{.own = false, .url = "https://example.org/"});
    ASSERT_FALSE(remote);
    EXPECT_EQ(remote.error(), "plugin:event|emit not allowed on window \"main\"");
    EXPECT_TRUE(denied_commands().empty());
    EXPECT_TRUE(authority.command_scopes().empty());
    EXPECT_FALSE(PermissionAuthority::kAppCatalogue);
    ASSERT_EQ(authority.global_scopes().size(), 1u);
    EXPECT_EQ(authority.global_scopes()[0].group, "opener");
    EXPECT_EQ(authority.global_scopes()[0].allow_urls,
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    EXPECT_TRUE(authority.global_scopes()[0].deny_urls.empty());
}

TEST(PermissionTest, TableShape) {
    const auto table = allowed_commands();
    // Changes with every grant added or removed, so a row cannot slip in unnoticed.
    EXPECT_EQ(table.size(), 135u);
    // New rows must go in at their sorted place by key, not at the end.
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.key < b.key; }));
    for (const auto& c : table) {
        const bool updater = std::string_view(c.key).starts_with("updater|");
        // windows is a set of bits, one for each label, and is compared as a whole: an extra
        // window fails just as a missing one does. Updater commands leave out the lyrics bit.
        EXPECT_EQ(c.windows, updater ? (kGrantMain | kGrantMini) : (kGrantMain | kGrantMini | kGrantLyrics)) << c.key;
        EXPECT_TRUE(c.remote_url.empty()) << c.key;  // every grant is for the program's own pages
    }
}

TEST(PermissionTest, OpenerUrlScope) {
    const PermissionAuthority authority;
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/x", true}, {"http://example.org", true}, {"mailto:a@b.c", true},
        {"tel:+123", true},              {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"HTTPS://example.org", false},  {"ftp://x", false},             {"", false},
    };
    for (const auto& [url, ok] : cases) {
        const auto r = authority.check_open_url(url);
        EXPECT_EQ(r.has_value(), ok) << url;
        if (!r) {
            // The address is repeated exactly as it was given, so the text ends in a space for an
            // empty one.
            EXPECT_EQ(r.error(), std::string("Not allowed to open url ") + url);
        }
    }
}

TEST(GlobTest, SegmentsAndWildcards) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    };
    // A final "*" also matches nothing, so "data.db*" covers data.db, data.db-wal and data.dbx. It
    // does not cover xdata.db, because the name has to start with "data.db". "?" stands for
    // exactly one character.
    const Case cases[] = {
        {"/a/**", "/a/b/c/d.png", true},
        {"/a/**", "/a/b", true},
        {"/a/**", "/b/c", false},
        {"/a/**/data.db*", "/a/data.db", true},  // "**" also matches no folder
        {"/a/**/data.db*", "/a/1/2/data.db-wal", true},
        {"/a/**/data.db*", "/a/1/data.dbx", true},
        {"/a/**/data.db*", "/a/1/xdata.db", false},
        {"/a/*.png", "/a/x.png", true},
        {"/a/*.png", "/a/b/x.png", false},  // "*" stays inside one name
        {"/a/?.png", "/a/x.png", true},
        {"/a/?.png", "/a/xy.png", false},
        {"/a/b", "/a/B", false},             // case-sensitive
    };
    for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
}

TEST(AssetScopeTest, ConfiguredScope) {
    const auto scope = AssetScope::configured(kFolders);
    const std::string data = "/home/u/.local/share/app.larkspin/larkspin";
    const std::string local = "/home/u/.local/state/app.larkspin/larkspin";
    // Denials win over grants: cover.jpg and data.db lie in the same profile folder, yet only the
    // first may be read. The "-wal" and "-shm" companions of the database are refused with it,
    // under both roots.
    const std::pair<std::string, bool> cases[] = {
        {data + "/profiles/1/cover.jpg", true},
        {data + "/profiles/1/data.db", false},
        {data + "/profiles/1/data.db-wal", false},
        {data + "/profiles/1/data.db-shm", false},
        {local + "/profiles/7/data.db", false},
        {local + "/profiles/7/art/x.png", true},
        {data + "/app.db", false},  // nothing directly in the data root
        {data + "/settings.json", false},
        {data + "/metadata_artwork/ab/cd.jpg", true},
        {local + "/metadata_artwork/ab/cd.jpg", true},
        {data + "/motion_cache/x.mp4", true},
        {local + "/canvas_cache/x.mp4", true},
        {data + "/profiles/../app.db", false},  // never normalized here: refused
        {data + "/Profiles/1/cover.jpg", false},
        {"/etc/passwd", false},
        {"relative/profiles/1/x", false},
    };
    for (const auto& [path, ok] : cases) EXPECT_EQ(scope.is_allowed(path), ok) << path;
}

TEST(AssetScopeTest, RunTimeAdditionsAndLiteralFolders) {
    // A folder whose name holds glob characters is matched literally.
    const ScopeFolders odd{"/home/a*b/share/app.larkspin", "/home/a*b/state/app.larkspin"};
    auto scope = AssetScope::configured(odd);
    EXPECT_TRUE(scope.is_allowed("/home/a*b/share/app.larkspin/larkspin/canvas_cache/x.mp4"));
    // If the star in the folder name were live, "a*b" would match "aXb" and open another user's
    // folder.
    EXPECT_FALSE(scope.is_allowed("/home/aXb/share/app.larkspin/larkspin/canvas_cache/x.mp4"));

    EXPECT_FALSE(scope.is_allowed("/music/Library/.canvas/x.mp4"));
    // allow takes a pattern, not a literal path, so here "**" does act as a wildcard. The nine
    // patterns counted below include this one, and the two denials are unaffected.
    scope.allow("/music/Library/.canvas/**");
    EXPECT_TRUE(scope.is_allowed("/music/Library/.canvas/x.mp4"));
    EXPECT_EQ(scope.allow_patterns().size(), 9u);
    EXPECT_EQ(scope.deny_patterns().size(), 2u);
}

TEST(AssetScopeTest, FoldersFromEnvironment) {
    const char* saved_data = std::getenv("XDG_DATA_HOME");
    const char* saved_state = std::getenv("XDG_STATE_HOME");
    const char* saved_home = std::getenv("HOME");
    // The values are copied because setenv may invalidate what getenv returned. Afterwards the
    // saved pointers serve only to tell a variable that was unset from one that was empty.
    const std::string keep_data = saved_data ? saved_data : "", keep_state = saved_state ? saved_state : "",
                      keep_home = saved_home ? saved_home : "";

    setenv("HOME", "/home/u", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    setenv("XDG_STATE_HOME", "relative/state", 1);  // relative values are ignored
    // The absolute XDG_DATA_HOME is used as given, while the relative state folder gives way to
    // HOME plus ".local/state". The checks are EXPECTs, since a failing ASSERT would return before
    // the environment is restored.
    const auto folders = scope_folders_from_env();
    EXPECT_EQ(folders.app_data, "/data/app.larkspin");
    EXPECT_EQ(folders.app_local_data, "/home/u/.local/state/app.larkspin");

    auto restore = [](const char* name, const char* was, const std::string& value) {
        // A variable that was not set is removed again; setting it to an empty value would be a
        // different state for later tests.
        if (was) setenv(name, value.c_str(), 1);
        else unsetenv(name);
    };
    restore("XDG_DATA_HOME", saved_data, keep_data);
    restore("XDG_STATE_HOME", saved_state, keep_state);
    restore("HOME", saved_home, keep_home);
}

TEST(PolicyTest, ConfiguredDirectives) {
    InterfaceEndpoints e;
    // Both lists of sources below show where these go: the ipc addresses after "ipc:", the asset
    // address after "asset:".
    e.ipc_local = {"http://127.0.0.1:5000/ipc/", "ws://127.0.0.1:5000/events"};
    e.asset_local = "http://127.0.0.1:5000/asset/";
    const auto csp = content_security_policy(e);
    // Three directives with their own lists, four set to 'none' and four to 'self' make 11, so the
    // checks below cover the whole policy.
    EXPECT_EQ(csp.size(), 11u);
    using V = std::vector<std::string>;
    EXPECT_EQ(csp.at("connect-src"), (V{"ipc:", "http://127.0.0.1:5000/ipc/", "ws://127.0.0.1:5000/events"}));
    // Vectors compare element by element, so the order of the sources matters as well.
    EXPECT_EQ(csp.at("img-src"), (V{"'self'", "asset:", "http://127.0.0.1:5000/asset/", "data:", "blob:", "https:",
                                    "http:"}));
    EXPECT_EQ(csp.at("media-src"), (V{"'self'", "asset:", "http://127.0.0.1:5000/asset/", "https:", "http:"}));
    for (const char* none : {"base-uri", "form-action", "frame-src", "object-src"}) EXPECT_EQ(csp.at(none), V{"'none'"});
    for (const char* self : {"default-src", "font-src", "script-src", "style-src"}) EXPECT_EQ(csp.at(self), V{"'self'"});

    // Sources are joined by spaces and directives by "; ", with nothing after the last.
    EXPECT_EQ(write_csp({{"a", {"x", "y"}}, {"b", {"z"}}}), "a x y; b z");

    // By default each directive may be amended. A true first field forbids it for all, and the
    // list in the second field forbids it for the named ones alone.
    EXPECT_TRUE(CspAmendment{}.may_amend("script-src"));
    EXPECT_FALSE((CspAmendment{true, {}}.may_amend("script-src")));
    EXPECT_FALSE((CspAmendment{false, {"style-src"}}.may_amend("style-src")));
    EXPECT_TRUE((CspAmendment{false, {"style-src"}}.may_amend("script-src")));
}

}  // namespace
}  // namespace larkspin::context
