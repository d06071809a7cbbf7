#pragma once
// Which of the framework's built-in commands the interface may call, and from
// which windows. The program's own commands never pass through this check.
#include <cstdint>
#include <map>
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

// One grant of a built-in command: "group|command" (called as
// "plugin:group|command"), the windows it holds for, and the pages it holds on:
// the program's own when `remote_url` is empty, else remote pages whose address
// fits that pattern. No grant names a command scope or a web-view label.
struct AllowedCommand {
    std::string_view key;
    std::uint8_t windows;
    std::string_view remote_url = {};
};

// Sorted by key; 135 commands. The grants are already resolved: the per-group
// catalogue of permissions they were resolved from is not kept, as nothing here
// reads it at run time.
std::span<const AllowedCommand> allowed_commands();
// The refusals that win over any grant, in the same form; none.
std::span<const AllowedCommand> denied_commands();

// Allow and deny lists of values.
struct ScopeValues {
    std::vector<std::string> allow_urls;
    std::vector<std::string> deny_urls;
};

// A group-wide scope: allow and deny lists of values for one command group.
struct GlobalScope {
    std::string_view group;
    std::vector<std::string> allow_urls;
    std::vector<std::string> deny_urls;
};

// Where the calling page comes from: the program's own pages (the interface
// origin or a desktop window's scheme), or a remote page at `url`.
struct PageOrigin {
    bool own = true;
    std::string_view url;
};

class PermissionAuthority {
public:
    PermissionAuthority();

    // Checks one built-in command ("group|command", without the "plugin:" prefix)
    // called from the window `window_label` by a page of `origin`; the error
    // names the command.
    tl::expected<void, std::string> check(std::string_view command_key, std::string_view window_label,
                                          PageOrigin origin = {}) const;

    // The opener's URL scope: "mailto:*", "tel:*", "http://*", "https://*".
    tl::expected<void, std::string> check_open_url(std::string_view url) const;

    const std::vector<GlobalScope>& global_scopes() const { return global_scopes_; }
    // Scopes named by grants, by key; none.
    const std::map<std::string, ScopeValues, std::less<>>& command_scopes() const { return command_scopes_; }
    // False: the program declares no permission catalogue of its own, so its own
    // commands never pass through check().
    static constexpr bool kAppCatalogue = false;

private:
    std::vector<GlobalScope> global_scopes_;
    std::map<std::string, ScopeValues, std::less<>> command_scopes_;
};

}  // namespace larkspin::context
