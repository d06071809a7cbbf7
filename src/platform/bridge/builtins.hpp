#pragma once
// The framework's own commands ("plugin:<group>|<command>"), each checked against
// the compiled-in grants for the calling window before it runs. Only the few that
// the interface uses have handlers; a granted command without one fails as a
// command that does not exist.
#include <string>
#include <string_view>

#include "platform/context/permissions.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::bridge {

inline constexpr std::string_view kBuiltinPrefix = "plugin:";

struct BuiltinOutcome {
    enum class Kind { Ok, Error, NotFound };
    Kind kind = Kind::Ok;
    std::string json;  // the answer, the error value, or the not-found text (JSON)
};

// `name` is the whole call name, prefix included; `args_json` the arguments text;
// `origin` where the calling page comes from.
// Runs on the calling session's thread: every handler is quick and never blocks.
BuiltinOutcome run_builtin(const framework::AppHandle& app, const context::PermissionAuthority& permissions,
                           std::string_view name, std::string_view window, std::string_view args_json,
                           context::PageOrigin origin);

}  // namespace larkspin::bridge
