#pragma once
// The command groups of sort/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// set_sort_ignore_articles, get_sort_ignore_articles.
void register_sort_articles_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
