// The active profile as the running program sees it: the first start creates and
// activates "Default", a last-profile record naming a deleted profile falls back
// to the most recently used one, a profile only created does not take over the
// next start, and a switch is remembered across a restart.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/db/app_db_open.hpp"
#include "core/db/pool.hpp"
#include "core/repository/profiles.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::call;
using test::Program;

fs::path data_root(const fs::path& home) { return home / "data" / "app.larkspin" / "larkspin"; }

// Waits until the program answers with `active` as its active profile ("null"
// for none); a profile switch may still be under way.
std::string wait_for_active(Program& program, const fs::path& home, const std::string& active) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string last;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!program.wait_for_address(0ms).empty()) {
            last = call(home, "get_app_info", "{}").out;
            if (last.find("\"active_profile_id\":" + active + "}") != std::string::npos) return active;
        }
        if (program.exit_status()) return "exited";
        std::this_thread::sleep_for(50ms);
    }
    return last;
}

std::string profile_rows(const fs::path& app_db) {
    auto pool = app_db::open(app_db);
    EXPECT_TRUE(pool);
    std::string rows;
    const auto listed = ProfileRepository(**pool).list();
    EXPECT_TRUE(listed);
    for (const auto& p : listed.value_or(std::vector<Profile>{})) {
        rows += std::to_string(p.id) + "|" + p.name + "|" + p.color_id + "|" + p.data_dir + ";";
    }
    (*pool)->close();
    return rows;
}

// Profiles "older" (1) and "recent" (2, used last) and a last-profile record
// naming profile 7, which no longer exists.
void seed_two_profiles_and_a_deleted_record(const fs::path& app_db_path) {
    fs::create_directories(app_db_path.parent_path());
    auto pool = std::move(*app_db::open(app_db_path));
    ProfileRepository repo(*pool);
    ASSERT_TRUE(repo.create(NewProfile{"older", "blue", std::nullopt, 100}));
    ASSERT_TRUE(repo.create(NewProfile{"recent", "rose", std::nullopt, 300}));
    ASSERT_TRUE(pool->with_connection([](db::SqliteConnection& c) {
        return c.exec("INSERT INTO app_setting (key, value, value_type, updated_at) "
                      "VALUES ('app.last_profile_id', '7', 'int', 1)");
    }));
    pool->close();
}

TEST(ProfileProcess, TheFirstStartCreatesDefaultAndSwitchesAreRemembered) {
    test::TempDir home;
    {
        Program program(home.path());
        ASSERT_EQ(wait_for_active(program, home.path(), "1"), "1");
        EXPECT_TRUE(fs::is_regular_file(data_root(home.path()) / "profiles" / "1" / "data.db"));

        const auto missing = call(home.path(), "switch_profile", R"({"profileId":99})");
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out, R"("profile not found: id=99")");

        EXPECT_EQ(call(home.path(), "deactivate_profile", "{}").out, "null");
        EXPECT_EQ(wait_for_active(program, home.path(), "null"), "null");
        const auto switched = call(home.path(), "switch_profile", R"({"profileId":1})");
        EXPECT_EQ(switched.status, 0);
        EXPECT_EQ(switched.out.rfind(R"({"id":1,"user_id":0,"name":"Default","color_id":"emerald",)", 0), 0u)
            << switched.out;
        EXPECT_EQ(wait_for_active(program, home.path(), "1"), "1");
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
    EXPECT_EQ(profile_rows(data_root(home.path()) / "app.db"), "1|Default|emerald|profiles/1;");
}

TEST(ProfileProcess, ALastProfileRecordNamingADeletedProfileFallsBackToTheMostRecent) {
    test::TempDir home;
    const auto app_db_path = data_root(home.path()) / "app.db";
    seed_two_profiles_and_a_deleted_record(app_db_path);
    {
        Program program(home.path());
        ASSERT_EQ(wait_for_active(program, home.path(), "2"), "2");
        EXPECT_EQ(call(home.path(), "switch_profile", R"({"profileId":1})").status, 0);
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
    // No default profile was added; the switch made "older" the most recent and
    // decides the next start.
    EXPECT_EQ(profile_rows(app_db_path), "1|older|blue|;2|recent|rose|;");
    Program again(home.path());
    EXPECT_EQ(wait_for_active(again, home.path(), "1"), "1");
    EXPECT_EQ(again.stop(SIGTERM), 0);
}

// Creation stamps the new profile as just used; only a switch may make it the one
// the next start opens, whether the start before chose by a record or without one.
TEST(ProfileProcess, AProfileOnlyCreatedDoesNotOpenAtTheNextStart) {
    struct Case {
        const char* name;
        bool seeded;             // two profiles and a record naming a deleted one
        std::string opened;      // the profile the first start opens
        std::string created;     // the id create_profile gives "Guest"
    };
    const Case cases[] = {
        {"first start, no record", false, "1", "2"},
        {"record naming a deleted profile", true, "2", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        if (c.seeded) seed_two_profiles_and_a_deleted_record(data_root(home.path()) / "app.db");
        {
            Program program(home.path());
            ASSERT_EQ(wait_for_active(program, home.path(), c.opened), c.opened);
            const auto created = call(home.path(), "create_profile", R"({"input":{"name":"Guest"}})");
            ASSERT_EQ(created.status, 0) << created.out;
            ASSERT_EQ(created.out.rfind(R"({"id":)" + c.created + ",", 0), 0u) << created.out;
            EXPECT_EQ(program.stop(SIGTERM), 0);
        }
        {
            Program again(home.path());
            EXPECT_EQ(wait_for_active(again, home.path(), c.opened), c.opened);
            EXPECT_EQ(call(home.path(), "switch_profile", R"({"profileId":)" + c.created + "}").status, 0);
            EXPECT_EQ(again.stop(SIGTERM), 0);
        }
        Program switched(home.path());
        EXPECT_EQ(wait_for_active(switched, home.path(), c.created), c.created);
        EXPECT_EQ(switched.stop(SIGTERM), 0);
    }
}

}  // namespace
}  // namespace larkspin
