// The setup step's own end on a database this build must not open: it writes its
// record under the setup step's target and hands the refusal back.
#include "app/startup/setup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../db/db_fixture.hpp"
#include "app/base/paths.hpp"
#include "app/db/app_db_open.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/single_instance/single_instance.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::startup {
namespace {

// Points the data folder at a temporary one for the test's length.
class DataHome {
public:
    explicit DataHome(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() {
        if (saved_) ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(SetupStep, AnApplicationDatabaseFromANewerBuildEndsTheStepWithItsRecord) {
    test::TempDir home;
    const DataHome data_home(home.path());
    {
        // An "app.db" that a newer build migrated further.
        const auto root = paths::startup_data_root(paths::kAppIdentifier);
        ASSERT_TRUE(root);
        std::filesystem::create_directories(*root);
        auto pool = app_db::open(*root / "app.db");
        ASSERT_TRUE(pool) << pool.error().to_string();
        test::record_row(**pool, 20990101000000, std::vector<std::uint8_t>(3, 1), 1, "2099-01-01 10:00:00");
        (*pool)->close();
    }
    static constexpr assets::AssetTable kNoAssets({}, {}, {});
    auto context = context::build_app_context(kNoAssets, {"/nonexistent/share", "/nonexistent/state"});
    ASSERT_TRUE(context) << context.error();
    auto app = std::make_shared<framework::AppHandle>();
    app->context = *context;

    constexpr std::string_view kRecord = "larkspin_lib::startup::setup: fatal startup error, exiting";
    auto& logs = test::LogCapture::instance();
    const auto before = logs.count(kRecord);
    const auto done = setup(app, single_instance::HandOver{});
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().as<AppError::SchemaFromTheFuture>(), nullptr) << done.error().to_string();
    EXPECT_EQ(logs.count(kRecord), before + 1);
}

}  // namespace
}  // namespace larkspin::startup
