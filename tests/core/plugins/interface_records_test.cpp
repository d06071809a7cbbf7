// The records of the plug-in commands as the interface reads them: keys in
// order, every key present, absent values as null, the mount point nested.
#include <gtest/gtest.h>

#include "core/plugins/interface_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::plugins {
namespace {

TEST(InterfaceRecords, WrittenInKeyOrderWithNulls) {
    EXPECT_EQ(wire::to_json(UiPlugin{"viz", MountPoint{"Visuals", std::nullopt, "/home"}}),
              R"({"pluginId":"viz","mountPoint":{"sidebarLabel":"Visuals","sidebarIcon":null,"initialPath":"/home"}})");
    EXPECT_EQ(wire::to_json(PluginEntry{"Top", "top:all", "https://x.example/i.png"}),
              R"({"label":"Top","query":"top:all","iconUrl":"https://x.example/i.png"})");
    EXPECT_EQ(wire::to_json(ResolvedTrack{"t1", "Song", "Band", std::nullopt, 0, std::nullopt, std::nullopt}),
              R"({"id":"t1","title":"Song","artist":"Band","album":null,"durationMs":0,"artworkUrl":null,"icyUrl":null})");
}

}  // namespace
}  // namespace larkspin::plugins
