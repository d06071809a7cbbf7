// The profile commands through the running program's bridge, as the interface
// calls them.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/png_fixture.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using test::call;

TEST(ProfileProcess, ProfilesThroughTheBridge) {
    test::TempDir dir;
    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty());

    // The first run made a default profile and made it active.
    const auto listed = call(dir.path(), "list_profiles", "{}");
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find(R"("name":"Default")"), std::string::npos) << listed.out;

    const auto created = call(dir.path(), "create_profile", R"({"input":{"name":" Second "}})");
    ASSERT_EQ(created.status, 0) << created.out;
    EXPECT_NE(created.out.find(R"("id":2,"user_id":0,"name":"Second","color_id":"emerald")"), std::string::npos);
    EXPECT_EQ(call(dir.path(), "rename_profile", R"({"profileId":2,"name":"Two"})").status, 0);

    EXPECT_EQ(call(dir.path(), "set_profile_setting", R"({"key":"ui.x","value":"1","valueType":"int"})").out, "null");
    EXPECT_EQ(call(dir.path(), "get_profile_setting", R"({"key":"ui.x","expectedProfileId":1})").out, R"("1")");

    const auto picture = dir.path() / "p.png";
    std::ofstream(picture, std::ios::binary) << test::solid_png(10, 20, {1, 2, 3, 255});
    const auto set = call(dir.path(), "set_profile_avatar", R"({"profileId":2,"filePath":")" + picture.string() + "\"}");
    EXPECT_EQ(set.status, 0) << set.out;
    EXPECT_NE(set.out.find("avatar.png\"}"), std::string::npos) << set.out;

    const auto refused = call(dir.path(), "delete_profile", R"({"profileId":1})");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, R"("cannot delete the active profile; switch to another profile first")");
    EXPECT_EQ(call(dir.path(), "delete_profile", R"({"profileId":2})").out, "null");
    EXPECT_EQ(call(dir.path(), "list_profiles", "{}").out.find("Two"), std::string::npos);

    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
