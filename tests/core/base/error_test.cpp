/*
 * Checks the two texts a CoreError gives, one table row per kind: to_string for display, and debug
 * with the kind's name around its payload.
 */
#include "core/base/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace larkspin {
namespace {

// What the user sees and what a log record carries, for each kind of core error.
TEST(CoreErrorText, EachKindDisplaysAndDebugsAsItsOwnText) {
    struct Case {
        CoreError error;
        std::string display;
        std::string debug;
    };
    // Display puts a prefix before the Database, Io and Audio messages, while other() passes its
    // text through bare. Debug quotes string payloads and escapes the quotes inside them, as the
    // Audio row shows, but leaves the profile id a plain number. The database code 10 appears in
    // neither text.
    const Case cases[] = {
        {CoreError(CoreError::Database{DatabaseError{"disk I/O error", 10}}), "database error: disk I/O error",
         R"x(Database("disk I/O error"))x"},
        {CoreError(CoreError::Io{IoError{"No such file or directory (os error 2)", {}}}),
         "io error: No such file or directory (os error 2)", R"x(Io("No such file or directory (os error 2)"))x"},
        {CoreError(CoreError::ProfileNotFound{7}), "profile not found: id=7", "ProfileNotFound(7)"},
        {CoreError(CoreError::NoActiveProfile{}), "no profile is currently active", "NoActiveProfile"},
        {CoreError(CoreError::Audio{"device \"hw:0\" gone"}), "audio error: device \"hw:0\" gone",
         R"x(Audio("device \"hw:0\" gone"))x"},
        {CoreError::other("nothing to play"), "nothing to play", R"x(Other("nothing to play"))x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.to_string(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

}  // namespace
}  // namespace larkspin
