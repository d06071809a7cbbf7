// The network-source and network-cache commands through the command table, on
// a real profile database (read back with sqlite3), against a private smbd and
// nginx's WebDAV module on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/commands/network/network_commands.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/source_changes.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/activation.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "harness.hpp"
#include "support/held_port.hpp"
#include "support/http_peers.hpp"
#include "support/network_source_profile.hpp"
#include "support/smbd_peer.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Fails;
using test::Succeeds;

// The password of the private smbd. Tests also search the database dump and the source listing for
// this text to show that it does not leak, so it must not occur there for another reason.
constexpr const char* kPassword = "s3cret-pw";

// Makes the missing parent folders and writes `size` bytes of 'x', replacing a file of the same
// name. The unnamed stream closes at the end of its statement, so the full size is on disk when
// this returns.
void put_file(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// The text as a JSON string, for comparing error answers. Nothing is escaped, so `text` must hold
// no quote or backslash.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The share, smbd and nginx live for the whole suite, while the harness and the watcher belong to
// one test. A file that one test puts on the share is still there for the next, so a test must not
// count on a folder that another may have filled.
class NetworkLibraryCommands : public test::NetworkSourceProfileTest {
protected:
    // The temporary folder comes first, because the served files and both servers' own folders lie
    // inside it.
    static void SetUpTestSuite() {
        share_dir_ = new test::TempDir();
        const auto music = share_dir_->path() / "music";
        put_file(music / "Music" / "a.flac", 1000);
        put_file(music / "Music" / "b.flac", 10);
        put_file(music / "Music" / "Rock" / "c.flac", 10);
        put_file(share_dir_->path() / "www" / "dav" / "x.ogg", 5);
        smbd_ = new test::SmbdPeer(share_dir_->path() / "smbd", {{"music", music, false}}, kPassword);
        dav_ = new test::NginxPeer(share_dir_->path() / "www", share_dir_->path() / "nginx", test::webdav_nginx_options());
    }
    // The servers go before the folder they work in. If the set-up ended early, the pointers not
    // yet set are null and deleting them does nothing.
    static void TearDownTestSuite() {
        delete dav_;
        delete smbd_;
        delete share_dir_;
    }

    // The base set-up runs first because `state` and `seal`, handed to the app below, come from
    // it. A failed ASSERT returns from here at once, which leaves `watcher` null.
    void SetUp() override {
        NetworkSourceProfileTest::SetUp();
        // smbd is shared, and AStoppedOrSilentServerIsUnreachable leaves it stopped, so it is
        // started again when it is not running.
        ASSERT_TRUE(smbd_->running() || smbd_->start()) << smbd_->failure();
        ASSERT_FALSE(dav_->base().empty()) << dav_->failure();
        offline::set_offline(false);
        commands::register_network_library_commands(h.table);
        h.app->state->manage(state);
        h.app->state->manage(seal);
        watcher = std::make_shared<watcher::FolderWatcher>(watcher::WatcherOptions{});
        h.app->state->manage(watcher);
        // Turns each notice of changed sources into an app event, which is what changed_events()
        // counts. The listener is kept outside the fixture and holds h.app, so TearDown must
        // replace it with an empty one.
        netlib::set_sources_changed_listener([app = h.app](netlib::SourcesChange) { app->emit(netlib::kSourcesChangedEvent, "null"); });
        // Library 1 is the default of add(). Folder rows refer to it by foreign key, so without
        // this row no addition could be stored.
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
    }
    // Also after a set-up that failed before the watcher was made.
    void TearDown() override {
        netlib::set_sources_changed_listener({});
        if (watcher) watcher->stop_all();
        offline::set_offline(false);
        NetworkSourceProfileTest::TearDown();
    }

    // The JSON of an SMB source with the right credentials unless told otherwise. Values are
    // pasted in unescaped, and an empty `root` means the top of the share.
    std::string smb_input(const std::string& share = "music", const std::string& root = "Music",
                          const std::string& password = kPassword) const {
        return R"({"kind":"smb","name":"NAS","endpoint":")" + smbd_->endpoint() + R"(","share":")" + share +
               R"(","root":")" + root + R"(","username":")" + smbd_->user() + R"(","password":")" + password + "\"}";
    }
    // A failed connection test is still a successful call here: the failure is in the answer's
    // "test" part and "folderId" is null. Only other errors, such as the database's, make the
    // answer itself fail.
    test::Answer add(const std::string& input, int library = 1) {
        return h.call("network_source_add", R"({"libraryId":)" + std::to_string(library) + R"(,"input":)" + input + "}");
    }
    // The 36 characters drop the newline that ends sqlite3's output. With several sources this is
    // the first one's id, and with none it is empty.
    std::string uuid() { return sqlite("SELECT uuid FROM network_source;").substr(0, 36); }
    // Counting also takes the recorded events away, those of other names included. A call whose
    // result is ignored therefore starts a new count.
    std::size_t changed_events() {
        std::size_t n = 0;
        for (const auto& e : h.take_events()) n += e.name == netlib::kSourcesChangedEvent;
        return n;
    }

    static inline test::TempDir* share_dir_ = nullptr;
    static inline test::SmbdPeer* smbd_ = nullptr;
    static inline test::NginxPeer* dav_ = nullptr;
    test::CommandHarness h;
    std::shared_ptr<watcher::FolderWatcher> watcher;
};

TEST_F(NetworkLibraryCommands, ATestAnswersTheEntryCountOrTheFailuresCodeAndText) {
    EXPECT_TRUE(Succeeds(h.call("network_source_test", R"({"input":)" + smb_input() + "}"),
                         R"({"ok":true,"code":null,"detail":null,"entries":3})"));
    EXPECT_TRUE(Succeeds(h.call("network_source_test", R"({"input":)" + smb_input("music", "", "wrong") + "}"),
                         R"({"ok":false,"code":"auth","detail":"access refused: wrong user name or password","entries":null})"));
    const auto missing = h.call("network_source_test", R"({"input":)" + smb_input("nothing", "") + "}");
    EXPECT_TRUE(missing.ok);
    EXPECT_NE(missing.json.find(R"("code":"not-found","detail":"not found")"), std::string::npos) << missing.json;

    // The input object is left open on purpose: each case below either adds "allowPlainHttp" or
    // closes it at once, so the two differ in that field alone.
    const std::string dav = R"({"kind":"webdav","name":"","endpoint":")" + dav_->base() + R"(/dav/")";
    EXPECT_TRUE(Succeeds(h.call("network_source_test", R"({"input":)" + dav + R"(,"allowPlainHttp":true}})"),
                         R"({"ok":true,"code":null,"detail":null,"entries":1})"));
    // Plain HTTP has to be allowed explicitly. The refusal has a code of its own and no detail
    // text.
    EXPECT_TRUE(Succeeds(h.call("network_source_test", R"({"input":)" + dav + "}}"),
                         R"({"ok":false,"code":"plain-http","detail":null,"entries":null})"));
}

TEST_F(NetworkLibraryCommands, AStoppedOrSilentServerIsUnreachable) {
    // The shortened limits hold while `limits` is in scope, so the silent port is given up after
    // about 1.5 s.
    netlib::ScopedTimeLimits limits({1500ms, 1500ms, 1500ms, 1500ms, 50ms, 1500ms});
    test::HeldPort silent(0);
    const std::string input = R"({"kind":"smb","name":"","endpoint":"127.0.0.1:)" + std::to_string(silent.port()) +
                              R"(","share":"music"})";
    EXPECT_TRUE(Succeeds(h.call("network_source_test", R"({"input":)" + input + "}"),
                         R"({"ok":false,"code":"unreachable","detail":"unreachable: no answer in time","entries":null})"));
    // The source is tested at the address smbd had. The end of the detail text is not compared,
    // only its start.
    smbd_->stop();
    const auto stopped = h.call("network_source_test", R"({"input":)" + smb_input() + "}");
    EXPECT_TRUE(stopped.ok);
    EXPECT_NE(stopped.json.find(R"("code":"unreachable","detail":"unreachable: )"), std::string::npos) << stopped.json;
}

TEST_F(NetworkLibraryCommands, AnAdditionStoresOneSealedSourceThatLaterFoldersShare) {
    const auto first = add(smb_input());
    ASSERT_TRUE(first.ok) << first.json;
    EXPECT_EQ(first.json, R"({"test":{"ok":true,"code":null,"detail":null,"entries":3},"folderId":1})");
    EXPECT_EQ(sqlite("SELECT count(*) FROM network_source;"), "1\n");
    // The dump prints every table as SQL, so the password would be found in whichever column it
    // had been stored as plain text.
    const auto dump = test::tool_output({"sqlite3", (*state->profile_pool())->database_path().string(), ".dump"});
    EXPECT_EQ(dump.find(kPassword), std::string::npos);
    EXPECT_TRUE(sqlite("SELECT secret FROM network_source;").starts_with("sealed:v1:"));
    const std::string id = uuid();
    EXPECT_EQ(sqlite("SELECT path FROM library_folder;"), "lsnet://" + id + "/Music\n");
    // At least one, not exactly one: the check that follows the reload can change the source's
    // state and raise another event.
    EXPECT_GE(changed_events(), 1u);

    // A second folder of the same share, under another name: the credentials are
    // written again, the name stays.
    const auto sealed_before = sqlite("SELECT secret FROM network_source;");
    // Slashes around the share and a leading backslash on the root (JSON "\\Jazz" is \Jazz) must
    // be dropped before the share is compared. Otherwise "/music/" would count as another share
    // and get a second row, and the stored path would not end in "/Jazz".
    const std::string second = R"({"kind":"smb","name":"Other","endpoint":")" + smbd_->endpoint() +
                               R"(","share":"/music/","root":"\\Jazz","username":")" + smbd_->user() +
                               R"(","password":")" + kPassword + "\"}";
    put_file(share_dir_->path() / "music" / "Jazz" / "j.flac", 3);
    const auto again = add(second);
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_EQ(again.json, R"({"test":{"ok":true,"code":null,"detail":null,"entries":1},"folderId":2})");
    EXPECT_EQ(sqlite("SELECT count(*), name FROM network_source;"), "1|NAS\n");
    // Sealing the same password again gives a different text, so the inequality shows that the
    // secret was written anew.
    EXPECT_NE(sqlite("SELECT secret FROM network_source;"), sealed_before);
    EXPECT_EQ(sqlite("SELECT path FROM library_folder ORDER BY id;"),
              "lsnet://" + id + "/Music\nlsnet://" + id + "/Jazz\n");

    const auto listed = h.call("network_source_list");
    ASSERT_TRUE(listed.ok) << listed.json;
    // The value of "state" is left out, because the check may or may not have finished by now.
    EXPECT_NE(listed.json.find(R"("hasPassword":true,"plainHttp":false,"state":)"), std::string::npos) << listed.json;
    for (const char* folder : {R"({"id":1,"path":"Music"})", R"({"id":2,"path":"Jazz"})"})
        EXPECT_NE(listed.json.find(folder), std::string::npos) << listed.json;
    EXPECT_EQ(listed.json.find(kPassword), std::string::npos);
}

// With Music stored, the same root, the root Music/Rock below it and the empty root above it are
// each refused with their own wording. The message names the folder by source name and path, and
// no refusal adds a row.
TEST_F(NetworkLibraryCommands, OverlappingFoldersAreRefusedWithTheirRelation) {
    ASSERT_TRUE(add(smb_input()).ok);
    EXPECT_TRUE(Fails(add(smb_input()), quoted("the folder is the library folder NAS/Music")));
    EXPECT_TRUE(Fails(add(smb_input("music", "Music/Rock")), quoted("the folder is inside the library folder NAS/Music")));
    EXPECT_TRUE(Fails(add(smb_input("music", "")), quoted("the folder contains the library folder NAS/Music")));
    EXPECT_EQ(sqlite("SELECT count(*) FROM library_folder;"), "1\n");
}

TEST_F(NetworkLibraryCommands, AFailedAdditionLeavesNothingStored) {
    // A missing library: the folder's foreign key refuses it.
    const auto no_library = add(smb_input(), 42);
    EXPECT_FALSE(no_library.ok);
    EXPECT_NE(no_library.json.find("database error: "), std::string::npos) << no_library.json;

    // An insert that fails undoes the folder it follows.
    sqlite("CREATE TRIGGER refuse BEFORE INSERT ON network_source BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const auto refused = add(smb_input());
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("refused"), std::string::npos) << refused.json;
    sqlite("DROP TRIGGER refuse;");

    // A server that cannot be reached, or offline mode: nothing is written.
    EXPECT_TRUE(Succeeds(add(smb_input("music", "Music", "wrong")),
                         R"({"test":{"ok":false,"code":"auth","detail":"access refused: wrong user name or password","entries":null},"folderId":null})"));
    offline::set_offline(true);
    EXPECT_TRUE(Succeeds(add(smb_input()),
                         R"({"test":{"ok":false,"code":"offline","detail":"offline mode is enabled","entries":null},"folderId":null})"));
    // One check covers all four failed additions: a row left by any of them would show here.
    EXPECT_EQ(sqlite("SELECT (SELECT count(*) FROM library_folder) || '|' || (SELECT count(*) FROM network_source);"),
              "0|0\n");
}

TEST_F(NetworkLibraryCommands, ListShowsTheLiveHealthOfEachSource) {
    EXPECT_TRUE(Succeeds(h.call("network_source_list"), "[]"));
    ASSERT_TRUE(add(smb_input()).ok);
    // The check that follows the reload finds the share.
    ASSERT_TRUE(test::wait_until([&] { return h.call("network_source_list").json.find(R"("state":"online")") != std::string::npos; }));
    // Sources that the registry does not hold for this database read as unreachable.
    netlib::sources::set_active_profile(profile_id);
    const auto unloaded = h.call("network_source_list");
    EXPECT_NE(unloaded.json.find(R"("state":"unreachable","lastError":null)"), std::string::npos) << unloaded.json;
}

TEST_F(NetworkLibraryCommands, AStoppedServerFlipsTheSourceOnceAndReadsGiveUpWithinTheirBudget) {
    ASSERT_TRUE(add(smb_input()).ok);
    const auto source = netlib::sources::get(uuid());
    ASSERT_TRUE(source);
    ASSERT_TRUE(test::wait_until([&] { return source->state() == netlib::SourceState::Online; }));
    // A read that works while smbd runs shows that the later failure comes from stopping it.
    ASSERT_TRUE(netlib::read_range_blocking(source, "Music/a.flac", 0, 100));
    // Drops the events of the addition and of going online, so that the count below holds only
    // what follows the stop.
    changed_events();

    netlib::ScopedTimeLimits limits({3s, 3s, 3s, 1500ms, 100ms, 3s});
    smbd_->stop();
    const auto started = std::chrono::steady_clock::now();
    const auto read = netlib::read_range_blocking(source, "Music/a.flac", 0, 100);
    // The 8 s leave room above the longest limit of 3 s for a slow machine, and still catch a read
    // that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    ASSERT_FALSE(read);
    // The read reports a general text, while the source keeps the particular reason in detail().
    EXPECT_EQ(read.error().display(), "unreachable: network source unreachable");
    EXPECT_EQ(source->state(), netlib::SourceState::Unreachable);
    EXPECT_TRUE(source->detail()->starts_with("unreachable: ")) << *source->detail();
    // Another failure on a source already unreachable must not announce the change again, hence
    // exactly one event below.
    EXPECT_FALSE(netlib::list_folder_blocking(source, "Music"));
    EXPECT_EQ(changed_events(), 1u);

    offline::set_offline(true);
    // Offline mode is reported ahead of the unreachable state that the source still has.
    EXPECT_EQ(netlib::read_range_blocking(source, "Music/a.flac", 0, 1).error().display(), "offline mode is enabled");
    offline::set_offline(false);

    // Back again: leaving offline mode checks the unreachable source.
    ASSERT_TRUE(smbd_->start());
    EXPECT_TRUE(Succeeds(h.call("set_offline_mode", R"({"enabled":false})"), "null"));
}

TEST_F(NetworkLibraryCommands, RemovalTakesFoldersTracksTheRowAndTheCachedCopies) {
    ASSERT_TRUE(add(smb_input()).ok);
    put_file(share_dir_->path() / "music" / "Jazz" / "j.flac", 3);
    ASSERT_TRUE(add(smb_input("music", "Jazz")).ok);
    const std::string id = uuid();
    // The track is inserted by hand, as no scan runs here. It belongs to folder 1, the Music
    // folder added first.
    put("INSERT INTO track (library_id, folder_id, file_path, file_hash, file_size, file_modified, title, duration_ms, "
        "added_at, is_available) VALUES (1, 1, ?, 'h', 1, 1, 't', 1000, 1, 1)",
        "lsnet://" + id + "/Music/a.flac");
    // Cached copies carry the first 8 characters of the source's id in their names. Removal must
    // take the finished and the unfinished copy of this source and leave the one that starts with
    // ffffffff.
    const auto cache = state->paths().profile_cache_dir(profile_id) / "network-audio";
    put_file(cache / (id.substr(0, 8) + "-0123.flac"), 4);
    put_file(cache / (id.substr(0, 8) + "-4567.flac.00.in-flight"), 4);
    put_file(cache / "ffffffff-0123.flac", 4);

    const auto row_id = sqlite("SELECT id FROM network_source;");
    // The query's output ends in a newline, which is cut off: "1\n" becomes 1.
    EXPECT_TRUE(Succeeds(h.call("network_source_remove", R"({"id":)" + row_id.substr(0, row_id.size() - 1) + "}"),
                         "null"));
    EXPECT_EQ(sqlite("SELECT (SELECT count(*) FROM library_folder) || '|' || (SELECT count(*) FROM track) || '|' || "
                     "(SELECT count(*) FROM network_source);"),
              "0|0|0\n");
    EXPECT_FALSE(fs::exists(cache / (id.substr(0, 8) + "-0123.flac")));
    EXPECT_FALSE(fs::exists(cache / (id.substr(0, 8) + "-4567.flac.00.in-flight")));
    EXPECT_TRUE(fs::exists(cache / "ffffffff-0123.flac"));
    EXPECT_FALSE(netlib::sources::get(id));

    // The events of the real removal are dropped first. Removing an unknown id then succeeds and
    // announces nothing.
    h.take_events();
    EXPECT_TRUE(Succeeds(h.call("network_source_remove", R"({"id":77})"), "null"));
    EXPECT_TRUE(h.take_events().empty());
}

TEST_F(NetworkLibraryCommands, NewCredentialsReplaceTheStoredOnesAndTheLiveSource) {
    ASSERT_TRUE(add(smb_input()).ok);
    const auto before = netlib::sources::get(uuid());
    // A user name of blanks and an empty password both count as absent and are stored as NULL, not
    // as empty text.
    EXPECT_TRUE(Succeeds(h.call("network_source_set_credentials", R"({"id":1,"username":"  ","password":""})"), "null"));
    EXPECT_EQ(sqlite("SELECT username IS NULL, secret IS NULL FROM network_source;"), "1|1\n");
    const auto after = netlib::sources::get(uuid());
    ASSERT_TRUE(after);
    // A different object shows that the live source was replaced and does not go on with the old
    // credentials.
    EXPECT_NE(after, before);
    // Blanks around the user name are trimmed before it is stored.
    EXPECT_TRUE(Succeeds(h.call("network_source_set_credentials",
                                R"({"id":1,"username":" )" + smbd_->user() + R"( ","password":")" + kPassword + "\"}"),
                         "null"));
    EXPECT_EQ(sqlite("SELECT username FROM network_source;"), smbd_->user() + "\n");
    EXPECT_TRUE(sqlite("SELECT secret FROM network_source;").starts_with("sealed:v1:"));
    // An id that no source has is answered like a success.
    EXPECT_TRUE(Succeeds(h.call("network_source_set_credentials", R"({"id":9,"username":null,"password":null})"),
                         "null"));
}

TEST_F(NetworkLibraryCommands, TheCacheIsMeasuredClearedAndItsLimitReRead) {
    // The cache folder may not exist yet: it then measures as empty, and clearing it removes
    // nothing.
    EXPECT_TRUE(Succeeds(h.call("network_cache_info"), R"({"bytes":0,"entries":0})"));
    EXPECT_TRUE(Succeeds(h.call("network_cache_clear"), "0"));
    const auto cache = state->paths().profile_cache_dir(profile_id) / "network-audio";
    put_file(cache / "aaaaaaaa-1.flac", 3);
    put_file(cache / "aaaaaaaa-2.flac", 4);
    // An unfinished copy is not measured but is cleared: the info is 3 + 4 = 7 bytes in 2 entries,
    // while clearing removes 3 files. The subfolder is neither counted nor removed.
    put_file(cache / "aaaaaaaa-3.flac.0123456789abcdef.in-flight", 10);
    fs::create_directories(cache / "sub");
    EXPECT_TRUE(Succeeds(h.call("network_cache_info"), R"({"bytes":7,"entries":2})"));
    EXPECT_TRUE(Succeeds(h.call("network_cache_clear"), "3"));
    EXPECT_TRUE(fs::exists(cache / "sub"));
    EXPECT_TRUE(Succeeds(h.call("network_cache_info"), R"({"bytes":0,"entries":0})"));

    ASSERT_TRUE(Succeeds(h.call("network_source_list"), "[]"));  // the registry now holds this profile
    netlib::sources::set_active_profile(profile_id);
    // The setting is in units of 1073741824 bytes. An absent or unreadable value gives 5 of them,
    // 0 is raised to 1, and 501 is lowered to 500, which is 536870912000 bytes.
    const std::pair<const char*, std::uint64_t> limits[] = {
        {nullptr, 5368709120}, {"abc", 5368709120}, {"0", 1073741824}, {"501", 536870912000}};
    for (const auto& [value, bytes] : limits) {
        SCOPED_TRACE(value ? value : "(absent)");
        // Deleting first makes the absent case true and keeps the insert from meeting the row of
        // the round before.
        sqlite("DELETE FROM profile_setting WHERE key = 'network.cache_max_gb';");
        if (value)
            sqlite(std::string("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES "
                               "('network.cache_max_gb', '") + value + "', 'int', 0);");
        EXPECT_TRUE(Succeeds(h.call("network_cache_limit_changed"), "null"));
        EXPECT_EQ(netlib::sources::cache_max_bytes(), bytes);
    }
}

TEST_F(NetworkLibraryCommands, WithoutAProfileTheCommandsSaySo) {
    // After this no profile is active, and each command must answer with that error instead of an
    // empty result.
    state::deactivate(*state);
    for (const char* name : {"network_source_list", "network_cache_info", "network_cache_clear",
                             "network_cache_limit_changed"})
        EXPECT_TRUE(Fails(h.call(name), quoted("no profile is currently active"))) << name;
}

}  // namespace
}  // namespace larkspin
