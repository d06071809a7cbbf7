/*
 * Drives the create, list, rename and delete commands against a real application state and
 * compares the JSON answers with what is left in app.db and in the profile folders. The fixture
 * starts each test in its own temporary folder with no profile, so tests make theirs with create()
 * and use the ids it answers. Creating a profile does not activate it; tests that need an active
 * one call state::activate_profile() themselves. To make one chosen write fail, a test adds an SQL
 * trigger that raises an error on it, and drops the trigger before it needs that write again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>

#include "app/state/activation.hpp"
#include "fixture.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using test::Fails;
using test::Succeeds;

class ProfileLifecycle : public test::ProfilesFixture {};

TEST_F(ProfileLifecycle, CreationRegistersFoldersAMigratedDatabaseAndACanonicalId) {
    // A last-used id that belongs to no profile made here. It must still be 42 after the creation,
    // which shows that creating a profile does not claim this setting.
    exec("INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('app.last_profile_id', '42', 'int', 0)");
    // The name has blanks, a no-break space and a tab around it, as JSON escapes, and all of them
    // are trimmed. The `avatar_hash` sent in is not taken over: the answer and the row both hold
    // null. The unknown `extra` key is no error.
    const auto a = h.call("create_profile", R"({"input":{"name":" \u00a0Ann\t ","avatar_hash":"abc","extra":1}})");
    ASSERT_TRUE(a.ok) << a.json;
    const std::int64_t id = std::stoll(*text("SELECT id FROM profile WHERE name = 'Ann'"));
    // Read back from the row because the time comes from the clock. The answer must give this one
    // value for both `created_at` and `last_used_at`.
    const auto created = *text("SELECT created_at FROM profile WHERE id = " + std::to_string(id));
    EXPECT_EQ(a.json, R"({"id":)" + std::to_string(id) + R"(,"user_id":0,"name":"Ann","color_id":"emerald",)"
                          R"("avatar_hash":null,"data_dir":"profiles/)" + std::to_string(id) +
                          R"(","created_at":)" + created + R"(,"last_used_at":)" + created + R"(,"avatar_path":null})");
    EXPECT_EQ(text("SELECT avatar_hash FROM profile WHERE id = " + std::to_string(id)), std::nullopt);
    // The canonical id is a random UUID in lower case, separate from the numeric row id that names
    // the folder.
    EXPECT_TRUE(std::regex_match(*text("SELECT canonical_id FROM profile WHERE id = " + std::to_string(id)),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    const auto& paths = state->paths();
    for (const auto& dir : {paths.profile_dir(id), paths.profile_artwork_dir(id), paths.remote_artwork_dir(id),
                            paths.profile_motion_dir(id), paths.profile_canvas_dir(id)}) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    }
    // The database exists, is migrated and closed: a switch to it reads its defaults.
    ASSERT_TRUE(fs::exists(paths.profile_db_path(id)));
    EXPECT_FALSE(state->active_profile_id());
    EXPECT_EQ(text("SELECT value FROM app_setting WHERE key = 'app.last_profile_id'"), "42");
    ASSERT_TRUE(state::activate_profile(*state, id));
    // A value nobody has set in this test comes from the migrated database, so an answer here
    // proves that the migrations ran during the creation.
    EXPECT_TRUE(Succeeds(h.call("get_profile_setting", R"({"key":"player.volume"})"), R"("80")"));

    // Colour: absent or null gives emerald, any text (the empty one too) is kept.
    ASSERT_TRUE(h.call("create_profile", R"({"input":{"name":"B","color_id":null}})").ok);
    EXPECT_EQ(text("SELECT color_id FROM profile WHERE name = 'B'"), "emerald");
    ASSERT_TRUE(h.call("create_profile", R"({"input":{"name":"C","color_id":""}})").ok);
    EXPECT_EQ(text("SELECT color_id FROM profile WHERE name = 'C'"), "");
}

TEST_F(ProfileLifecycle, ListingRenamingAndTheActiveProfile) {
    EXPECT_TRUE(Succeeds(h.call("list_profiles"), "[]"));
    EXPECT_TRUE(Succeeds(h.call("get_active_profile"), "null"));
    const auto first = create("First");
    const auto second = create("Second");
    // Set by hand because two profiles made in quick succession could share a time. The list runs
    // from the latest use to the oldest, so Second with 9 comes before First with 5.
    exec("UPDATE profile SET last_used_at = 5 WHERE id = " + std::to_string(first));
    exec("UPDATE profile SET last_used_at = 9 WHERE id = " + std::to_string(second));
    const auto listed = h.call("list_profiles");
    ASSERT_TRUE(listed.ok);
    // Compares the offsets of the two names in the JSON text: the smaller one is listed first.
    // Both names must be present for this to mean anything, which the two create() calls provide.
    EXPECT_LT(listed.json.find("\"Second\""), listed.json.find("\"First\""));

    const auto renamed = h.call("rename_profile", R"({"profileId":)" + std::to_string(first) + R"(,"name":"  Prime "})");
    ASSERT_TRUE(renamed.ok) << renamed.json;
    EXPECT_NE(renamed.json.find(R"("name":"Prime")"), std::string::npos);
    // Renaming a profile to the name it already has must not count as a duplicate of itself.
    EXPECT_TRUE(h.call("rename_profile", R"({"profileId":)" + std::to_string(first) + R"(,"name":"Prime"})").ok);

    ASSERT_TRUE(state::activate_profile(*state, second));
    const auto active = h.call("get_active_profile");
    ASSERT_TRUE(active.ok);
    EXPECT_NE(active.json.find(R"("name":"Second")"), std::string::npos);
    // A picture digest without its file still gives the path.
    exec("UPDATE profile SET avatar_hash = 'ab' WHERE id = " + std::to_string(second));
    EXPECT_NE(h.call("get_active_profile").json.find(
                  R"("avatar_path":")" + state->paths().profile_avatar_path(second).string() + "\""),
              std::string::npos);
}

// A cache move holds the cache-location lock; a profile's folders are not removed
// under it, so the deletion waits for the move to let the lock go.
TEST_F(ProfileLifecycle, DeletionWaitsWhileTheCacheLocationLockIsHeld) {
    // A second profile is needed, since the last remaining one cannot be deleted.
    create("Keep");
    const auto gone = create("Gone");
    std::unique_lock moving(state->cache_location_lock());
    // launch::async forces a second thread. A deferred task would not start until get(), and
    // wait_for() would answer `deferred` instead of `timeout`.
    auto deleting = std::async(std::launch::async,
                               [&] { return h.call("delete_profile", R"({"profileId":)" + std::to_string(gone) + "}"); });
    // Still running after 100 ms means the command is blocked, and the folder check that follows
    // shows it has not removed anything from disk while it waits.
    EXPECT_EQ(deleting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_TRUE(fs::is_directory(state->paths().profile_dir(gone)));
    // The lock has to go before get(), which would otherwise wait forever for a deletion that
    // itself waits for the lock.
    moving.unlock();
    EXPECT_TRUE(Succeeds(deleting.get(), "null"));
    EXPECT_EQ(text("SELECT COUNT(*) FROM profile WHERE id = " + std::to_string(gone)), "0");
}

// Every refusal of creating, renaming and deleting, with what must remain.
TEST_F(ProfileLifecycle, Refusals) {
    const auto keep = create("Keep");
    const auto other = create("Other");
    // The id that the next creation will take. An undone creation gives its id back, so every
    // failing one in the table gets the same id: with Keep as 1 and Other as 2 it is 3 each time.
    // The folder check in the loop relies on this as well.
    const auto next = std::to_string(other + 1);
    const auto rows = [&] { return *text("SELECT COUNT(*) FROM profile"); };
    struct Case {
        const char* what;
        std::string setup;  // SQL run on app.db first
        std::string command, args, answer;
        std::string teardown;
    };
    // RAISE(FAIL) ends the statement with the given text, and `UPDATE OF column` limits a trigger
    // to one write, so each trigger picks the step of the creation that breaks after the row was
    // inserted. The mid-way case uses an AFTER trigger that raises nothing: it deletes the row
    // just as its canonical id is written, so the command finds no row to go on with. The rename
    // and delete cases use the ids of Keep and Other, or 999 for a profile that does not exist.
    const std::vector<Case> cases = {
        {"blank name", "", "create_profile", R"({"input":{"name":" \t "}})", R"("profile name cannot be empty")", ""},
        {"duplicate after trimming", "", "create_profile", R"({"input":{"name":" Keep "}})",
         R"("database error: UNIQUE constraint failed: profile.name")", ""},
        {"data_dir write", "CREATE TRIGGER t BEFORE UPDATE OF data_dir ON profile BEGIN SELECT RAISE(FAIL, 'no dir'); END",
         "create_profile", R"({"input":{"name":"New"}})", R"("database error: no dir")", "DROP TRIGGER t"},
        {"canonical id write",
         "CREATE TRIGGER t BEFORE UPDATE OF canonical_id ON profile BEGIN SELECT RAISE(FAIL, 'no id'); END",
         "create_profile", R"({"input":{"name":"New"}})", R"("database error: no id")", "DROP TRIGGER t"},
        {"row gone mid-way",
         "CREATE TRIGGER t AFTER UPDATE OF canonical_id ON profile BEGIN DELETE FROM profile WHERE id = NEW.id; END",
         "create_profile", R"({"input":{"name":"New"}})",
         "\"profile " + next + " disappeared mid-ensure_canonical_id\"", "DROP TRIGGER t"},
        {"rename blank", "", "rename_profile", R"({"profileId":)" + std::to_string(keep) + R"(,"name":"  "})",
         R"("profile name cannot be empty")", ""},
        {"rename duplicate", "", "rename_profile", R"({"profileId":)" + std::to_string(keep) + R"(,"name":"Other"})",
         R"("database error: UNIQUE constraint failed: profile.name")", ""},
        {"rename missing", "", "rename_profile", R"({"profileId":999,"name":"X"})", R"("profile not found: id=999")", ""},
        {"delete missing", "", "delete_profile", R"({"profileId":999})", R"("profile not found: id=999")", ""},
        {"delete fails", "CREATE TRIGGER t BEFORE DELETE ON profile BEGIN SELECT RAISE(FAIL, 'kept'); END",
         "delete_profile", R"({"profileId":)" + std::to_string(other) + "}", R"("database error: kept")",
         "DROP TRIGGER t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before the setup SQL, so a row left by a failed creation, or lost by a failed
        // deletion, shows up as a difference afterwards.
        const auto before = rows();
        if (!c.setup.empty()) exec(c.setup);
        EXPECT_TRUE(Fails(h.call(c.command, c.args), c.answer));
        // Dropped before the next case, because the triggers share the name `t` and one left over
        // would also break the creation after the loop.
        if (!c.teardown.empty()) exec(c.teardown);
        EXPECT_EQ(rows(), before);
        // The failed renames were aimed at Keep, so its name must be untouched by both the blank
        // and the duplicate attempt.
        EXPECT_EQ(text("SELECT name FROM profile WHERE id = " + std::to_string(keep)), "Keep");
        // A failed creation leaves no folder behind.
        EXPECT_FALSE(fs::exists(state->paths().profile_dir(other + 1)));
    }
    // The undone name can be used again.
    EXPECT_NE(create("New"), 0);
}

TEST_F(ProfileLifecycle, AFailedOpenIsUndoneAndAFailedUndoLeavesTheRowWithAWarning) {
    const auto first = create("First");
    // A folder where the database file must go makes the open fail.
    const auto id = first + 1;
    // Makes the parent profile folder as well, so the undo has to remove a folder that was there
    // before the command ran and that holds this unexpected directory.
    fs::create_directories(state->paths().profile_db_path(id));
    const auto a = h.call("create_profile", R"({"input":{"name":"Broken"}})");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(text("SELECT COUNT(*) FROM profile WHERE name = 'Broken'"), "0");
    EXPECT_FALSE(fs::exists(state->paths().profile_dir(id)));

    // The first undo removed the folder, so the obstacle is put back. The id is the same again,
    // because the row of Broken was deleted.
    fs::create_directories(state->paths().profile_db_path(id));
    // Now the undo fails too: opening the database breaks the creation, and this trigger stops the
    // row from being deleted.
    exec("CREATE TRIGGER t BEFORE DELETE ON profile BEGIN SELECT RAISE(FAIL, 'stuck'); END");
    EXPECT_FALSE(h.call("create_profile", R"({"input":{"name":"Orphan"}})").ok);
    exec("DROP TRIGGER t");
    // The row stays because it could not be deleted, yet its folder is removed all the same: the
    // two halves of the undo do not depend on each other.
    EXPECT_EQ(text("SELECT COUNT(*) FROM profile WHERE name = 'Orphan'"), "1");
    EXPECT_FALSE(fs::exists(state->paths().profile_dir(id)));
}

TEST_F(ProfileLifecycle, DeletionRefusesTheActiveAndTheLastProfile) {
    const auto only = create("Only");
    // No profile is active here, so this refusal comes from the count alone.
    EXPECT_TRUE(Fails(h.call("delete_profile", R"({"profileId":)" + std::to_string(only) + "}"),
                      R"("cannot delete the last remaining profile")"));
    const auto other = create("Other");
    // With two profiles the rule about the last one no longer applies, which leaves being active
    // as the reason for the next refusal.
    ASSERT_TRUE(state::activate_profile(*state, only));
    EXPECT_TRUE(Fails(h.call("delete_profile", R"({"profileId":)" + std::to_string(only) + "}"),
                      R"("cannot delete the active profile; switch to another profile first")"));
    EXPECT_TRUE(fs::exists(state->paths().profile_dir(only)));
    // Any other profile may go, and with no profile active any profile but the last.
    state::deactivate(*state);
    EXPECT_TRUE(Succeeds(h.call("delete_profile", R"({"profileId":)" + std::to_string(only) + "}"), "null"));
    EXPECT_FALSE(fs::exists(state->paths().profile_dir(only)));
    EXPECT_TRUE(fs::exists(state->paths().profile_dir(other)));
}

TEST_F(ProfileLifecycle, DeletionForgetsTheLastUsedIdAndRemovesOnlyOwnedCacheFolders) {
    const auto a = create("A");
    const auto b = create("B");
    const auto c = create("C");
    // Writes or overwrites one row of app_setting. The values are pasted into the SQL text, so
    // they must not contain a single quote.
    const auto setting = [&](const std::string& key, const std::string& value) {
        exec("INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at) VALUES ('" + key + "', '" + value +
             "', 'string', 0)");
    };
    const fs::path owned = tmp.path() / "owned";
    const fs::path foreign = tmp.path() / "foreign";
    // Both roots get the same folders for A and B, so what is removed later depends on the root
    // and the id, not on what the folders hold.
    for (const auto& root : {owned, foreign}) {
        for (const auto id : {a, b}) fs::create_directories(root / "profiles" / std::to_string(id) / "artwork");
    }
    // The marker file is what makes a root owned. The foreign root is named in a setting too but
    // has no marker, and its folder for A must survive the deletion.
    std::ofstream(owned / ".larkspin-cache") << "marker\n";
    setting("storage.cache_root", owned.string());
    setting("storage.cache_root_pending_cleanup", foreign.string());

    // The last-used id names C while A is deleted, so the setting must stay. Below it names B, the
    // profile being deleted, and then the row must go.
    setting("app.last_profile_id", std::to_string(c));
    EXPECT_TRUE(Succeeds(h.call("delete_profile", R"({"profileId":)" + std::to_string(a) + "}"), "null"));
    EXPECT_EQ(text("SELECT value FROM app_setting WHERE key = 'app.last_profile_id'"), std::to_string(c));
    EXPECT_FALSE(fs::exists(owned / "profiles" / std::to_string(a)));
    // Only the folder of the deleted id goes; the one of B beside it under the same root is kept.
    EXPECT_TRUE(fs::exists(owned / "profiles" / std::to_string(b)));
    EXPECT_TRUE(fs::exists(foreign / "profiles" / std::to_string(a)));
    EXPECT_FALSE(fs::exists(state->paths().profile_dir(a)));

    setting("app.last_profile_id", std::to_string(b));
    // Folders that are already gone are no failure.
    fs::remove_all(state->paths().profile_dir(b));
    // The owned cache folder of B goes as well, so both places the deletion cleans up are already
    // empty. C still exists, so B is not the last profile.
    fs::remove_all(owned / "profiles" / std::to_string(b));
    EXPECT_TRUE(Succeeds(h.call("delete_profile", R"({"profileId":)" + std::to_string(b) + "}"), "null"));
    EXPECT_EQ(text("SELECT value FROM app_setting WHERE key = 'app.last_profile_id'"), std::nullopt);
}

TEST_F(ProfileLifecycle, AFailedForgetKeepsTheFolders) {
    const auto a = create("A");
    // Keeps A from being the last profile, which would be refused before any of the steps under
    // test.
    create("B");
    exec("INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('app.last_profile_id', '" +
         std::to_string(a) + "', 'int', 0)");
    // Lets the profile row be deleted but fails the removal of the last-used id that follows it.
    exec("CREATE TRIGGER t BEFORE DELETE ON app_setting BEGIN SELECT RAISE(FAIL, 'setting kept'); END");
    EXPECT_TRUE(Fails(h.call("delete_profile", R"({"profileId":)" + std::to_string(a) + "}"),
                      R"("database error: setting kept")"));
    // The order of a deletion shows here: the row goes first, then the setting, then the folders.
    // A failure at the setting is reported, does not bring the row back, and stops the command
    // before it touches the disk.
    EXPECT_EQ(text("SELECT COUNT(*) FROM profile WHERE id = " + std::to_string(a)), "0");
    EXPECT_TRUE(fs::exists(state->paths().profile_dir(a)));
}

}  // namespace
}  // namespace larkspin
