/*
 * Pins the JSON form of the input records and of the records sent out, in memory and with no
 * running program. Reading comes first: input that must be refused goes through read_error and is
 * matched by a fragment of the message, while accepted input is kept and its fields are checked.
 * Most written records are compared as whole strings, so key order and explicit nulls are part of
 * what is fixed.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/base/paths.hpp"
#include "app/profiles/profile_dto.hpp"
#include "app/updates/update_records.hpp"
#include "app/library/duplicates/records.hpp"
#include "app/library/libraries/library_edit.hpp"
#include "app/library/search/search_filters.hpp"
#include "app/playlists/playlist_inputs.hpp"
#include "core/repository/inputs.hpp"
#include "core/wire/wire.hpp"

namespace larkspin {
namespace {

using library::CreateLibraryInput;
using library::SearchFilters;
using library::duplicates::TrashGroup;
using library::UpdateLibraryInput;
using playlists::CreatePlaylistInput;
using playlists::UpdatePlaylistInput;

// Turns a read into text: the error message, or "(read)" when the input is accepted. That marker
// holds none of the fragments looked for below, so input accepted by mistake fails the check
// instead of asking a successful result for its error.
template <class T>
std::string read_error(std::string_view json) {
    auto r = wire::from_json<T>(json);
    return r ? std::string("(read)") : r.error();
}

// The reading rules that differ between the input records: which keys are
// required, how short arrays are refused, and that SearchFilters may stop anywhere.
TEST(InputRecords, ReadingRules) {
    // An absent key and a null one are told apart for a required field, each with its own message.
    EXPECT_NE(read_error<CreateLibraryInput>("{}").find("missing field `name`"), std::string::npos);
    EXPECT_NE(read_error<CreateLibraryInput>(R"({"name":null})").find("invalid type: null, expected a string"),
              std::string::npos);
    // An unknown key is skipped, and an optional field left out reads as empty.
    auto lib = wire::from_json<CreateLibraryInput>(R"({"name":"A","other":1})");
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->name, "A");
    EXPECT_FALSE(lib->description);

    // As an object an update may leave out every key, but as an array it must fill all four
    // places, with null for a field not given.
    auto update = wire::from_json<UpdateLibraryInput>("{}");
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->name || update->description || update->color_id || update->icon_id);
    EXPECT_NE(read_error<UpdateLibraryInput>("[]").find(
                  "invalid length 0, expected struct UpdateLibraryInput with 4 elements"),
              std::string::npos);
    auto only_name = wire::from_json<UpdateLibraryInput>(R"(["A",null,null,null])");
    ASSERT_TRUE(only_name);
    EXPECT_EQ(only_name->name, "A");
    EXPECT_FALSE(only_name->icon_id);

    EXPECT_NE(read_error<CreatePlaylistInput>(R"(["Mix"])").find(
                  "invalid length 1, expected struct CreatePlaylistInput with 5 elements"),
              std::string::npos);
    EXPECT_NE(read_error<UpdatePlaylistInput>("[]").find("struct UpdatePlaylistInput with 5 elements"),
              std::string::npos);
    EXPECT_NE(read_error<CreateProfileInput>(R"(["P"])").find("struct CreateProfileInput with 3 elements"),
              std::string::npos);
    // Reading keeps the spaces around the name, so a caller that wants it trimmed has to do that
    // afterwards.
    auto profile = wire::from_json<CreateProfileInput>(R"({"name":" P ","color_id":null,"avatar_hash":"ab"})");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name, " P ");
    EXPECT_FALSE(profile->color_id);
    EXPECT_EQ(profile->avatar_hash, "ab");

    // A fractional id is refused rather than cut down to 1.
    EXPECT_NE(read_error<TrashGroup>(R"({"keep_id":1.5,"trash_ids":[]})").find(
                  "invalid type: floating point `1.5`, expected i64"),
              std::string::npos);
    auto group = wire::from_json<TrashGroup>(R"({"keep_id":1,"trash_ids":[]})");
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->trash_ids.empty());
    EXPECT_NE(read_error<std::vector<TrashGroup>>("{}").find("expected a sequence"), std::string::npos);

    for (const char* empty : {"{}", "[]"}) {
        auto f = wire::from_json<SearchFilters>(empty);
        ASSERT_TRUE(f) << empty << ": " << f.error();
        EXPECT_FALSE(f->query || f->hi_res_only || f->liked_only || f->genre_ids);
    }
    // Array elements fill fields by position: the third, 1990, lands in year_min, and year_max
    // after it stays unset.
    auto partial = wire::from_json<SearchFilters>(R"(["rock",[1,2],1990])");
    ASSERT_TRUE(partial) << partial.error();
    EXPECT_EQ(partial->year_min, 1990);
    EXPECT_FALSE(partial->year_max);
    // A null flag reads as not given, which differs from false, hence has_value.
    auto null_flag = wire::from_json<SearchFilters>(R"({"hi_res_only":null})");
    ASSERT_TRUE(null_flag);
    EXPECT_FALSE(null_flag->hi_res_only.has_value());
    // Stopping early is allowed but running over is not: fourteen elements are refused even though
    // each is null.
    EXPECT_NE(read_error<SearchFilters>("[null,null,null,null,null,null,null,null,null,null,null,null,null,null]")
                  .find("invalid length 14, expected fewer elements in array"),
              std::string::npos);
}

TEST(ProfileRecords, WrittenInOrderWithNulls) {
    const auto paths = AppPaths::create("/data");
    // The values are matched to members by position, so swapping two members of like type would
    // still compile; the JSON below catches it, with 10 expected as created_at and 20 as
    // last_used_at.
    Profile p{7, 0, "Ann", "emerald", std::nullopt, "profiles/7", 10, 20};
    EXPECT_EQ(wire::to_json(ProfileDto::from_profile(p, paths)),
              R"({"id":7,"user_id":0,"name":"Ann","color_id":"emerald","avatar_hash":null,"data_dir":"profiles/7",)"
              R"("created_at":10,"last_used_at":20,"avatar_path":null})");
    // The avatar path is null until a hash is set. The hash itself does not appear in the path.
    p.avatar_hash = "ab";
    EXPECT_EQ(ProfileDto::from_profile(p, paths).avatar_path, "/data/profiles/7/avatar.png");

    EXPECT_EQ(wire::to_json(ProfileSettingChanged{"player.volume", "main"}),
              R"({"key":"player.volume","source":"main"})");
    EXPECT_EQ(wire::to_json(UpdateInfo{"2.5.0", std::nullopt}), R"({"version":"2.5.0","notes":null})");
    EXPECT_EQ(wire::to_json(UpdateProgress{5, 10}), R"({"downloaded":5,"total":10})");
}

}  // namespace
}  // namespace larkspin
