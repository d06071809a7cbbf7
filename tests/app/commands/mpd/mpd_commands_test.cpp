/*
 * Drives the MPD configuration and status commands against a real app database, credential store
 * and server worker. A save goes through the command table, writes rows into app_setting and the
 * password into the credential store, and then starts, restarts or stops the server through the
 * shared handle. The tests check the result from three sides: the stored rows and secrets, the
 * JSON the commands answer with, and what a client sees on the server's port. Because started
 * servers take real ports, one outer test runs the whole suite inside its own network namespace.
 */
#include <gtest/gtest.h>

#include "support/first_start.hpp"
#include "support/json_value.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/harness.hpp"
#include "app/commands/mpd/mpd_commands.hpp"
#include "app/mpd/server/mpd_worker.hpp"
#include "app/state/app_state.hpp"
#include "support/held_port.hpp"
#include "support/line_socket.hpp"
#include "support/network_namespace.hpp"
#include "support/process_memory.hpp"
#include "core/db/pool.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using test::Fails;
using test::Succeeds;

// The status before any start. It is compared as text, keys in order, and the tests of refused
// saves use it to show that no start was even tried, since a try would leave enabled as true.
constexpr const char* kStoppedNeverStarted =
    R"({"enabled":false,"running":false,"bound_address":null,"port":null,"last_error":null})";

// A started server listens on every interface, so the suite runs in a network
// namespace of its own.
TEST(MpdCommandsOuter, RunInANetworkNamespaceOfTheirOwn) {
    // The number is how many tests the filter has to find, so it must change along with the suite.
    // The filter's dot keeps this outer test from matching itself.
    test::expect_passed_in_network_namespace("MpdCommands.*", 12);
}

// Holds one app state, credential store and MPD handle over a temporary data folder. Tests change
// settings either through the command or, to get texts in that the command would refuse, straight
// in the table.
class MpdCommands : public test::OwnNetworkNamespaceTest {
protected:
    void SetUp() override {
        test::OwnNetworkNamespaceTest::SetUp();
        // Without a usable namespace the rest is left out, so state and handle stay null.
        if (!set_up()) return;
        commands::register_mpd_commands(h.table);
        // The data folder needs its app database before the state is built on it.
        auto seeded = test::seed_data_root(tmp.path(), test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        state = std::move(*AppState::build(AppPaths::create(tmp.path())));
        credentials = credential_store::CredentialStore::open_owner_only(tmp.path() / "credentials");
        // The worker keeps this function, so it holds the state weakly and does not prolong its
        // life. Once the state is gone, the function returns false and the job is not posted.
        const std::weak_ptr<AppState> weak = state;
        handle = mpd::MpdHandle::start_worker([weak](std::function<void()> job) {
            auto owner = weak.lock();
            return owner && owner->mpd_worker().post(std::move(job));
        });
        h.app->state->manage(state);
        h.app->state->manage(credentials);
        h.app->state->manage(handle);
    }
    void TearDown() override {
        // Stops the server while state and credentials still exist, as the members are destroyed
        // only after TearDown. The handle is null when SetUp left early.
        if (handle) handle->shut_down();
    }

    // The ASSERT ends just this helper: a failure is recorded, but the calling test goes on.
    void exec(const std::string& sql) {
        ASSERT_TRUE(state->app_pool().with_connection([&](db::SqliteConnection& c) { return c.exec(sql); })) << sql;
    }
    // Writes a row past the command and its checks, as type 'string', and replaces one that is
    // there already. This is how the tests store texts such as "+" or "65536".
    void store_setting(const std::string& key, const std::string& value) {
        ASSERT_TRUE(state->app_pool().with_connection([&](db::SqliteConnection& c) {
            return c.execute("INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at) "
                             "VALUES (?, ?, 'string', 0)",
                             key, value);
        }));
    }
    // value and value_type of one row; none without a row.
    std::optional<std::pair<std::string, std::string>> setting_row(const std::string& key) {
        // Two layers are unwrapped here: the outer one is a failed query, the inner one a missing
        // row. Both come back as none.
        auto row = state->app_pool().with_connection(
            [&](db::SqliteConnection& c) -> tl::expected<std::optional<std::pair<std::string, std::string>>, DatabaseError> {
                auto stmt = c.prepare("SELECT value, value_type FROM app_setting WHERE key = ?");
                if (!stmt) return tl::unexpected(stmt.error());
                if (auto b = stmt->bind(1, key); !b) return tl::unexpected(b.error());
                auto step = stmt->step();
                if (!step) return tl::unexpected(step.error());
                if (!*step) return std::nullopt;
                return std::make_pair(*stmt->column_text(0), *stmt->column_text(1));
            });
        return row ? *row : std::nullopt;
    }

    // Pastes the text into the arguments as it is, so a test can pass the object form or the array
    // form. Returns the server status the command answers with; a refused save is recorded as a
    // failure and yields a JSON null.
    wire::Value set_config(const std::string& cfg) {
        const auto a = h.call("mpd_set_config", R"({"cfg":)" + cfg + "}");
        EXPECT_TRUE(a.ok) << a.json;
        return test::parse_json(a.ok ? a.json : "null");
    }

    // Declared first and so destroyed last: the database and the credentials lie in this folder
    // and are closed before it goes.
    test::TempDir tmp;
    test::CommandHarness h;
    std::shared_ptr<AppState> state;
    std::shared_ptr<credential_store::CredentialStore> credentials;
    std::shared_ptr<mpd::MpdHandle> handle;
};

TEST_F(MpdCommands, StoredTextsReadWithTheirDefaults) {
    // Nothing is stored yet, so these are the defaults. The password field is part of the answer
    // but stays empty; has_password tells whether there is one.
    EXPECT_TRUE(Succeeds(h.call("mpd_get_config"), R"({"enabled":false,"port":6600,"password":"","has_password":false,"max_connections":100,"connection_timeout":60})"));
    struct Case {
        const char* enabled;
        const char* port;
        bool want_enabled;
        int want_port;
    };
    // Enabled is true for the exact text "1" alone: "true", "yes" and " 1" all read as false. A
    // port may have a leading plus, so "+6601" reads as 6601, and 65535 is the highest that is
    // kept. Zero, a minus, 65536 or text that is no number give the default 6600, without an
    // error.
    const Case cases[] = {
        {"1", "+6601", true, 6601}, {"true", "0", false, 6600},  {"yes", "-1", false, 6600},
        {" 1", "65536", false, 6600}, {"0", "66000", false, 6600}, {"1", "6600 ", true, 6600},
        {"", "abc", false, 6600},    {"1", "+", true, 6600},     {"1", "65535", true, 65535},
        {"1", "", true, 6600},
    };
    for (const auto& c : cases) {
        store_setting("mpd.enabled", c.enabled);
        store_setting("mpd.port", c.port);
        const auto a = h.call("mpd_get_config");
        ASSERT_TRUE(a.ok) << a.json;
        const auto cfg = test::parse_json(a.json);
        // The messages quote the stored text, so that blanks and empty texts show up in a failure.
        EXPECT_EQ(cfg["enabled"], c.want_enabled) << '"' << c.enabled << '"';
        EXPECT_EQ(cfg["port"], c.want_port) << '"' << c.port << '"';
    }
    // The connection cap and the connection timeout read alike, each with its own default.
    struct CountCase {
        // One stored text goes into both rows, and the two wanted values differ just where the
        // default steps in.
        const char* stored;
        std::uint32_t want_cap;
        std::uint32_t want_timeout;
    };
    // The limit is that of 32 bits without a sign: 4294967295 is kept, while 4294967296 gives the
    // defaults 100 and 60. Zero gives them too, as does a trailing blank: "12 " is not read as 12.
    const CountCase counts[] = {
        {"250", 250, 250},   {"+7", 7, 7},          {"4294967295", 4294967295u, 4294967295u},
        {"0", 100, 60},      {"-1", 100, 60},       {"4294967296", 100, 60},
        {"12 ", 100, 60},    {"", 100, 60},
    };
    for (const auto& c : counts) {
        store_setting("mpd.max_connections", c.stored);
        store_setting("mpd.connection_timeout", c.stored);
        const auto a = h.call("mpd_get_config");
        ASSERT_TRUE(a.ok) << a.json;
        const auto cfg = test::parse_json(a.json);
        EXPECT_EQ(cfg["max_connections"], c.want_cap) << '"' << c.stored << '"';
        EXPECT_EQ(cfg["connection_timeout"], c.want_timeout) << '"' << c.stored << '"';
    }
}

TEST_F(MpdCommands, APlainPasswordRowMovesIntoTheCredentialStore) {
    // An earlier password as plain text in the table. Reading the configuration is what moves it,
    // so the get command writes here.
    store_setting("mpd.password", "old plain secret");
    const char* kAnswer = R"({"enabled":false,"port":6600,"password":"","has_password":true,"max_connections":100,"connection_timeout":60})";
    EXPECT_TRUE(Succeeds(h.call("mpd_get_config"), kAnswer));
    // The row has to be gone, not just emptied, or the plain text would stay in the database.
    EXPECT_EQ(setting_row("mpd.password"), std::nullopt);
    EXPECT_EQ(credentials->read("mpd.password").value(), std::optional<std::string>("old plain secret"));
    // Read again, now from the store alone.
    EXPECT_TRUE(Succeeds(h.call("mpd_get_config"), kAnswer));
}

TEST_F(MpdCommands, SavingWritesTheRowsAndKeepsThePasswordOutOfTheTable) {
    // An older row keeps its value type; the new ones are written as text.
    exec("INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('mpd.port', '1', 'int', 0)");
    // A plain row left from before must neither survive the save nor win over the password given
    // with it.
    store_setting("mpd.password", "stale plain");
    set_config(R"({"enabled":false,"port":6700,"password":"s3cret"})");
    EXPECT_EQ(setting_row("mpd.enabled"), std::make_pair(std::string("0"), std::string("string")));
    // The value changes but the type stays 'int', so a save updates an existing row and does not
    // replace it whole.
    EXPECT_EQ(setting_row("mpd.port"), std::make_pair(std::string("6700"), std::string("int")));
    // The cap was not given, and its default is written out as a row all the same.
    EXPECT_EQ(setting_row("mpd.max_connections"), std::make_pair(std::string("100"), std::string("string")));
    EXPECT_EQ(setting_row("mpd.password"), std::nullopt);
    EXPECT_EQ(credentials->read("mpd.password").value(), std::optional<std::string>("s3cret"));
    // The answer tells that there is a password but does not give it back, even right after it was
    // set.
    EXPECT_TRUE(Succeeds(h.call("mpd_get_config"), R"({"enabled":false,"port":6700,"password":"","has_password":true,"max_connections":100,"connection_timeout":60})"));

    // Both counts differ from their defaults here, so reading them back shows that they came from
    // the rows.
    set_config(R"({"enabled":false,"port":6700,"password":"s3cret","max_connections":7,"connection_timeout":5})");
    EXPECT_EQ(setting_row("mpd.max_connections"), std::make_pair(std::string("7"), std::string("string")));
    EXPECT_EQ(setting_row("mpd.connection_timeout"), std::make_pair(std::string("5"), std::string("string")));
    EXPECT_TRUE(Succeeds(h.call("mpd_get_config"),
                         R"({"enabled":false,"port":6700,"password":"","has_password":true,"max_connections":7,"connection_timeout":5})"));

    // Leaving the password out clears it, and with it the store's entry; the cap
    // left out is the default again.
    set_config(R"({"enabled":false,"port":6700})");
    // With no password and no has_password in the record, nothing asks to keep the old one, and
    // the entry is removed, not set to an empty text.
    EXPECT_EQ(credentials->read("mpd.password").value(), std::nullopt);
    EXPECT_TRUE(Succeeds(h.call("mpd_get_config"), R"({"enabled":false,"port":6700,"password":"","has_password":false,"max_connections":100,"connection_timeout":60})"));
}

// The settings page sends back the record it read, which never holds the
// password: only a password given, or has_password false, changes the stored one.
TEST_F(MpdCommands, TheRecordReadSavedBackKeepsThePasswordAndOnlyAChangeAltersIt) {
    // Stores the password that the record read next must be able to keep without containing it.
    set_config(R"({"enabled":false,"port":6701,"password":"s3cret"})");
    const auto read_back = h.call("mpd_get_config");
    ASSERT_TRUE(read_back.ok) << read_back.json;
    // The first case sends this record back and relies on has_password being true in it.
    ASSERT_EQ(test::parse_json(read_back.json)["has_password"], true) << read_back.json;
    struct Case {
        std::string cfg;
        std::optional<std::string> stored_after;
    };
    // A password that is not empty wins, whatever has_password says. An empty or missing one keeps
    // the stored password if has_password or keep_password is true, and clears it otherwise. The
    // first row is the full record as read: password "" with has_password true, so it keeps.
    const Case cases[] = {
        {read_back.json, "s3cret"},
        {R"({"enabled":false,"port":6701,"has_password":true})", "s3cret"},
        {R"({"enabled":false,"port":6701,"password":"","keep_password":true})", "s3cret"},
        {R"({"enabled":false,"port":6701,"password":"n3w","has_password":true})", "n3w"},
        {R"({"enabled":false,"port":6701,"password":"n3w","has_password":false})", "n3w"},
        {R"({"enabled":false,"port":6701,"password":"n3w"})", "n3w"},
        {R"({"enabled":false,"port":6701,"password":"","has_password":false,"max_connections":100})", std::nullopt},
        {R"({"enabled":false,"port":6701})", std::nullopt},
    };
    for (const auto& c : cases) {
        // Puts the known password back, since a case before may have changed or cleared it.
        ASSERT_TRUE(credentials->write("mpd.password", "s3cret")) << c.cfg;
        set_config(c.cfg);
        EXPECT_EQ(credentials->read("mpd.password").value(), c.stored_after) << c.cfg;
        const auto answer = h.call("mpd_get_config");
        // The next read must agree with the store: has_password is true exactly when an entry is
        // left.
        EXPECT_EQ(test::parse_json(answer.json)["has_password"], c.stored_after.has_value()) << c.cfg;
    }
}

TEST_F(MpdCommands, ArgumentsThatDoNotFitAreRefusedBeforeAnythingIsSaved) {
    // Enabled and port are required; the other fields may be left out, but a null in their place
    // is refused. Numbers must fit their type, and the text "1" is not taken for a boolean, unlike
    // in the stored rows.
    for (const char* cfg : {R"({"port":6600})", R"({"enabled":true})", R"({"enabled":true,"port":65536})",
                            R"({"enabled":true,"port":-1})", R"({"enabled":"1","port":6600})",
                            R"({"enabled":true,"port":6600,"password":null})",
                            R"({"enabled":true,"port":6600,"max_connections":-1})",
                            R"({"enabled":true,"port":6600,"max_connections":null})",
                            R"({"enabled":true,"port":6600,"connection_timeout":-1})",
                            R"({"enabled":true,"port":6600,"connection_timeout":null})"}) {
        const auto a = h.call("mpd_set_config", std::string(R"({"cfg":)") + cfg + "}");
        EXPECT_FALSE(a.ok) << cfg;
        // Just the fixed start of the message is compared; what follows depends on the field.
        EXPECT_TRUE(a.json.starts_with(R"("invalid args `cfg` for command `mpd_set_config`: )")) << a.json;
    }
    // A cap that would refuse every client is refused too.
    EXPECT_TRUE(Fails(h.call("mpd_set_config", R"({"cfg":{"enabled":true,"port":0,"max_connections":0}})"),
                      R"("max_connections must be at least 1")"));
    // So is a timeout that would close every client at once.
    EXPECT_TRUE(Fails(h.call("mpd_set_config", R"({"cfg":{"enabled":true,"port":0,"connection_timeout":0}})"),
                      R"("connection_timeout must be at least 1")"));
    // None of the refused calls may have written a row, and the status below shows that none
    // started the server.
    EXPECT_EQ(setting_row("mpd.enabled"), std::nullopt);
    EXPECT_TRUE(Succeeds(h.call("mpd_get_status"), kStoppedNeverStarted));
}

// The array form holds the three settings alone: the password may be left off,
// and neither a shorter nor a longer array is taken.
TEST_F(MpdCommands, TheArrayFormIsEnabledPortAndAnOptionalPassword) {
    // Position decides the meaning: enabled, port, password. The values are saved just as from the
    // object form.
    set_config(R"([false,6702,"pw"])");
    EXPECT_EQ(credentials->read("mpd.password").value(), std::optional<std::string>("pw"));
    // Leaving off the third element clears the password, as leaving out the field does in the
    // object form.
    set_config("[false,6703]");
    EXPECT_EQ(credentials->read("mpd.password").value(), std::nullopt);
    EXPECT_EQ(setting_row("mpd.port"), std::make_pair(std::string("6703"), std::string("string")));
    const std::string refused = R"("invalid args `cfg` for command `mpd_set_config`: )";
    // Two elements are enough, as shown above, although the message for shorter arrays speaks of
    // 3. Four is already one too many: the cap and the timeout cannot be given in this form.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "invalid length 0, expected struct MpdConfig with 3 elements"},
        {"[true]", "invalid length 1, expected struct MpdConfig with 3 elements"},
        {R"([true,6600,"",5])", "invalid length 4, expected fewer elements in array"},
        {R"([true,6600,"",5,60,true,false])", "invalid length 7, expected fewer elements in array"},
    };
    for (const auto& [cfg, error] : cases) {
        const auto a = h.call("mpd_set_config", std::string(R"({"cfg":)") + cfg + "}");
        ASSERT_FALSE(a.ok) << cfg;
        EXPECT_TRUE(a.json.starts_with(refused + error)) << a.json;
    }
    // Still the port of the last good save: the refused arrays with 6600 did not reach the table.
    EXPECT_EQ(setting_row("mpd.port"), std::make_pair(std::string("6703"), std::string("string")));
}

TEST_F(MpdCommands, TheSavedConnectionCapBoundsTheClientsOfTheNextStart) {
    // Port 0 lets the system choose, so the real port has to be read from the status.
    const auto status = set_config(R"({"enabled":true,"port":0,"max_connections":2})");
    ASSERT_EQ(status["running"], true) << status;
    const auto port = static_cast<std::uint16_t>(test::as<int>(status["port"]));
    // These two stay open to the end of the test and fill the cap of two.
    test::LineSocket first(port);
    test::LineSocket second(port);
    // Waiting for both greetings makes sure the server has counted these clients before the third
    // one connects.
    EXPECT_EQ(first.read_until("\n"), "OK MPD 0.23.0\n");
    EXPECT_EQ(second.read_until("\n"), "OK MPD 0.23.0\n");
    test::LineSocket third(port);
    // The client over the cap gets an error line in place of the greeting and is then cut off, so
    // it learns why.
    EXPECT_EQ(third.read_until("\n"), "ACK [52@0] {} too many connections\n");
    EXPECT_TRUE(third.closed_by_peer());
}

TEST_F(MpdCommands, AFailedSaveChangesNothingAndStartsNothing) {
    // The trigger lets other settings through and aborts the insert of the port, so the save
    // breaks in the middle of its rows.
    exec("CREATE TRIGGER refuse_port BEFORE INSERT ON app_setting WHEN NEW.key = 'mpd.port' "
         "BEGIN SELECT RAISE(ABORT, 'port refused'); END");
    EXPECT_TRUE(Fails(h.call("mpd_set_config", R"({"cfg":{"enabled":true,"port":0,"password":"pw"}})"),
                      R"("database error: port refused")"));
    EXPECT_EQ(setting_row("mpd.enabled"), std::nullopt);  // rolled back with the port
    // The password given with the failed save must not be in the store either, although the store
    // is not part of the database.
    EXPECT_EQ(credentials->read("mpd.password").value(), std::nullopt);
    EXPECT_TRUE(Succeeds(h.call("mpd_get_status"), kStoppedNeverStarted));
}

TEST_F(MpdCommands, PortZeroRunsOnASystemPortAndTheNextLoadReadsTheDefault) {
    // The server's runtime runs from the worker's start, before any server does.
    EXPECT_TRUE(test::wait_until([] { return test::threads_named("mpd-rt") == 2; }));
    // An empty password is the same as none: has_password is false in the configuration read at
    // the end.
    const auto status = set_config(R"({"enabled":true,"port":0,"password":""})");
    ASSERT_EQ(status["running"], true) << status;
    const int port = test::as<int>(status["port"]);
    EXPECT_GT(port, 0);
    // The bound address ends in the port really taken, not in the 0 that was asked for.
    EXPECT_TRUE(test::as<std::string>(status["bound_address"]).ends_with(":" + std::to_string(port))) << status;
    EXPECT_EQ(status["last_error"], nullptr);
    // Keys in their order, as the settings page reads them.
    EXPECT_TRUE(Succeeds(h.call("mpd_get_status"), R"({"enabled":true,"running":true,"bound_address":")" +
                                                       test::as<std::string>(status["bound_address"]) +
                                                       R"(","port":)" + std::to_string(port) + R"(,"last_error":null})"));

    // A greeting and an answered ping show that the server truly serves, beyond what the status
    // says.
    test::LineSocket client(static_cast<std::uint16_t>(port));
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.read_until("\n"), "OK MPD 0.23.0\n");
    ASSERT_TRUE(client.send("ping\n"));
    EXPECT_EQ(client.read_until("\n"), "OK\n");

    // The row keeps the 0 as it was given. Reading it gives 6600, as 0 counts as no valid port
    // there, so a later load does not ask for a system port again.
    EXPECT_EQ(setting_row("mpd.port"), std::make_pair(std::string("0"), std::string("string")));
    EXPECT_TRUE(Succeeds(h.call("mpd_get_config"), R"({"enabled":true,"port":6600,"password":"","has_password":false,"max_connections":100,"connection_timeout":60})"));
}

TEST_F(MpdCommands, ATakenPortMovesToTheNextOneAndAFullRangeFailsWithTheLastError) {
    // Holds a port the system picked, so the server's first choice is sure to be in use.
    test::HeldPort taken(0);
    ASSERT_NE(taken.port(), 0);
    const auto moved = set_config(R"({"enabled":true,"port":)" + std::to_string(taken.port()) + "}");
    ASSERT_EQ(moved["running"], true) << moved;
    // The next port, unless a test running beside this one holds it just then: the
    // server then takes the first free one after it, within the range.
    const int moved_port = test::as<int>(moved["port"]);
    // The server tries the wanted port and the nine after it: with 40000 taken, the answer lies
    // between 40001 and 40009.
    EXPECT_GT(moved_port, taken.port());
    EXPECT_LE(moved_port, taken.port() + 9);
    EXPECT_TRUE(test::as<std::string>(moved["bound_address"]).ends_with(":" + std::to_string(moved_port)));

    // Ten consecutive ports held by "another program".
    std::vector<std::unique_ptr<test::HeldPort>> range;
    // Zero means that no free range was found yet; it also ends the search loop as soon as it is
    // set.
    std::uint16_t first = 0;
    // Steps through starting ports until ten in a row can be held: 21000, 21137, 21274 and so on,
    // below 60000.
    for (std::uint16_t base = 21000; base < 60000 && first == 0; base += 137) {
        // Lets go of the ports held by the try before, which had broken off.
        range.clear();
        for (std::uint16_t p = base; p < base + 10; ++p) {
            auto held = std::make_unique<test::HeldPort>(p);
            // A port that differs from the one asked for means it could not be held, so this start
            // is given up and the range stays short of ten.
            if (held->port() != p) break;
            range.push_back(std::move(held));
        }
        if (range.size() == 10) first = base;
    }
    ASSERT_NE(first, 0) << "no ten free ports in a row";
    // The server from the first half of the test is still running. This save ends it too, so the
    // failed start leaves no server at all.
    const auto failed = set_config(R"({"enabled":true,"port":)" + std::to_string(first) + "}");
    EXPECT_EQ(failed, test::parse_json(R"({"enabled":true,"running":false,"bound_address":null,"port":null,)"
                                       R"("last_error":"bind :)" +
                                       std::to_string(first) + R"(: Address already in use"})"))
        << failed;
    // A stop keeps the error (only a good start clears it) and `enabled` of the last start.
    const auto stopped = set_config(R"({"enabled":false,"port":6600})");
    // The status describes the last start and not the saved setting, so enabled is still true
    // after a save that turned it off.
    EXPECT_EQ(stopped["enabled"], true);
    EXPECT_EQ(stopped["running"], false);
    EXPECT_EQ(stopped["last_error"], failed["last_error"]);
    // A system port gets around the held range, and the good start clears the error.
    const auto restarted = set_config(R"({"enabled":true,"port":0})");
    EXPECT_EQ(restarted["running"], true);
    EXPECT_EQ(restarted["last_error"], nullptr);
}

TEST_F(MpdCommands, DisablingOrRestartingEndsEveryClientOfTheOldStart) {
    const auto first = set_config(R"({"enabled":true,"port":0,"password":"pw"})");
    ASSERT_EQ(first["running"], true) << first;
    const auto port = static_cast<std::uint16_t>(test::as<int>(first["port"]));
    // This connection is kept open over the restart, to see that the server closes it.
    test::LineSocket before_restart(port);
    ASSERT_EQ(before_restart.read_until("\n"), "OK MPD 0.23.0\n");
    // The password of the configuration reaches the connections.
    ASSERT_TRUE(before_restart.send("status\npassword pw\nping\n"));
    EXPECT_EQ(before_restart.read_until("OK\nOK\n"),
              "ACK [4@0] {} you don't have permission for this command\nOK\nOK\n");

    // The same configuration again is a full restart on the same port.
    const auto second = set_config(R"({"enabled":true,"port":)" + std::to_string(port) + R"(,"password":""})");
    // The old listener must have let go of the port before the new one binds; otherwise the server
    // would move on to the next port.
    EXPECT_EQ(second["port"], port);
    // The new server has the same port, but the clients of the old one are not carried over.
    EXPECT_TRUE(before_restart.closed_by_peer());

    // A client of the second start, to see that a plain stop closes connections as a restart does.
    test::LineSocket before_stop(port);
    ASSERT_EQ(before_stop.read_until("\n"), "OK MPD 0.23.0\n");
    // A stop keeps `enabled` of the last start.
    EXPECT_TRUE(Succeeds(h.call("mpd_set_config", R"({"cfg":{"enabled":false,"port":0}})"),
                         R"({"enabled":true,"running":false,"bound_address":null,"port":null,"last_error":null})"));
    EXPECT_TRUE(before_stop.closed_by_peer());
    // A closed client alone would not show that the listener is gone, so a new connection has to
    // fail as well.
    test::LineSocket after_stop(port);
    EXPECT_FALSE(after_stop.connected());
}

TEST_F(MpdCommands, PlayerEventsFromTheInterfaceWakeIdleClients) {
    const auto status = set_config(R"({"enabled":true,"port":0})");
    const auto port = static_cast<std::uint16_t>(test::as<int>(status["port"]));
    // Several events can wake the same subsystem: a change of state and a change of track both
    // report as player, while the queue reports as playlist and the volume as mixer.
    const std::pair<const char*, const char*> cases[] = {
        {"player:state", "player"},   {"player:track-changed", "player"},    {"player:queue-changed", "playlist"},
        {"player:volume-changed", "mixer"}, {"player:options-changed", "options"},
    };
    for (const auto& [event, subsystem] : cases) {
        // A new client for each event, so that repeated events from one round cannot answer the
        // next.
        test::LineSocket client(port);
        ASSERT_EQ(client.read_until("\n"), "OK MPD 0.23.0\n");
        ASSERT_TRUE(client.send("idle\n"));
        // The idle subscribes once its line is read: repeat the event until it lands.
        std::optional<std::string> answer;
        // At most 100 rounds of 50 milliseconds, about five seconds, before the event counts as
        // lost. A round without an answer leaves it empty and the loop goes on.
        for (int i = 0; i < 100 && !answer; ++i) {
            // The payload is null for all of them, so the event's name alone must decide what is
            // woken.
            h.app->emit(event, "null");
            answer = client.read_until("OK\n", std::chrono::milliseconds(50));
        }
        // An idle without names waits for any subsystem, so the exact answer also shows that no
        // other one was reported along with it.
        EXPECT_EQ(answer, std::string("changed: ") + subsystem + "\nOK\n") << event;
    }
}

}  // namespace
}  // namespace larkspin
