#include "app/mpd/commands/authorisation.hpp"

#include "app/mpd/commands/command_table.hpp"

namespace larkspin::mpd::commands {

std::optional<AckError> refusal_before_password(const protocol::MpdCommand& command, bool authorised) {
    if (authorised) return std::nullopt;
    // What the parser could not read has no row, and waits for the password too.
    const CommandRow* row = command_row(command);
    if (row != nullptr && row->permission == Permission::Anyone) return std::nullopt;
    return not_permitted("");
}

CommandAnswer password(const protocol::Password& given, std::string_view configured, bool& authorised) {
    if (configured.empty() || given.text == configured) {
        authorised = true;
        return Pairs{};
    }
    return tl::make_unexpected(wrong_password());
}

}  // namespace larkspin::mpd::commands
