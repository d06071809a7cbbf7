#pragma once
// The command groups of changelog/: each adds its commands to the table.
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_changelog.
void register_changelog_commands(dispatch::CommandTable& table);

// Reads a changelog text (a JSON array of entries) and writes it again in the
// normal field order; fails with "decode embedded changelog: {error}".
tl::expected<std::string, AppError> normalise_changelog(std::string_view text);

}  // namespace larkspin::commands
