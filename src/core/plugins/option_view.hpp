#pragma once
// One option a plug-in declares, as the interface shows it: the declaration with
// whether a value is stored and, unless the option holds a secret, the value.
#include <optional>
#include <string>
#include <vector>

#include "core/plugins/localized_string.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::plugins {

struct PluginOption {
    std::string key;
    std::string type;
    LocalizedString label;
    std::optional<std::string> default_value;
    std::vector<std::string> choices;
    std::optional<LocalizedString> description;
    std::optional<std::string> value;  // never the value of a sensitive option
    bool sensitive = false;            // declared sensitive and of type "text"
    bool is_set = false;               // a non-empty value is stored
    bool operator==(const PluginOption&) const = default;
};
using PluginOptionView = PluginOption;

constexpr auto describe(wire::Tag<PluginOption>) {
    using T = PluginOption;
    return wire::record<T>("PluginOption", wire::field("key", &T::key), wire::field("type", &T::type),
                           wire::field("label", &T::label), wire::field("default", &T::default_value),
                           wire::field("choices", &T::choices), wire::field("description", &T::description),
                           wire::field("value", &T::value), wire::field("sensitive", &T::sensitive),
                           wire::field("isSet", &T::is_set));
}

}  // namespace larkspin::plugins
