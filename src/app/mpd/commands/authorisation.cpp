#include "app/mpd/commands/authorisation.hpp"

#include <variant>

namespace larkspin::mpd::commands {
namespace {

constexpr std::uint32_t kAuthPermissionCode = 4;
constexpr std::uint32_t kAuthPasswordCode = 3;

}  // namespace

std::optional<AckError> refusal_before_password(const protocol::MpdCommand& command, bool authorised) {
    if (authorised || std::holds_alternative<protocol::Ping>(command) ||
        std::holds_alternative<protocol::Close>(command) || std::holds_alternative<protocol::Password>(command))
        return std::nullopt;
    return AckError(kAuthPermissionCode, "", "you don't have permission for this command");
}

CommandAnswer password(const protocol::Password& given, std::string_view configured, bool& authorised) {
    if (configured.empty() || given.text == configured) {
        authorised = true;
        return Pairs{};
    }
    return tl::make_unexpected(AckError(kAuthPasswordCode, "password", "incorrect password"));
}

}  // namespace larkspin::mpd::commands
