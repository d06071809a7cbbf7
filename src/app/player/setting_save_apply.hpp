#pragma once
// The shared run of every player setter: store the setting rows in the active
// profile (or none when no profile is open), then apply the value to the engine
// only while that same profile is still the active one. A value stored but not
// applied reaches the engine at the next load of the profile's settings.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/profile_setting_write.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::player {

// One row a setter writes.
struct SettingEntry {
    std::string key;
    std::string value;
    preferences::SettingValueType type = preferences::SettingValueType::String;
};

// A stored value of the row, written with the row's value type.
inline SettingEntry entry_of(const preferences::Setting& row, std::string value) {
    return {std::string(row.key), std::move(value), row.type};
}

using SettingApply = std::function<tl::expected<void, AppError>()>;

// Stores `entries` in order, one statement each, in the active profile, refusing
// with "active profile changed (...)" when `expected` names another profile (or
// none is open). With no profile open and none expected nothing is stored. The
// first failed write ends the run (earlier rows stay). Then, holding the read
// side of the active-profile lock so that a switch waits, runs `apply` only when
// the active profile is still the one stored to. Blocking.
tl::expected<void, AppError> save_and_apply(const AppState& state, std::optional<std::int64_t> expected,
                                            std::span<const SettingEntry> entries, const SettingApply& apply);

}  // namespace larkspin::player
