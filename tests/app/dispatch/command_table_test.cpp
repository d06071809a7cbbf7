// The table holds exactly the interface's command list, each command with the
// kind the interface expects, and lookups must be exact.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/command_table.hpp"
#include "support/dirs.hpp"

namespace larkspin::dispatch {
namespace {

// A data line holds a name and a kind, and whatever is not "sync" counts as async. Repeated names
// fall together in the map. A list that cannot be opened gives an empty map, which the size check
// in the next test catches.
std::map<std::string, CommandKind> load_known_commands() {
    std::ifstream in(test::source_dir() / "tests/app/dispatch/command_names.txt");
    std::map<std::string, CommandKind> known;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, kind;
        fields >> name >> kind;
        known[name] = kind == "sync" ? CommandKind::Sync : CommandKind::Async;
    }
    return known;
}

TEST(CommandTable, KnownListHasEveryInterfaceCommand) {
    const auto known = load_known_commands();
    ASSERT_EQ(known.size(), 522u);
    std::size_t sync = 0;
    for (const auto& [name, kind] : known) {
        EXPECT_GE(name.size(), CommandTable::kShortestName) << name;
        EXPECT_LE(name.size(), CommandTable::kLongestName) << name;
        // The comparison adds 1 or 0, so the sum is the number of sync commands; 34 of 522 leave
        // 488 async ones.
        sync += kind == CommandKind::Sync;
    }
    EXPECT_EQ(sync, 34u);
}

TEST(CommandTable, EveryRegisteredCommandIsKnownWithItsKind) {
    const auto known = load_known_commands();
    const auto table = commands::build_command_table();
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(table.entries().empty());
    for (const auto& entry : table.entries()) {
        auto it = known.find(entry.name);
        ASSERT_NE(it, known.end()) << entry.name << " is not an interface command";
        EXPECT_EQ(it->second, entry.kind) << entry.name << " has the wrong kind";
        // Comparing addresses proves that the lookup returns this very entry. Two entries with one
        // name could not both pass.
        EXPECT_EQ(table.find(entry.name), &entry);
    }
}

// No interface command may go missing from the program's table.
TEST(CommandTable, EveryInterfaceCommandIsRegistered) {
    const auto known = load_known_commands();
    const auto table = commands::build_command_table();
    std::set<std::string> registered;
    // insert reports false for a name already in the set, so a command registered twice fails here
    // by name.
    for (const auto& entry : table.entries()) EXPECT_TRUE(registered.insert(entry.name).second) << entry.name;
    // The missing names are gathered first, so one run reports them all and not just the first.
    std::string missing;
    for (const auto& [name, kind] : known)
        if (!registered.contains(name)) missing += " " + name;
    EXPECT_TRUE(missing.empty()) << "not registered:" << missing;
    EXPECT_EQ(registered.size(), known.size());
}

TEST(CommandTable, LookupIsExactAndCaseSensitive) {
    const auto table = commands::build_command_table();
    ASSERT_NE(table.find("list_tasks"), nullptr);
    // Near misses of a real name: another letter case, a space at either end, one character less
    // or more, and a prefix. The rest are an empty name and names that resemble no command.
    for (const char* name : {"List_tasks", "list_tasks ", " list_tasks", "list_task", "list_tasks_", "", "abcdefgh",
                             "abcdefghijklmnopqrstuvwxyzabcdefghijk", "plugin:list_tasks"}) {
        EXPECT_EQ(table.find(name), nullptr) << '"' << name << '"';
    }
}

}  // namespace
}  // namespace larkspin::dispatch
