// The text a failed start-up ends with: a full disk gets its remedy, whichever
// error kind carries it; other failures keep their text alone.
#include "app/startup/fatal.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>
#include <thread>

namespace larkspin::startup::fatal {
namespace {

TEST(StartupFailureText, AFullDiskSaysWhereToFreeSpace) {
    const DatabaseError full{"database or disk is full", 13};
    const DatabaseError busy{"database is locked", 5};
    struct Case {
        AppError error;
        bool full;
    };
    const Case cases[] = {
        {AppError(full), true},
        {AppError(CoreError(CoreError::Database{full})), true},
        {AppError(MigrationError{"while committing migration 1: database or disk is full", full}), true},
        {AppError(IoError::from(std::make_error_code(std::errc::no_space_on_device), "writing x")), true},
        {AppError(busy), false},
        {AppError(MigrationError{"checksum", std::nullopt}), false},
        {AppError(IoError::from(std::make_error_code(std::errc::permission_denied))), false},
    };
    for (const auto& c : cases) {
        const std::string plain = c.error.to_string();
        SCOPED_TRACE(plain);
        EXPECT_EQ(is_disk_full(c.error), c.full);
        const std::string hinted = plain + " \u2014 free space on /home/u/.local/share/larkspin and start again";
        EXPECT_EQ(failure_text(c.error, std::filesystem::path("/home/u/.local/share/larkspin")),
                  c.full ? hinted : plain);
    }
    EXPECT_EQ(failure_text(AppError(full), std::nullopt),
              "database error: database or disk is full \u2014 free space on the disk and start again");
}

TEST(StartupErrorDialog, AFailingDialogEndsOnlyItsOwnThread) {
    std::thread::id shown_on;
    on_dialog_thread([&] {
        shown_on = std::this_thread::get_id();
        throw std::runtime_error("no display for the box");
    });
    // Back here, so the exit that follows the dialog still runs.
    EXPECT_NE(shown_on, std::thread::id());
    EXPECT_NE(shown_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace larkspin::startup::fatal
