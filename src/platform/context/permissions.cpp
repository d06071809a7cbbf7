/*
 * Decides whether a window may call a built-in command, and whether a URL may be opened. The
 * grants are one table, sorted and checked for duplicates at compile time, so a lookup is a binary
 * search by command key. A command check goes through the refusals first, then looks for a grant
 * that fits both the calling page and the window's bit. URL checks use the separate pattern lists
 * set up in the constructor. Whatever nothing allows is refused.
 */
#include "platform/context/permissions.hpp"

#include <algorithm>
#include <array>

#include "core/text/wildcard.hpp"

namespace larkspin::context {
namespace {

constexpr std::uint8_t kAll = kGrantMain | kGrantMini | kGrantLyrics;
constexpr std::uint8_t kNoLyrics = kGrantMain | kGrantMini;

// Entries are listed by subject and sorted below, so a new one can go beside its relatives. The
// array size must change with the list: too many entries do not compile, while missing ones leave
// elements with an empty key and no windows. No entry sets `remote_url`, so these grants hold for
// the program's own pages only.
constexpr auto kAllowed = [] {
    std::array<AllowedCommand, 135> a{{
        // application information
        {"app|version", kAll}, {"app|name", kAll}, {"app|framework_version", kAll}, {"app|identifier", kAll},
        {"app|bundle_type", kAll}, {"app|register_listener", kAll}, {"app|remove_listener", kAll},
        {"app|supports_multiple_windows", kAll},
        // events
        {"event|listen", kAll}, {"event|unlisten", kAll}, {"event|emit", kAll}, {"event|emit_to", kAll},
        // images
        {"image|new", kAll}, {"image|from_bytes", kAll}, {"image|from_path", kAll}, {"image|rgba", kAll},
        {"image|size", kAll},
        // menus
        {"menu|new", kAll}, {"menu|append", kAll}, {"menu|prepend", kAll}, {"menu|insert", kAll},
        {"menu|remove", kAll}, {"menu|remove_at", kAll}, {"menu|items", kAll}, {"menu|get", kAll},
        {"menu|popup", kAll}, {"menu|create_default", kAll}, {"menu|set_as_app_menu", kAll},
        {"menu|set_as_window_menu", kAll}, {"menu|text", kAll}, {"menu|set_text", kAll},
        {"menu|is_enabled", kAll}, {"menu|set_enabled", kAll}, {"menu|set_accelerator", kAll},
        {"menu|set_as_windows_menu", kAll}, {"menu|set_as_help_menu", kAll}, {"menu|is_checked", kAll},
        {"menu|set_checked", kAll}, {"menu|set_icon", kAll},
        // paths
        {"path|resolve_directory", kAll}, {"path|resolve", kAll}, {"path|normalize", kAll}, {"path|join", kAll},
        {"path|dirname", kAll}, {"path|extname", kAll}, {"path|basename", kAll}, {"path|is_absolute", kAll},
        // resources
        {"resources|close", kAll},
        // tray
        {"tray|new", kAll}, {"tray|get_by_id", kAll}, {"tray|remove_by_id", kAll}, {"tray|set_icon", kAll},
        {"tray|set_menu", kAll}, {"tray|set_tooltip", kAll}, {"tray|set_title", kAll}, {"tray|set_visible", kAll},
        {"tray|set_temp_dir_path", kAll}, {"tray|set_icon_as_template", kAll},
        {"tray|set_icon_with_as_template", kAll}, {"tray|set_show_menu_on_left_click", kAll},
        // web views
        {"webview|get_all_webviews", kAll}, {"webview|webview_position", kAll}, {"webview|webview_size", kAll},
        {"webview|toggle_devtools", kAll}, {"webview|create_webview_window", kAll},
        {"webview|set_webview_zoom", kAll},
        // windows: read-only queries
        {"window|get_all_windows", kAll}, {"window|scale_factor", kAll}, {"window|inner_position", kAll},
        {"window|outer_position", kAll}, {"window|inner_size", kAll}, {"window|outer_size", kAll},
        {"window|is_fullscreen", kAll}, {"window|is_minimized", kAll}, {"window|is_maximized", kAll},
        {"window|is_focused", kAll}, {"window|is_decorated", kAll}, {"window|is_resizable", kAll},
        {"window|is_maximizable", kAll}, {"window|is_minimizable", kAll}, {"window|is_closable", kAll},
        {"window|is_visible", kAll}, {"window|is_enabled", kAll}, {"window|title", kAll},
        {"window|current_monitor", kAll}, {"window|primary_monitor", kAll}, {"window|monitor_from_point", kAll},
        {"window|available_monitors", kAll}, {"window|cursor_position", kAll}, {"window|theme", kAll},
        {"window|is_always_on_top", kAll}, {"window|activity_name", kAll}, {"window|scene_identifier", kAll},
        // windows: title-bar double click, then the state-changing commands
        {"window|toggle_maximize_on_double_click", kAll},
        {"window|close", kAll}, {"window|hide", kAll}, {"window|show", kAll}, {"window|maximize", kAll},
        {"window|minimize", kAll}, {"window|unmaximize", kAll}, {"window|unminimize", kAll},
        {"window|toggle_maximize", kAll}, {"window|set_always_on_top", kAll}, {"window|set_focus", kAll},
        {"window|set_fullscreen", kAll}, {"window|set_position", kAll}, {"window|set_size", kAll},
        {"window|start_dragging", kAll}, {"window|start_resize_dragging", kAll},
        // dialogs (ask and confirm are message dialogs)
        {"dialog|message", kAll}, {"dialog|open", kAll}, {"dialog|save", kAll},
        // notifications
        {"notification|is_permission_granted", kAll}, {"notification|request_permission", kAll},
        {"notification|notify", kAll}, {"notification|register_action_types", kAll},
        {"notification|register_listener", kAll}, {"notification|remove_listener", kAll},
        {"notification|cancel", kAll}, {"notification|get_pending", kAll}, {"notification|remove_active", kAll},
        {"notification|get_active", kAll}, {"notification|check_permissions", kAll}, {"notification|show", kAll},
        {"notification|batch", kAll}, {"notification|list_channels", kAll}, {"notification|delete_channel", kAll},
        {"notification|create_channel", kAll}, {"notification|permission_state", kAll},
        // opener
        {"opener|open_url", kAll}, {"opener|reveal_item_in_dir", kAll},
        // updater: not from the lyrics window
        {"updater|check", kNoLyrics}, {"updater|download", kNoLyrics}, {"updater|install", kNoLyrics},
        {"updater|download_and_install", kNoLyrics},
    }};
    // entries_of() searches by halving, which finds entries reliably only in a table sorted by
    // this same key comparison.
    std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.key < y.key; });
    return a;
}();

// Comparing neighbours is enough because equal keys are adjacent after the sort. Only the key is
// compared, so a second grant of a command for a remote address would also stop the build.
static_assert(std::adjacent_find(kAllowed.begin(), kAllowed.end(),
                                 [](const auto& x, const auto& y) { return x.key == y.key; }) == kAllowed.end(),
              "duplicate built-in command in the grant table");

// Labels must match exactly. An unknown one yields 0, which shares no bit with any grant's mask,
// so check() refuses it without a special case.
std::uint8_t grant_bit(std::string_view label) {
    if (label == "main") return kGrantMain;
    if (label == "mini") return kGrantMini;
    if (label == "lyrics") return kGrantLyrics;
    return 0;
}

// The program's own pages match a grant for its own pages; a remote page only
// a grant whose address pattern it fits.
bool context_matches(const AllowedCommand& entry, PageOrigin origin) {
    // The two kinds of grant never overlap: an entry without a pattern does not cover remote
    // pages, and one with a pattern does not cover the program's own pages, whatever their
    // address.
    if (entry.remote_url.empty()) return origin.own;
    return !origin.own && text::wildcard_match(entry.remote_url, origin.url);
}

// The entries of `key` in a table sorted by key.
std::span<const AllowedCommand> entries_of(std::span<const AllowedCommand> table, std::string_view key) {
    // The comparison looks only at the key, so the probe's 0 for windows has no effect. An absent
    // key gives an empty range, and the callers' loops then simply do not run.
    const auto [first, last] = std::equal_range(
        table.begin(), table.end(), AllowedCommand{key, 0},
        [](const AllowedCommand& x, const AllowedCommand& y) { return x.key < y.key; });
    return {first, last};
}

}  // namespace

// The span points at static storage, so it stays valid for as long as the program runs.
std::span<const AllowedCommand> allowed_commands() { return kAllowed; }
std::span<const AllowedCommand> denied_commands() { return {}; }

// The deny list is empty, so at present a URL is refused only for fitting none of these four
// patterns. command_scopes_ starts empty and is not filled here.
PermissionAuthority::PermissionAuthority()
    : global_scopes_{GlobalScope{"opener", {"mailto:*", "tel:*", "http://*", "https://*"}, {}}} {}

// Omitting `origin` means a page of the program's own. For example, "updater|check" has the mask 1
// | 2 = 3; from "lyrics" the bit is 4, and 3 & 4 is 0, so the call is refused, while "mini" gives
// 3 & 2 = 2 and passes.
tl::expected<void, std::string> PermissionAuthority::check(std::string_view command_key,
                                                           std::string_view window_label, PageOrigin origin) const {
    const auto refuse = [&] {
        return tl::unexpected("plugin:" + std::string(command_key) + " not allowed on window \"" +
                              std::string(window_label) + "\"");
    };
    // A refusal must be tested before any grant to win over it. Its `windows` mask is not read, so
    // an entry here would refuse the command from every window.
    for (const auto& entry : entries_of(denied_commands(), command_key))
        if (context_matches(entry, origin)) return refuse();
    const auto bit = grant_bit(window_label);
    for (const auto& entry : entries_of(kAllowed, command_key))
        if (context_matches(entry, origin) && (entry.windows & bit) != 0) return {};
    return refuse();
}

// Within a scope, deny patterns are tested before allow patterns. The first match of either kind
// ends the search, so if several scopes shared the "opener" group, their order in the list would
// matter.
tl::expected<void, std::string> PermissionAuthority::check_open_url(std::string_view url) const {
    for (const auto& scope : global_scopes_) {
        if (scope.group != "opener") continue;
        for (const auto& d : scope.deny_urls)
            if (text::wildcard_match(d, url)) return tl::unexpected("Not allowed to open url " + std::string(url));
        for (const auto& a : scope.allow_urls)
            if (text::wildcard_match(a, url)) return {};
    }
    return tl::unexpected("Not allowed to open url " + std::string(url));
}

}  // namespace larkspin::context
