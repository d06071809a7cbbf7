// The command line's account of the table: argument keys with their types drawn
// from the registrations, never the injected names, and every command listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/dispatch/command_help.hpp"

namespace larkspin::dispatch {
namespace {

// Only the type matters here: the probe commands name it as an injected parameter, but no test in
// the group runs their bodies, so no Probe is ever created.
struct Probe {};

enum class Side { Left, Right };

// Argument-dependent lookup can find this function through the template argument of
// wire::Tag<Side>, so it has to stay in Side's namespace. The name and the two strings given here
// are the ones the help text must print.
constexpr auto describe(wire::Tag<Side>) {
    return wire::enumeration<Side>("Side", {{Side::Left, "left"}, {Side::Right, "right"}});
}

// getline drops each line end and adds no empty line after a final one, so the size of the result
// can be compared with the number of commands.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every kind of parameter in one command, injected ones between the arguments.
CommandTable probe_table() {
    // The commands are added in reverse name order, so a listing in name order cannot come from
    // the order of registration.
    CommandTable table;
    // The binders stand in the order of the lambda's parameters. The fourth parameter is a plain
    // string filled by window_param, which shows that an injected value stays out of the help even
    // when its type could be an argument's.
    table.add(sync_command(
        "probe_mixed_params",
        [](std::shared_ptr<Probe>, std::int64_t, std::shared_ptr<framework::AppHandle>, std::string,
           std::optional<std::vector<Side>>) {},
        inject<Probe>("state"), arg<std::int64_t>("trackId"), app_param, window_param,
        arg<std::optional<std::vector<Side>>>("sides")));
    table.add(async_command("a_probe_no_args", [](std::shared_ptr<Probe>) {}, inject<Probe>("registry")));
    return table;
}

TEST(CommandHelp, ListShowsArgumentKeysAndTypesOnlyInNameOrder) {
    const auto lines = lines_of(command_list_text(probe_table()));
    ASSERT_EQ(lines.size(), 2U);
    // The second column starts at kLongestName + 2. The first name has 15 characters and the
    // second 18, so cutting that many spaces off the pad aligns both.
    const std::string pad(CommandTable::kLongestName + 2, ' ');
    EXPECT_EQ(lines[0], "a_probe_no_args" + pad.substr(15) + "(no arguments)");
    EXPECT_EQ(lines[1], "probe_mixed_params" + pad.substr(18) + "trackId: integer, sides: optional array of Side");
}

TEST(CommandHelp, OneCommandInFull) {
    // The table is kept in a variable because find returns a pointer to an entry inside it.
    const auto table = probe_table();
    EXPECT_EQ(command_help_text(*table.find("probe_mixed_params")),
              "probe_mixed_params: runs at once and answers\n"
              "usage: larkspin call probe_mixed_params '{\"trackId\":…,\"sides\":…}'\n"
              "\n"
              "arguments:\n"
              "  trackId  integer\n"
              "  sides    optional array of Side\n"
              "\n"
              "Side, one of the strings:\n"
              "  \"left\"\n"
              "  \"right\"\n");
    EXPECT_EQ(command_help_text(*table.find("a_probe_no_args")),
              "a_probe_no_args: runs as a task and answers when it ends\n"
              "usage: larkspin call a_probe_no_args\n"
              "(no arguments)\n");
}

// The program's own table: one line for each command, whose argument keys are
// among its parameters in their order, and the rest of its parameters injected.
TEST(CommandHelp, EveryRegisteredCommandIsListedWithItsArguments) {
    const auto table = commands::build_command_table();
    const auto lines = lines_of(command_list_text(table));
    ASSERT_EQ(lines.size(), table.entries().size());
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    for (const auto& entry : table.entries()) {
        // The space after the name keeps a command from matching the line of a longer name that
        // begins the same way.
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.starts_with(entry.name + " "); });
        ASSERT_NE(line, lines.end()) << entry.name;
        auto param = entry.params.begin();
        for (const auto& argument : entry.arguments) {
            EXPECT_NE(line->find(argument.key + ": "), std::string::npos) << *line;
            // The search goes on from the last hit and does not restart, so a key that stands
            // earlier in the parameters than the one before it is not found.
            param = std::find(param, entry.params.end(), argument.key);
            EXPECT_NE(param, entry.params.end()) << entry.name << " " << argument.key;
        }
    }
    const auto* workshop = table.find("tag_workshop_open");
    ASSERT_NE(workshop, nullptr);
    EXPECT_NE(command_help_text(*workshop).find("  profileId  integer\n  source     WorkshopSource\n"),
              std::string::npos);
    const auto* cancel = table.find("cancel_task");
    ASSERT_NE(cancel, nullptr);
    ASSERT_EQ(cancel->arguments.size(), 1U);
    EXPECT_EQ(cancel->arguments[0].key, "id");
}

}  // namespace
}  // namespace larkspin::dispatch
