#include "platform/bridge/builtins.hpp"

#include "core/logging/log.hpp"

#include <nlohmann/json.hpp>

#include "platform/bridge/http_rules.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::bridge {
namespace {

using json = nlohmann::json;
using Kind = BuiltinOutcome::Kind;

BuiltinOutcome ok(const json& value) { return {Kind::Ok, value.dump(-1, ' ', false, json::error_handler_t::replace)}; }
BuiltinOutcome fail(std::string_view message) { return {Kind::Error, json_string(message)}; }

std::string target_label(const json& args, std::string_view window) {
    if (args.contains("label") && args["label"].is_string()) return args["label"].get<std::string>();
    return std::string(window);
}

BuiltinOutcome emit_event(const framework::AppHandle& app, const json& args) {
    if (!args.contains("event") || !args["event"].is_string()) return fail("plugin:event|emit expects an event name");
    const auto name = args["event"].get<std::string>();
    if (!valid_event_name(name))
        return fail("invalid event name \"" + name + "\": use letters, digits, \"-\", \"/\", \":\" and \"_\"");
    const json payload = args.contains("payload") ? args["payload"] : json(nullptr);
    app.emit(name, payload.dump(-1, ' ', false, json::error_handler_t::replace));
    return ok(nullptr);
}

BuiltinOutcome window_command(const framework::AppHandle& app, std::string_view command, const json& args,
                              std::string_view window) {
    if (!app.windows) return fail("no windows are managed by this program");
    const auto label = target_label(args, window);
    const auto record = app.windows->get(label);
    if (!record) return fail("window not found: " + label);
    if (command == "show") app.windows->show(label);
    else if (command == "hide") app.windows->hide(label);
    else if (command == "set_focus") app.windows->set_focus(label);
    if (command == "show" || command == "hide" || command == "set_focus") return ok(nullptr);
    if (command == "is_visible") return ok(record->visible);
    if (command == "title") return ok(record->title);
    return ok(json{{"width", record->bounds.width}, {"height", record->bounds.height}});  // inner_size
}

BuiltinOutcome open_url(const context::PermissionAuthority& permissions, const json& args) {
    if (!args.contains("url") || !args["url"].is_string()) return fail("plugin:opener|open_url expects a url");
    const auto url = args["url"].get<std::string>();
    if (auto allowed = permissions.check_open_url(url); !allowed) return fail(allowed.error());
    if (framework::browser_opening_enabled()) framework::open_with_desktop(url);
    else log::info("larkspin::bridge", "the interface asked to open a link (not opened: LARKSPIN_OPEN_BROWSER is not 1)");
    return ok(nullptr);
}

}  // namespace

BuiltinOutcome run_builtin(const framework::AppHandle& app, const context::PermissionAuthority& permissions,
                           std::string_view name, std::string_view window, std::string_view args_json) {
    const auto key = name.substr(kBuiltinPrefix.size());
    if (auto allowed = permissions.check(key, window); !allowed) return fail(allowed.error());

    json args = json::parse(args_json.empty() ? std::string_view("{}") : args_json, nullptr, false);
    if (args.is_discarded() || !args.is_object()) return fail(std::string(name) + " expects a JSON object of arguments");

    const auto bar = key.find('|');
    const auto group = key.substr(0, bar);
    const auto command = key.substr(bar + 1);
    const auto* ctx = app.context.get();

    if (key == "event|emit") return emit_event(app, args);
    if (key == "app|version") return ok(ctx ? ctx->config.version : std::string(context::kVersion));
    if (key == "app|name") return ok(ctx ? ctx->config.product_name : std::string(context::kProductName));
    if (key == "app|identifier") return ok(ctx ? ctx->config.identifier : std::string(context::kIdentifier));
    if (group == "window" && (command == "show" || command == "hide" || command == "set_focus" ||
                              command == "is_visible" || command == "title" || command == "inner_size"))
        return window_command(app, command, args, window);
    if (key == "opener|open_url") return open_url(permissions, args);
    return {Kind::NotFound, json_string("Command " + std::string(name) + " not found")};
}

}  // namespace larkspin::bridge
