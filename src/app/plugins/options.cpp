#include "app/plugins/options.hpp"

#include <algorithm>

#include "app/plugins/plugin_id.hpp"

namespace larkspin::plugins::options {

namespace {

struct OptionTarget {
    Manifest manifest;
    std::filesystem::path data_dir;
};

// The manifest of the plug-in's folder, which must name `id`, and its data folder.
tl::expected<OptionTarget, AppError> option_target(const PluginFolders& folders, std::string_view id) {
    auto manifest_file = plugin_paths::manifest_path(folders, id);
    if (!manifest_file) return tl::unexpected(AppError::other(manifest_file.error().to_string()));
    auto data = plugin_paths::data_dir(folders, id);
    if (!data) return tl::unexpected(AppError::other(data.error().to_string()));
    auto manifest = Manifest::load(*manifest_file);
    if (!manifest) return tl::unexpected(AppError::other("load manifest: " + manifest.error().to_string()));
    if (manifest->plugin.id != id) return tl::unexpected(AppError::other("manifest id does not match plugin dir"));
    return OptionTarget{std::move(*manifest), std::move(*data)};
}

std::set<std::string, std::less<>> sealed_keys_of(const Manifest& manifest) {
    std::set<std::string, std::less<>> keys;
    for (const OptionDecl& decl : manifest.options) {
        // Every value declared sensitive is stored sealed, whatever its type; only
        // a text one is also withheld from the view.
        if (decl.sensitive) keys.insert(decl.key);
    }
    return keys;
}

}  // namespace

bool is_withheld_option(const OptionDecl& decl) { return decl.sensitive && decl.type == "text"; }

PluginOptionView option_view(const OptionDecl& decl, const plugin_config::OptionValues& values) {
    PluginOptionView view;
    view.key = decl.key;
    view.type = decl.type;
    view.label = decl.label;
    view.default_value = decl.default_value;
    view.choices = decl.choices;
    view.description = decl.description;
    view.sensitive = is_withheld_option(decl);
    const auto stored = values.find(decl.key);
    if (stored != values.end()) {
        view.is_set = !stored->second.empty();
        if (!view.sensitive) view.value = stored->second;
    }
    return view;
}

tl::expected<void, AppError> validate_value(const OptionDecl& decl, std::string_view value) {
    if (decl.type == "bool" && value != "true" && value != "false") {
        return tl::unexpected(AppError::other("option " + decl.key + " expects \"true\" or \"false\""));
    }
    if (decl.type == "enum" && std::find(decl.choices.begin(), decl.choices.end(), value) == decl.choices.end()) {
        return tl::unexpected(AppError::other("option " + decl.key + " value not in declared choices"));
    }
    return {};
}

tl::expected<std::vector<PluginOptionView>, AppError> get_plugin_options(const PluginFolders& folders,
                                                                         std::string_view id,
                                                                         credential_store::ValueSeal& seal) {
    if (auto valid = validate_plugin_id(id); !valid) return tl::unexpected(valid.error());
    auto target = option_target(folders, id);
    if (!target) return tl::unexpected(target.error());
    const auto values = plugin_config::read(target->data_dir, seal);
    if (!values) return tl::unexpected(AppError::other(values.error().message));
    std::vector<PluginOptionView> views;
    views.reserve(target->manifest.options.size());
    for (const OptionDecl& decl : target->manifest.options) views.push_back(option_view(decl, *values));
    return views;
}

namespace {

// The option change itself, under the plug-in's lock.
tl::expected<void, AppError> write_option(const PluginFolders& folders, std::string_view id, std::string_view key,
                                          const std::optional<std::string>& value,
                                          credential_store::ValueSeal& seal) {
    auto target = option_target(folders, id);
    if (!target) return tl::unexpected(target.error());
    const auto& decls = target->manifest.options;
    const auto decl = std::find_if(decls.begin(), decls.end(), [&](const OptionDecl& d) { return d.key == key; });
    if (decl == decls.end()) return tl::unexpected(AppError::other("unknown option: " + std::string(key)));
    if (value) {
        if (auto ok = validate_value(*decl, *value); !ok) return ok;
    }
    auto values = plugin_config::read(target->data_dir, seal);
    if (!values) return tl::unexpected(AppError::other(values.error().message));
    if (value) values->insert_or_assign(std::string(key), *value);
    else values->erase(std::string(key));
    auto written = plugin_config::write(target->data_dir, *values, sealed_keys_of(target->manifest), seal);
    if (!written) return tl::unexpected(AppError(written.error()));
    return {};
}

}  // namespace

Prepared<void> prepare_set_plugin_option(const PluginFolders& folders, std::string_view id, std::string_view key,
                                         std::optional<std::string> value, credential_store::ValueSeal& seal) {
    if (auto valid = validate_plugin_id(id); !valid) return tl::unexpected(valid.error());
    return [folders, id = std::string(id), key = std::string(key), value = std::move(value),
            &seal]() -> tl::expected<void, AppError> { return write_option(folders, id, key, value, seal); };
}

tl::expected<void, AppError> set_plugin_option(PluginServices& services, const PluginFolders& folders,
                                               std::string_view id, std::string_view key,
                                               const std::optional<std::string>& value,
                                               credential_store::ValueSeal& seal) {
    return run_locked(services.locks, id, prepare_set_plugin_option(folders, id, key, value, seal));
}

}  // namespace larkspin::plugins::options
