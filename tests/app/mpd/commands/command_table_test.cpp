// Every row of the command table read back the way clients reach it: the parser
// makes the row's own command from its word, the dispatcher finds the row again,
// "commands" lists the word, and the password gate holds it back unless it is
// one of the three open commands.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "app/mpd/commands/command_table.hpp"
#include "mpd_fixture.hpp"

namespace larkspin::test {
namespace {

using CommandTableTest = MpdCommandsTest;
using mpd::commands::CommandRow;
using mpd::commands::Permission;

// The word followed by `count` arguments "1", which every command accepts.
std::string line_with(std::string_view word, std::size_t count) {
    std::string line(word);
    for (std::size_t i = 0; i < count; ++i) line += " 1";
    return line;
}

TEST_F(CommandTableTest, EveryRowParsesIsListedAndIsGated) {
    const std::string listing = wire("commands");
    std::string in_table_order;
    const std::set<std::string_view> open_before_password = {"close", "password", "ping"};
    context.config.password = "s3cret";
    authorised = false;

    for (const CommandRow& row : mpd::commands::command_table()) {
        SCOPED_TRACE(std::string(row.name));
        const std::string least = line_with(row.name, row.min_args);
        const auto parsed = mpd::protocol::parse_line(least);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->index(), row.alternative);
        EXPECT_EQ(mpd::commands::command_row(*parsed), &row);
        // Arguments past those the command reads are ignored; one short refuses it.
        if (row.max_args != mpd::commands::kAnyArgumentCount) {
            EXPECT_EQ(mpd::protocol::parse_line(line_with(row.name, row.max_args + 1))->index(), row.alternative);
        }
        if (row.min_args > 0) {
            EXPECT_EQ(mpd::protocol::parse_line(line_with(row.name, row.min_args - 1)),
                      mpd::protocol::MpdCommand(mpd::protocol::BadArgument{std::string(row.name)}));
        }

        in_table_order += "command: " + std::string(row.name) + "\n";

        const bool open = open_before_password.contains(row.name);
        EXPECT_EQ(row.permission == Permission::Anyone, open);
        const std::string refused = "ACK [4@0] {} you don't have permission for this command\n";
        EXPECT_EQ(wire(least) == refused, !open);
    }
    EXPECT_EQ(listing, in_table_order);
    EXPECT_FALSE(authorised);
    EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace larkspin::test
