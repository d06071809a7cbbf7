// Display texts of the error types and the error value a failed command answers.
#include <gtest/gtest.h>

#include "app/base/error.hpp"
#include "app/ipc/encode.hpp"

namespace larkspin {
namespace {

// Each row pairs an error with the exact text to_string() must give. A wrapped CoreError shows its
// own text with nothing added, so both NoActiveProfile variants read the same, while DatabaseError
// and MigrationError get a prefix.
TEST(AppErrorText, DisplayTexts) {
    struct Case {
        AppError error;
        const char* text;
    };
    // Some fields shape the text and others stay out of it. The scope picks the subject: Profile
    // gives "This profile's library", App gives "Larkspin's application database". The 10 of the
    // database error, the Busy reason and "3.0.0" do not show. An absent active id prints as None,
    // a present 5 as Some(5).
    const Case cases[] = {
        {AppError(CoreError(CoreError::ProfileNotFound{7})), "profile not found: id=7"},
        {AppError(CoreError(CoreError::NoActiveProfile{})), "no profile is currently active"},
        {AppError(AppError::NoActiveProfile{}), "no profile is currently active"},
        {AppError(CoreError::other("")), ""},
        {AppError::other(""), ""},
        {AppError(CoreError(CoreError::Audio{"device lost"})), "audio error: device lost"},
        {AppError(DatabaseError{"disk I/O error", 10}), "database error: disk I/O error"},
        {AppError(MigrationError{"checksum"}), "migration error: checksum"},
        {AppError(AppError::ProfileChanged{3, std::nullopt}), "active profile changed (expected id=3, active id=None)"},
        {AppError(AppError::ProfileChanged{3, 5}), "active profile changed (expected id=3, active id=Some(5))"},
        {AppError(AppError::SchemaWrittenElsewhere{SchemaScope::Profile, 20260411120000}),
         "This profile's library was written by a different build of Larkspin (migration 20260411120000 does not "
         "match)"},
        {AppError(AppError::SchemaFromTheFuture{SchemaScope::App, 20270101000000, "3.0.0"}),
         "Larkspin's application database was written by a newer version of Larkspin (database schema "
         "20270101000000)"},
        {AppError(AppError::PreMigrationBackupDeclined{SchemaScope::App}),
         "Larkspin's application database was not updated: no backup of it could be made first, so it was left as "
         "it was"},
        {AppError(AppError::MissingAppDataDir{}), "app data directory is unavailable"},
        {AppError(AppError::ExclusiveRefused{ExclusiveRefusal::Busy, "device in use"}), "audio error: device in use"},
        {AppError(AppError::FolderOverlap{FolderRelation::Inside, "/music"}),
         "the folder is inside the library folder /music"},
        {AppError(AppError::FolderOverlap{FolderRelation::Contains, "/music/a"}),
         "the folder contains the library folder /music/a"},
        {AppError(AppError::FolderUnreachable{"/mnt/x", "not mounted"}),
         "the library folder /mnt/x cannot be read: not mounted"},
        {AppError(AppError::RemoteRefreshRejected{401}), "token refresh rejected with status 401"},
        {AppError(AppError::RemoteRefreshUnanswered{"timeout"}), "token refresh failed: timeout"},
        {AppError::coded(ErrorCode::FileTooLarge, "too big"), "too big"},
    };
    // Several rows share a display text, so a failure also prints debug(), which names the
    // variant. EXPECT lets the remaining rows run after a mismatch.
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text) << c.error.debug();
}

TEST(AppErrorText, DebugFormsNameVariantsAndFields) {
    EXPECT_EQ(AppError(CoreError(CoreError::ProfileNotFound{7})).debug(), "Core(ProfileNotFound(7))");
    // The present id is a bare 5 here, where the display text wraps it as Some(5).
    EXPECT_EQ(AppError(AppError::ProfileChanged{3, 5}).debug(), "ProfileChanged { expected: 3, active: 5 }");
    EXPECT_EQ(AppError::coded(ErrorCode::OfflineServerSignIn, "m").debug(),
              R"(Shown { kind: OfflineServerSignIn, message: "m", params: [] })");
}

// The kind is the snake_case key from error_code_key, so renaming a key changes this answer. With
// no parameters set, params is still written, as {}.
TEST(ErrorAnswer, CodedErrorsBecomeObjectsWithSortedParams) {
    EXPECT_EQ(ipc::command_result_to_response(AppError::coded(ErrorCode::Offline, "offline")),
              R"({"kind":"offline","message":"offline","params":{}})");
    // The second "size" replaces the first, so 13 MB is answered. "max" is added after "size" yet
    // comes out before it: the order follows the keys, not the calls.
    auto error = AppError::coded(ErrorCode::FileTooLarge, "too big")
                     .with_param("size", "12 MB")
                     .with_param("max", "10.0 MB")
                     .with_param("size", "13 MB");
    EXPECT_EQ(ipc::command_result_to_response(error),
              R"({"kind":"file_too_large","message":"too big","params":{"max":"10.0 MB","size":"13 MB"}})");
}

// An error without a code answers a bare JSON string instead of an object, which is how the two
// shapes can be told apart.
TEST(ErrorAnswer, OtherErrorsBecomeTheirDisplayText) {
    EXPECT_EQ(ipc::command_result_to_response(AppError(CoreError(CoreError::ProfileNotFound{7}))),
              R"("profile not found: id=7")");
    // The input holds real quotes and a real newline. In the raw literal the backslashes are
    // characters of the text, so this line checks the JSON escaping.
    EXPECT_EQ(ipc::command_result_to_response(AppError::other("a \"q\"\n")), R"("a \"q\"\n")");
    // A parameter on a non-coded error is dropped.
    EXPECT_EQ(AppError::other("x").with_param("k", "v").to_string(), "x");
}

TEST(ErrorAnswer, CodeKeys) {
    EXPECT_EQ(error_code_key(ErrorCode::GeneratedPlaylistCover), "generated_playlist_cover");
    EXPECT_EQ(error_code_key(ErrorCode::OfflineServerSignIn), "offline_server_sign_in");
    EXPECT_EQ(error_code_key(ErrorCode::Offline), "offline");
    // The name keeps the enumerator's spelling, unlike the key; the debug form prints its kind in
    // this spelling too.
    EXPECT_EQ(error_code_name(ErrorCode::ListenbrainzTokenRejected), "ListenbrainzTokenRejected");
}

}  // namespace
}  // namespace larkspin
