// The installed plug-ins: folders and ids, the enabled switch, options with
// sealed secrets, favourites, the installed list with its failures, and the
// uninstaller. Each test works on a fresh program state.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "app/base/shell.hpp"
#include "app/plugins/discovery.hpp"
#include "app/plugins/enabled.hpp"
#include "app/plugins/favorites.hpp"
#include "app/plugins/folders.hpp"
#include "app/plugins/installed.hpp"
#include "app/plugins/options.hpp"
#include "app/plugins/plugin_id.hpp"
#include "app/plugins/uninstall.hpp"
#include "app/preferences/app_settings.hpp"
#include "core/db/single_value.hpp"
#include "core/wire/codec.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/active_profile.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_packages.hpp"

namespace larkspin::plugins {
namespace {

namespace fs = std::filesystem;
using test::plugin_manifest;
using test::write_plugin;

// Each test writes plug-in folders through `write_plugin`, calls the functions under test with the
// same `folders` and `services`, and then checks what came back along with the files, setting rows
// and log lines left behind. State builds up within a test: later steps often rely on folders,
// rows or recorded failures from earlier ones, so moving a step can change the counts and list
// positions expected further down.
class PluginPackagesTest : public test::ActiveProfileTest {
protected:
    // The base `SetUp` has to run first, because `state` and `tmp`, used just below, come from it.
    // The result of `LogCapture::instance()` is dropped: the call is there for its effect, before
    // the test body makes anything log.
    void SetUp() override {
        test::ActiveProfileTest::SetUp();
        folders = folders_of(state->paths().plugin_paths());
        // The store sits under `tmp/data`, the same directory where the options test later places
        // its marker file and opens a second store.
        seal = std::make_shared<credential_store::ValueSeal>(credential_store::CredentialStore::open(tmp.path() / "data"));
        test::LogCapture::instance();
    }

    // Uses EXPECT and not ASSERT, since a fatal gtest assertion returns void and cannot stand in a
    // function that returns a value. That is why the `if` below is needed: after a failed listing
    // the test is marked failed and an empty vector comes back. The error text is only evaluated
    // when the check fails.
    std::vector<std::string> listed_ids() {
        auto listed = list_installed_plugins(services, state->app_pool(), folders);
        EXPECT_TRUE(listed) << listed.error().to_string();
        std::vector<std::string> ids;
        if (listed) {
            for (const auto& info : *listed) ids.push_back(info.id);
        }
        return ids;
    }

    // Not fixed after `SetUp`: some tests set `bundled_dir` halfway through, and calls made from
    // then on see the built-in folder as well.
    PluginFolders folders;
    // Carries `load_failures` between calls, so a failure recorded by a test shows up in later
    // listings until it is cleared or the plug-in is uninstalled.
    PluginServices services;
    std::shared_ptr<credential_store::ValueSeal> seal;
};

TEST(PluginId, RuleAndTexts) {
    EXPECT_TRUE(validate_plugin_id("lyrics-plus-2"));
    // The message names the first character that breaks the rule, so "../x" is reported for '.'
    // and not for '/'. Quotes and line breaks appear escaped: for "a\nb" the text holds a
    // backslash and an n, which keeps the message on one line.
    const std::pair<const char*, const char*> refused[] = {
        {"", "plugin id is empty"},
        {"Foo", "plugin id contains illegal character 'F' (allowed: [a-z0-9-])"},
        {"Web-radio", "plugin id contains illegal character 'W' (allowed: [a-z0-9-])"},
        {"a'b", "plugin id contains illegal character '\\'' (allowed: [a-z0-9-])"},
        {"a\nb", "plugin id contains illegal character '\\n' (allowed: [a-z0-9-])"},
        {"../x", "plugin id contains illegal character '.' (allowed: [a-z0-9-])"},
    };
    for (const auto& [id, text] : refused) {
        const auto r = validate_plugin_id(id);
        // Must be fatal, because `error()` may not be called on a result that holds a value.
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error().to_string(), text);
    }
}

TEST_F(PluginPackagesTest, ScanSkipsMismatchesFilesAndShadowingCopies) {
    auto& log = test::LogCapture::instance();
    EXPECT_TRUE(listed_ids().empty());  // no folders at all
    fs::create_directories(folders.plugins_dir);
    // The folder is "Foo" and the manifest says "foo". The comparison is case-sensitive, so this
    // is the one mismatch counted below.
    write_plugin(folders.plugins_dir, "Foo", plugin_manifest("foo"));
    std::ofstream(folders.plugins_dir / "notes.txt") << "not a plug-in";
    write_plugin(folders.plugins_dir, "empty-id", plugin_manifest(""));
    write_plugin(folders.plugins_dir, "good", plugin_manifest("good"));
    // The log capture is shared, so the counts are taken as a baseline and compared by difference.
    // Exactly one listing may run between baseline and check, since each scan logs its skips
    // again.
    const std::size_t mismatches = log.count("skipping plugin with id mismatch between dir and manifest");
    const std::size_t unreadable = log.count("skipping unreadable plugin manifest");
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"good"});
    EXPECT_EQ(log.count("skipping plugin with id mismatch between dir and manifest"), mismatches + 1);
    // The two are `notes.txt`, a plain file among the folders, and "empty-id", whose manifest has
    // an empty id. Neither stops the scan, and "good" is still listed.
    EXPECT_EQ(log.count("skipping unreadable plugin manifest"), unreadable + 2);
    // The log carries the error's diagnostic form, not the sentence a user sees.
    const std::string empty_id = log.last_line_with("skipping unreadable plugin manifest plugin_id=empty-id");
    EXPECT_NE(empty_id.find("err=EmptyId"), std::string::npos) << empty_id;
    EXPECT_EQ(empty_id.find("manifest plugin.id is empty"), std::string::npos) << empty_id;

    // A built-in folder with "web-radio" hides the user's copy of it.
    folders.bundled_dir = tmp.path() / "bundled";
    write_plugin(*folders.bundled_dir, "web-radio", plugin_manifest("web-radio", "Web radio"));
    write_plugin(folders.plugins_dir, "web-radio", plugin_manifest("web-radio", "Sideloaded"));
    const std::size_t shadows = log.count("sideloaded plugin shadows a bundled id; skipping the sideloaded copy");
    auto listed = list_installed_plugins(services, state->app_pool(), folders);
    ASSERT_TRUE(listed);
    // "good" and the built-in "web-radio" remain; the entries skipped earlier are still on disk
    // and still skipped. Sorted by name, "good" comes before "Web radio", so the built-in one is
    // at index 1.
    ASSERT_EQ(listed->size(), 2U);
    EXPECT_EQ(listed->at(1).name, "Web radio");
    EXPECT_TRUE(listed->at(1).bundled);
    EXPECT_EQ(log.count("sideloaded plugin shadows a bundled id; skipping the sideloaded copy"), shadows + 1);
    auto info = get_plugin_info(services, state->app_pool(), folders, "web-radio");
    // Two layers are tested: the outer result says that the look-up worked, the inner one that a
    // plug-in was found.
    ASSERT_TRUE(info && *info);
    EXPECT_EQ(**info, listed->at(1));
    // An id that breaks the rule counts as "not found", not as an error. "Foo" shows this best, as
    // a folder of that name does exist here.
    for (const char* id : {"../x", "Foo", "a/b"}) {
        auto none = get_plugin_info(services, state->app_pool(), folders, id);
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none) << id;
    }
}

TEST_F(PluginPackagesTest, EnabledStateReadsOneAndTrueOnly) {
    write_plugin(folders.plugins_dir, "src-a", plugin_manifest("src-a", "A", "1", "larkspin:source/v1"));
    write_plugin(folders.plugins_dir, "meta-b",
                 plugin_manifest("meta-b", "B", "1", "larkspin:metadata/v2", "provides = [\"lyrics\"]"));
    write_plugin(folders.plugins_dir, "meta-c", plugin_manifest("meta-c", "C", "1", "larkspin:metadata/v2"));
    // The match is exact: "TRUE" and "yes" count as off. Each round overwrites the same row, so
    // the order of the entries does not matter, except that "false" is what stays stored for
    // "src-a".
    const std::pair<const char*, bool> stored[] = {{"1", true}, {"true", true}, {"TRUE", false}, {"yes", false}, {"false", false}};
    for (const auto& [value, on] : stored) {
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), "plugin.src-a.enabled", value,
                                                    preferences::SettingType::Bool));
        EXPECT_EQ(manage::plugin_enabled(state->app_pool(), "src-a").value(), on) << value;
    }
    // With no row stored, a plug-in is on. Switching off therefore needs a stored value, and
    // deleting the row switches the plug-in on again.
    EXPECT_TRUE(manage::plugin_enabled(state->app_pool(), "never-set").value());
    // An empty `provides` offers every capability.
    auto enrichers = enabled_plugins(state->app_pool(), folders, "larkspin:metadata/v2", "album-info");
    ASSERT_TRUE(enrichers);
    // "meta-b" is left out because it provides only "lyrics", and "src-a" because it is of another
    // kind (and switched off by the loop above).
    EXPECT_EQ(*enrichers, std::vector<std::string>{"meta-c"});
    // A row stored under another value type becomes a switch: value, type and time replaced.
    ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), "plugin.meta-c.enabled", "true",
                                                preferences::SettingType::String));
    ASSERT_TRUE(set_plugin_enabled(services, state->app_pool(), folders, "meta-c", false));
    EXPECT_EQ(preferences::read_app_setting(state->app_pool(), "plugin.meta-c.enabled").value(), "false");
    EXPECT_EQ(db::optional_text(state->app_pool(), "SELECT value_type FROM app_setting WHERE key = ?",
                                "plugin.meta-c.enabled")
                  .value(),
              "bool");
    EXPECT_TRUE(enabled_plugins(state->app_pool(), folders, "larkspin:metadata/v2", "album-info")->empty());

    // The id rule is checked before the installed folders: no "Foo" is installed here, yet the
    // error is about the character and not about a missing plug-in.
    const auto foo = set_plugin_enabled(services, state->app_pool(), folders, "Foo", true);
    ASSERT_FALSE(foo);
    EXPECT_EQ(foo.error().to_string(), "plugin id contains illegal character 'F' (allowed: [a-z0-9-])");
    const auto absent = set_plugin_enabled(services, state->app_pool(), folders, "absent", true);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().to_string(), "plugin not installed (or manifest id mismatch): absent");
    // `value()` unwraps the result and leaves an optional, so this checks that no row was written,
    // not that a row says "false".
    EXPECT_FALSE(preferences::read_app_setting(state->app_pool(), "plugin.absent.enabled").value());
}

// The order of the entries matters: the views come back in manifest order, and the test below
// reaches "token" as index 2. "loud" pairs `sensitive` with a bool, which is stored like a secret
// but shown like a normal switch.
const std::string kOptions = R"(
[[options]]
key = "flag"
type = "bool"
label = "Flag"
[[options]]
key = "service"
type = "enum"
label = { en = "Service", fr = "Service" }
choices = ["a", "b"]
[[options]]
key = "token"
type = "text"
label = "Token"
sensitive = true
[[options]]
key = "loud"
type = "bool"
label = "Loud"
sensitive = true
)";

TEST_F(PluginPackagesTest, OptionsAreCheckedAndSecretsSealedAtRest) {
    write_plugin(folders.plugins_dir, "opts", plugin_manifest("opts", "Opts", "1.0.0", "larkspin:source/v1", kOptions));
    // Passing `std::nullopt` clears the option, which is not the same as storing an empty string.
    auto set = [&](const char* key, std::optional<std::string> value) {
        return options::set_plugin_option(services, folders, "opts", key, value, *seal);
    };
    struct Refusal {
        const char* key;
        std::optional<std::string> value;
        const char* text;
    };
    // The last two entries show that the key is checked for clearing as well: removing an
    // undeclared option is an error, not a silent success.
    const Refusal refusals[] = {
        {"flag", "TRUE", "option flag expects \"true\" or \"false\""},
        {"flag", "1", "option flag expects \"true\" or \"false\""},
        {"service", "c", "option service value not in declared choices"},
        {"other", "x", "unknown option: other"},
        {"other", std::nullopt, "unknown option: other"},
    };
    for (const auto& r : refusals) {
        const auto refused = set(r.key, r.value);
        ASSERT_FALSE(refused) << r.key;
        EXPECT_EQ(refused.error().to_string(), r.text);
    }
    const fs::path file = folders.plugin_data_dir / "opts" / ".plugin-config.json";
    EXPECT_FALSE(fs::exists(file));  // nothing written by a refusal
    ASSERT_TRUE(set("flag", "true"));
    ASSERT_TRUE(set("service", "b"));
    ASSERT_TRUE(set("token", "hunter2-secret"));
    ASSERT_TRUE(set("loud", "false"));
    // Clears the "b" stored three lines up, so the later search for "service" proves that the
    // whole entry leaves the file, key included.
    ASSERT_TRUE(set("service", std::nullopt));
    // No temporary file may be left beside the real one after the writes.
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

    std::stringstream raw;
    raw << std::ifstream(file).rdbuf();
    EXPECT_EQ(raw.str().find("hunter2"), std::string::npos) << raw.str();
    EXPECT_NE(raw.str().find("\"token\": \"sealed:v1:"), std::string::npos) << raw.str();
    // Sealing follows the `sensitive` flag and not the type, so even a plain "false" is unreadable
    // in the file.
    EXPECT_NE(raw.str().find("\"loud\": \"sealed:v1:"), std::string::npos) << raw.str();
    EXPECT_EQ(raw.str().find("service"), std::string::npos);
    EXPECT_EQ(plugin_config::read(file.parent_path(), *seal).value().at("token"), "hunter2-secret");

    // Under a key kept where this session cannot read it (the keyring that keeps
    // it is not there), the secret is neither handed over as its sealed text nor
    // sealed again by a write: both fail and say why.
    const auto marker = tmp.path() / "data" / credential_store::kSecretServiceMarkerFileName;
    // The temporary stream is destroyed at the end of the statement, which closes the file, so the
    // marker exists before the store on the next line is opened. The file writes further down rely
    // on the same thing.
    std::ofstream(marker) << "";
    credential_store::ValueSeal away(credential_store::CredentialStore::open_owner_only(tmp.path() / "data"));
    const auto unread = plugin_config::read(file.parent_path(), away);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().kind, credential_store::CredentialError::Kind::Elsewhere);
    EXPECT_FALSE(options::get_plugin_options(folders, "opts", away));
    // "flag" is no secret itself, but the file also holds sealed entries, and the write fails when
    // those cannot be opened.
    EXPECT_FALSE(options::set_plugin_option(services, folders, "opts", "flag", "false", away));
    std::stringstream after;
    after << std::ifstream(file).rdbuf();
    // `raw` still holds the text read before the failed calls, so this compares the file byte for
    // byte.
    EXPECT_EQ(after.str(), raw.str());
    // The marker goes before the fixture's own `seal` is used again on the same data directory.
    fs::remove(marker);

    auto views = options::get_plugin_options(folders, "opts", *seal);
    ASSERT_TRUE(views) << views.error().to_string();
    // "token" shows `value` null with `isSet` true: the caller learns that a secret is stored but
    // never gets its text. "loud" is sealed in the file, yet its view says `sensitive` false and
    // gives the value. "service" was cleared, so it is null and not set.
    EXPECT_EQ(wire::to_json(*views),
              R"([{"key":"flag","type":"bool","label":"Flag","default":null,"choices":[],"description":null,)"
              R"("value":"true","sensitive":false,"isSet":true},)"
              R"({"key":"service","type":"enum","label":{"en":"Service","fr":"Service"},"default":null,)"
              R"("choices":["a","b"],"description":null,"value":null,"sensitive":false,"isSet":false},)"
              R"({"key":"token","type":"text","label":"Token","default":null,"choices":[],"description":null,)"
              R"("value":null,"sensitive":true,"isSet":true},)"
              R"({"key":"loud","type":"bool","label":"Loud","default":null,"choices":[],"description":null,)"
              R"("value":"false","sensitive":false,"isSet":true}])");

    // A value written by hand before sealing still reads, and is sealed at the next write.
    std::ofstream(file) << R"({"token": "plain-by-hand", "flag": "false", "flag": "true"})";
    EXPECT_EQ(plugin_config::read(file.parent_path(), *seal).value().at("token"), "plain-by-hand");
    EXPECT_EQ(plugin_config::read(file.parent_path(), *seal).value().at("flag"), "true");  // the later duplicate
    // Changes only "loud", but the write covers the whole file, which is how the hand-written
    // token gets sealed too.
    ASSERT_TRUE(set("loud", "true"));
    raw.str("");
    raw << std::ifstream(file).rdbuf();
    EXPECT_EQ(raw.str().find("plain-by-hand"), std::string::npos) << raw.str();
    ASSERT_TRUE(set("token", ""));
    // An empty string is kept in the file, as the next line shows, but the view counts it as not
    // set.
    EXPECT_FALSE(options::get_plugin_options(folders, "opts", *seal)->at(2).is_set);
    EXPECT_EQ(plugin_config::read(file.parent_path(), *seal).value().at("token"), "");

    // A member that is not a string spoils the whole file.
    std::ofstream(file) << R"({"flag": 1})";
    // The read succeeds with an empty map; it does not return an error. That differs from a value
    // that cannot be unsealed, where the read fails.
    EXPECT_TRUE(plugin_config::read(file.parent_path(), *seal).value().empty());

    write_plugin(folders.plugins_dir, "other", plugin_manifest("someone-else"));
    const auto mismatch = options::get_plugin_options(folders, "other", *seal);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().to_string(), "manifest id does not match plugin dir");
    const auto missing = options::get_plugin_options(folders, "missing", *seal);
    ASSERT_FALSE(missing);
    // Only the start of the text is compared: the wrapping "load manifest: " and the kind of
    // failure, not the detail after them.
    EXPECT_TRUE(missing.error().to_string().starts_with("load manifest: manifest io: ")) << missing.error().to_string();
}

TEST_F(PluginPackagesTest, FavouritesUpToAThousandAndACorruptRowReadsEmpty) {
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    EXPECT_TRUE(get_plugin_favorites(**pool, "src")->empty());
    const auto one = wire::from_json<PluginFavorite>(R"({"id":"42","title":"T","artist":"A","artwork_url":"x"})");
    ASSERT_TRUE(one) << one.error();
    // The input spells the field `artwork_url`, while the JSON name is `artworkUrl`. The unknown
    // name is ignored, so the artwork comes out null, as does the absent album. A missing artist,
    // by contrast, is refused on the next line.
    EXPECT_EQ(wire::to_json(*one), R"({"id":"42","title":"T","artist":"A","album":null,"artworkUrl":null})");
    EXPECT_FALSE(wire::from_json<PluginFavorite>(R"({"id":"42","title":"T"})"));
    // The array form gives all five values, the optional ones included.
    for (const char* shorter : {R"(["42","T","A"])", R"(["42","T","A",null])"}) {
        const auto cut = wire::from_json<PluginFavorite>(shorter);
        ASSERT_FALSE(cut) << shorter;
        EXPECT_NE(cut.error().find("expected struct PluginFavorite with 5 elements"), std::string::npos) << cut.error();
    }
    EXPECT_TRUE(wire::from_json<PluginFavorite>(R"(["42","T","A",null,"x"])"));

    // Exactly the limit, which must still be accepted. The last entry gets its own title, so a
    // list that was cut short or reordered would not compare equal when read back.
    std::vector<PluginFavorite> thousand(1000, *one);
    thousand.back().title = "last";
    ASSERT_TRUE(set_plugin_favorites(**pool, "src", thousand));
    std::vector<PluginFavorite> more(1001, *one);
    const auto refused = set_plugin_favorites(**pool, "src", more);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "too many favorites: 1001 (max 1000)");
    const auto back = get_plugin_favorites(**pool, "src");
    ASSERT_TRUE(back);
    // Read after the refused write of 1001 entries, so it also proves that a refusal leaves the
    // stored list as it was.
    EXPECT_EQ(*back, thousand);

    put("UPDATE profile_setting SET value = 'not json' WHERE key = 'plugin.src.favorites'");
    auto& log = test::LogCapture::instance();
    const std::size_t before = log.count("corrupt plugin favorites row; returning empty");
    // One read only, between the two counts. The broken row gives a successful empty list and one
    // log line.
    EXPECT_TRUE(get_plugin_favorites(**pool, "src")->empty());
    EXPECT_EQ(log.count("corrupt plugin favorites row; returning empty"), before + 1);
}

TEST_F(PluginPackagesTest, ListSortsByNameAndShowsFailures) {
    write_plugin(folders.plugins_dir, "b-one", plugin_manifest("b-one", "Beta"));
    // The three module arguments lead to three outcomes: core module bytes give "not-a-component",
    // `std::nullopt` gives "unreadable", and the default, as used for "z-one", passes the quick
    // check.
    write_plugin(folders.plugins_dir, "a-one", plugin_manifest("a-one", "alpha"), test::core_module_bytes());
    write_plugin(folders.plugins_dir, "z-two", plugin_manifest("z-two", "zed"), std::nullopt);
    write_plugin(folders.plugins_dir, "z-one", plugin_manifest("z-one", "Zed"));
    // "zed" and "Zed" are equal once lower-cased, so their order is whatever discovery yields. The
    // test takes that order from discovery itself and does not assume one.
    auto found = manage::discover_installed(folders, false);
    ASSERT_TRUE(found);
    std::vector<std::string> zeds;
    for (const auto& p : *found) {
        if (p.id.starts_with("z-")) zeds.push_back(p.id);
    }
    // The failure recorded by the loader wins over the quick check.
    services.load_failures.record("b-one", tl::unexpected(PluginError{PluginError::Engine{{"bad section", {"at 12"}}}}));
    auto listed = list_installed_plugins(services, state->app_pool(), folders);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 4U);
    EXPECT_EQ(listed->at(0).name, "alpha");
    EXPECT_EQ(listed->at(1).name, "Beta");
    EXPECT_EQ(listed->at(2).id, zeds.at(0));  // equal lower-cased names keep discovery order
    EXPECT_EQ(listed->at(3).id, zeds.at(1));
    // Cut to the first 60 characters, which cover the code and the start of the detail; the rest
    // of the sentence is left open.
    EXPECT_EQ(wire::to_json(*listed->at(0).failure).substr(0, 60),
              R"({"code":"not-a-component","detail":"plugin.wasm is a core We)");
    EXPECT_EQ(listed->at(1).failure->code, PluginFailureCode::LoadFailed);
    // Built from the engine error's message and its context entry, joined with ": " after the
    // "wasm engine" prefix.
    EXPECT_EQ(listed->at(1).failure->detail, "wasm engine: bad section: at 12");
    // Looks the two up by id, since either one may be at index 2 or 3.
    for (const auto& info : *listed) {
        if (info.id == "z-two") {
            EXPECT_EQ(info.failure->code, PluginFailureCode::Unreadable);
        }
        if (info.id == "z-one") {
            EXPECT_FALSE(info.failure);
        }
    }
    // Recording a success clears the earlier failure. The quick check finds nothing wrong with
    // this module, so no failure is left to show.
    services.load_failures.record("b-one", {});
    EXPECT_FALSE(get_plugin_info(services, state->app_pool(), folders, "b-one")->value().failure);
}

TEST_F(PluginPackagesTest, UninstallRemovesFolderDataAndSettingAndRefusesForeignFolders) {
    write_plugin(folders.plugins_dir, "gone", plugin_manifest("gone", "Gone", "1.0.0", "larkspin:source/v1", kOptions));
    // This call and the two after it create one trace each: a data folder, a settings row and a
    // recorded failure. Without them, the checks that uninstalling removes all three would pass
    // without proving anything.
    ASSERT_TRUE(options::set_plugin_option(services, folders, "gone", "flag", "true", *seal));
    ASSERT_TRUE(set_plugin_enabled(services, state->app_pool(), folders, "gone", false));
    services.load_failures.record("gone", tl::unexpected(PluginError{PluginError::WasmNotRegularFile{}}));
    std::atomic<int> stops{0};
    bool streaming = true;
    // The first callable tells whether the plug-in is streaming, the second stops it. Both capture
    // by reference, so setting `streaming` to false further down changes what this same `player`
    // reports.
    StreamStop player{[&] { return streaming; }, [&]() -> tl::expected<void, std::string> {
                          ++stops;
                          return tl::unexpected(std::string("audio command channel closed: gone"));
                      }};
    ASSERT_TRUE(uninstall_plugin(services, state->app_pool(), folders, "gone", player));
    EXPECT_EQ(stops, 1);  // a failed stop does not stop the removal
    EXPECT_FALSE(fs::exists(folders.plugins_dir / "gone"));
    EXPECT_FALSE(fs::exists(folders.plugin_data_dir / "gone"));
    // The row has to go with the plug-in: if "false" stayed behind, a fresh install under the same
    // id would start switched off.
    EXPECT_FALSE(preferences::read_app_setting(state->app_pool(), "plugin.gone.enabled").value());
    EXPECT_FALSE(services.load_failures.get("gone"));

    streaming = false;
    // Uninstalling something that is not there succeeds. The stop count stays at 1 because nothing
    // is streaming any more.
    ASSERT_TRUE(uninstall_plugin(services, state->app_pool(), folders, "never-installed", player));
    EXPECT_EQ(stops, 1);
    write_plugin(folders.plugins_dir, "foreign", plugin_manifest("other-id"));
    const auto foreign = uninstall_plugin(services, state->app_pool(), folders, "foreign", player);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().to_string(), "plugin manifest present but id mismatch (or corrupt): foreign");
    // The refusal must come before any deletion, so the module file is still in place.
    EXPECT_TRUE(fs::exists(folders.plugins_dir / "foreign" / "plugin.wasm"));
    folders.bundled_dir = tmp.path() / "bundled";
    write_plugin(*folders.bundled_dir, "web-radio", plugin_manifest("web-radio"));
    const auto builtin = uninstall_plugin(services, state->app_pool(), folders, "web-radio", player);
    ASSERT_FALSE(builtin);
    EXPECT_EQ(builtin.error().to_string(),
              "plugin web-radio is bundled with Larkspin and cannot be uninstalled (disable it instead)");
    // Built-in plug-ins are refused by where they live, even with a valid manifest and a matching
    // id, and their folder stays.
    EXPECT_TRUE(fs::exists(*folders.bundled_dir / "web-radio"));
}

TEST_F(PluginPackagesTest, OpeningThePluginsFolderCreatesItFirst) {
    std::vector<std::string> opened;
    // Stands in for the launcher and reports success. The target is copied into a string, since a
    // `string_view` does not own its text and the check runs after the call.
    shell::ScopedLauncher launcher([&](std::string_view target) -> tl::expected<void, std::string> {
        opened.emplace_back(target);
        return {};
    });
    // `remove_all` is no error when the folder is absent, so this works whether or not the folder
    // was there before.
    fs::remove_all(folders.plugins_dir);  // as on a first run
    ASSERT_TRUE(open_plugins_folder(folders));
    EXPECT_TRUE(fs::is_directory(folders.plugins_dir));
    ASSERT_EQ(opened.size(), 1U);
    // Looks for the path inside the target and does not demand equality, so the target may carry
    // more than the bare path.
    EXPECT_NE(opened[0].find(folders.plugins_dir.string()), std::string::npos) << opened[0];
}

}  // namespace
}  // namespace larkspin::plugins
