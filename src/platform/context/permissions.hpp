#pragma once
// Which of the framework's built-in commands the interface may call, and from
// which windows. The program's own commands never pass through this check.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::context {

// The windows a grant can name. Labels outside this set get no grant at all.
enum WindowGrant : std::uint8_t {
    kGrantMain = 1,
    kGrantMini = 2,
    kGrantLyrics = 4,
};

// One allowed built-in command: "group|command" (called as "plugin:group|command")
// and the windows the grant holds for. Every grant is for the program's own pages;
// none carries a command scope.
struct AllowedCommand {
    std::string_view key;
    std::uint8_t windows;
};

// Sorted by key; 135 commands.
std::span<const AllowedCommand> allowed_commands();

// A group-wide scope: allow and deny lists of values for one command group.
struct GlobalScope {
    std::string_view group;
    std::vector<std::string> allow_urls;
    std::vector<std::string> deny_urls;
};

class PermissionAuthority {
public:
    PermissionAuthority();

    // Checks one built-in command ("group|command", without the "plugin:" prefix)
    // called from the window `window_label`; the error names the command.
    tl::expected<void, std::string> check(std::string_view command_key, std::string_view window_label) const;

    // The opener's URL scope: "mailto:*", "tel:*", "http://*", "https://*".
    tl::expected<void, std::string> check_open_url(std::string_view url) const;

    const std::vector<GlobalScope>& global_scopes() const { return global_scopes_; }

private:
    std::vector<GlobalScope> global_scopes_;
};

}  // namespace larkspin::context
