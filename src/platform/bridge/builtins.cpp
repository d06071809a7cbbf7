/*
 * Answers the framework commands that the interface calls. run_builtin checks the grant, parses
 * the arguments and picks a handler by the command's key. The handlers act through the AppHandle
 * and return a BuiltinOutcome whose json is already encoded, so refusals and bad arguments come
 * back as values. Window commands share window_command, which relies on run_builtin to let through
 * only the names it knows.
 */
#include "platform/bridge/builtins.hpp"

#include <algorithm>

#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/value.hpp"
#include "platform/bridge/http_rules.hpp"
#include "platform/bridge/window_options.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::bridge {

// The answer to window|inner_size, its members in the order it has always had.
struct InnerSize {
    double height = 0;
    double width = 0;
};

constexpr auto describe(wire::Tag<InnerSize>) {
    return wire::record<InnerSize>("InnerSize", wire::field("height", &InnerSize::height),
                                   wire::field("width", &InnerSize::width));
}

namespace {

using wire::Value;
using Kind = BuiltinOutcome::Kind;

template <class T>
BuiltinOutcome ok(const T& value) {
    return {Kind::Ok, wire::to_json(value)};
}
BuiltinOutcome fail(std::string_view message) { return {Kind::Error, json_string(message)}; }

// A string label in the arguments wins; without one, the command acts on the window that made the
// call.
std::string target_label(const Value& args, std::string_view window) {
    if (const auto* label = args["label"].if_string()) return *label;
    return std::string(window);
}

// A page's payload goes on the bus in the form the bus has always carried it:
// compact, with every object's members sorted by key.
void sort_members(Value& value) {
    // Works in place and at every depth, objects inside arrays included: {"b":1,"a":{"d":2,"c":3}}
    // becomes {"a":{"c":3,"d":2},"b":1}.
    if (auto* object = value.if_object()) {
        std::sort(object->entries.begin(), object->entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& entry : object->entries) sort_members(entry.second);
    } else if (auto* array = value.if_array()) {
        for (auto& element : *array) sort_members(element);
    }
}

BuiltinOutcome emit_event(const framework::AppHandle& app, const Value& args) {
    const auto* name = args["event"].if_string();
    if (!name) return fail("plugin:event|emit expects an event name");
    if (!valid_event_name(*name))
        return fail("invalid event name \"" + *name + "\": use letters, digits, \"-\", \"/\", \":\" and \"_\"");
    // A copy, because args is const and the sort changes its operand.
    Value payload = args["payload"];
    sort_members(payload);
    app.emit(*name, payload.dump());
    return ok(Value());
}

BuiltinOutcome window_command(const framework::AppHandle& app, std::string_view command, const Value& args,
                              std::string_view window) {
    if (!app.windows) return fail("no windows are managed by this program");
    const auto label = target_label(args, window);
    // Looked up before acting, so that an unknown label is reported as an error and not answered
    // as if the command had worked.
    const auto record = app.windows->get(label);
    if (!record) return fail("window not found: " + label);
    if (command == "show") app.windows->show(label);
    else if (command == "hide") app.windows->hide(label);
    else if (command == "set_focus") app.windows->set_focus(label);
    else if (command == "minimize" || command == "unminimize") app.windows->set_minimized(label, command == "minimize");
    else if (command == "close") app.windows->request_close(label);
    if (command == "show" || command == "hide" || command == "set_focus" || command == "minimize" ||
        command == "unminimize" || command == "close")
        return ok(Value());
    if (command == "is_visible") return ok(record->visible);
    if (command == "is_minimized") return ok(record->minimized);
    if (command == "title") return ok(record->title);
    // Only inner_size gets this far, since run_builtin filters the names first. A command added to
    // that list without a branch here would be answered with the window's size.
    return ok(InnerSize{record->bounds.height, record->bounds.width});  // inner_size
}

BuiltinOutcome create_window(const framework::AppHandle& app, const Value& args) {
    if (!app.windows) return fail("no windows are managed by this program");
    auto config = window_config_from_options(args);
    if (!config) return fail(config.error());
    if (!app.windows->create(*config)) return fail("a window labelled " + config->label + " exists already");
    return ok(Value());
}

BuiltinOutcome open_url(const context::PermissionAuthority& permissions, const Value& args) {
    const auto* given = args["url"].if_string();
    if (!given) return fail("plugin:opener|open_url expects a url");
    const std::string& url = *given;
    // A second check, on the url itself: the one in run_builtin covers only the right to call the
    // command.
    if (auto allowed = permissions.check_open_url(url); !allowed) return fail(allowed.error());
    // The page gets the same Ok whether or not the link was opened; only the log tells the
    // difference.
    if (framework::browser_opening_enabled()) framework::open_with_desktop(url);
    else log::info("larkspin::bridge", "the interface asked to open a link (not opened: LARKSPIN_OPEN_BROWSER is not 1)");
    return ok(Value());
}

}  // namespace

BuiltinOutcome run_builtin(const framework::AppHandle& app, const context::PermissionAuthority& permissions,
                           std::string_view name, std::string_view window, std::string_view args_json,
                           context::PageOrigin origin) {
    // The name must begin with the prefix: substr drops its seven characters without comparing
    // them and throws if the name is shorter. plugin:window|show leaves window|show.
    const auto key = name.substr(kBuiltinPrefix.size());
    // Checked before parsing, so a call without the grant gets the refusal even when its arguments
    // are malformed.
    if (auto allowed = permissions.check(key, window, origin); !allowed) return fail(allowed.error());

    const auto parsed = Value::parse(args_json.empty() ? std::string_view("{}") : args_json);
    if (!parsed || !parsed->is_object()) return fail(std::string(name) + " expects a JSON object of arguments");
    const Value& args = *parsed;

    // For window|show, group is window and command is show. Without a bar, find gives npos and
    // npos + 1 wraps to 0, so both become the whole key, which matches no handler.
    const auto bar = key.find('|');
    const auto group = key.substr(0, bar);
    const auto command = key.substr(bar + 1);
    // May be null; the version, name and identifier then come from the compiled-in constants.
    const auto* ctx = app.context.get();

    if (key == "event|emit") return emit_event(app, args);
    if (key == "app|version") return ok(ctx ? ctx->config.version : std::string(context::kVersion));
    if (key == "app|name") return ok(ctx ? ctx->config.product_name : std::string(context::kProductName));
    if (key == "app|identifier") return ok(ctx ? ctx->config.identifier : std::string(context::kIdentifier));
    if (group == "window" && (command == "show" || command == "hide" || command == "set_focus" ||
                              command == "minimize" || command == "unminimize" || command == "is_minimized" ||
                              command == "close" || command == "is_visible" || command == "title" ||
                              command == "inner_size"))
        return window_command(app, command, args, window);
    if (key == "webview|create_webview_window") return create_window(app, args);
    if (key == "opener|open_url") return open_url(permissions, args);
    return {Kind::NotFound, json_string("Command " + std::string(name) + " not found")};
}

}  // namespace larkspin::bridge
