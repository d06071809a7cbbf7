/*
 * Turns the JSON options of a requested window into a WindowConfig, starting from the struct's
 * defaults and overwriting only what the options supply. Two things make it fail: a label that is
 * missing, empty or no string, and a url that interface_page refuses. Everything else is optional,
 * and a flag or text of the wrong type leaves its default in place without an error.
 */
#include "platform/bridge/window_options.hpp"

namespace larkspin::bridge {

namespace {

void read_flag(const wire::Value& options, std::string_view key, bool& out) {
    if (const auto* flag = options[key].if_bool()) out = *flag;
}

std::optional<double> read_number(const wire::Value& options, std::string_view key) {
    return options[key].number();
}

// Windows show the interface's own pages: a relative page, never an address.
bool interface_page(std::string_view page) {
    // A leading "//" would name another host under the current scheme, and browsers read a
    // backslash as a slash, so both are refused along with "://".
    if (page.find("://") != std::string_view::npos || page.starts_with("//") || page.find('\\') != std::string_view::npos)
        return false;
    // The ".." and ":" tests stop at the query or fragment: "index.html?t=1:30" passes, "a/../b"
    // and "mailto:x" do not.
    const auto path = page.substr(0, page.find_first_of("?#"));
    return path.find("..") == std::string_view::npos && path.find(':') == std::string_view::npos;
}

}  // namespace

tl::expected<context::WindowConfig, std::string> window_config_from_options(const wire::Value& args) {
    const wire::Value& options = args["options"].is_object() ? args["options"] : args;
    context::WindowConfig config;
    const auto* label = options["label"].if_string();
    if (!label || label->empty()) return tl::unexpected(std::string("a new window needs a label"));
    config.label = *label;
    if (const auto* url = options["url"].if_string()) {
        std::string_view page = *url;
        if (!interface_page(page)) return tl::unexpected("a window shows the interface's own pages only, not \"" + *url + "\"");
        // "/index.html" becomes "index.html"; a lone "/" becomes empty and so keeps the default
        // page.
        if (page.starts_with('/')) page.remove_prefix(1);
        if (!page.empty()) config.page = std::string(page);
    }
    if (const auto* title = options["title"].if_string()) config.title = *title;
    if (const auto w = read_number(options, "width")) config.inner_size.width = *w;
    if (const auto h = read_number(options, "height")) config.inner_size.height = *h;
    const auto x = read_number(options, "x"), y = read_number(options, "y");
    // A position needs both coordinates, so x alone is dropped; width and height above apply
    // separately.
    if (x && y) config.position = context::LogicalPosition{*x, *y};
    const auto min_w = read_number(options, "minWidth"), min_h = read_number(options, "minHeight");
    if (min_w && min_h) config.min_inner_size = context::LogicalSize{*min_w, *min_h};
    read_flag(options, "center", config.centred);
    read_flag(options, "resizable", config.resizable);
    read_flag(options, "decorations", config.decorations);
    read_flag(options, "alwaysOnTop", config.always_on_top);
    read_flag(options, "skipTaskbar", config.skip_taskbar);
    read_flag(options, "transparent", config.transparent);
    read_flag(options, "visible", config.visible);
    read_flag(options, "focus", config.focus);
    config.create_at_startup = false;
    return config;
}

}  // namespace larkspin::bridge
