#pragma once
// The options a plug-in declares, checked and stored for it: the jobs of the
// option commands, run on the blocking pool.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/locked_step.hpp"
#include "app/plugins/plugin_config.hpp"
#include "app/plugins/plugin_services.hpp"
#include "core/plugins/manifest.hpp"
#include "core/plugins/option_view.hpp"

namespace larkspin::plugins::options {

// Whether the value of `decl` is withheld from the view: declared sensitive and of
// type "text" (every sensitive value is stored sealed).
bool is_withheld_option(const OptionDecl& decl);

// The declaration with its stored state; a secret's value is never shown. Pure.
PluginOptionView option_view(const OptionDecl& decl, const plugin_config::OptionValues& values);

// "bool" takes exactly "true" or "false", "enum" one of its choices, every
// other type any text. Pure.
tl::expected<void, AppError> validate_value(const OptionDecl& decl, std::string_view value);

// One view per declared option, in declaration order.
tl::expected<std::vector<PluginOptionView>, AppError> get_plugin_options(const PluginFolders& folders,
                                                                         std::string_view id,
                                                                         credential_store::ValueSeal& seal);

// Sets (a value) or clears (none) one declared option under the plug-in's lock.
// The id rule before the lock; answers the option change to run under it.
Prepared<void> prepare_set_plugin_option(const PluginFolders& folders, std::string_view id, std::string_view key,
                                         std::optional<std::string> value, credential_store::ValueSeal& seal);

// The same change, waiting for the lock on this thread.
tl::expected<void, AppError> set_plugin_option(PluginServices& services, const PluginFolders& folders,
                                               std::string_view id, std::string_view key,
                                               const std::optional<std::string>& value,
                                               credential_store::ValueSeal& seal);

}  // namespace larkspin::plugins::options
