#pragma once
// Creating, editing and listing the libraries of the active profile.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/repository/libraries.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library {

inline constexpr std::string_view kDefaultColorId = "emerald";
inline constexpr std::string_view kDefaultIconId = "library";

struct CreateLibraryInput {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> color_id;  // none: "emerald"
    std::optional<std::string> icon_id;   // none: "library"
};

constexpr auto describe(wire::Tag<CreateLibraryInput>) {
    using I = CreateLibraryInput;
    return wire::record<I>("CreateLibraryInput", wire::field("name", &I::name),
                           wire::field("description", &I::description), wire::field("color_id", &I::color_id),
                           wire::field("icon_id", &I::icon_id));
}

// Every value optional: an absent one leaves its column as it is.
struct UpdateLibraryInput {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> color_id;
    std::optional<std::string> icon_id;
};

constexpr auto describe(wire::Tag<UpdateLibraryInput>) {
    using I = UpdateLibraryInput;
    return wire::record<I>("UpdateLibraryInput", wire::field("name", &I::name),
                           wire::field("description", &I::description), wire::field("color_id", &I::color_id),
                           wire::field("icon_id", &I::icon_id));
}

// The name without surrounding Unicode white space; none when nothing is left.
std::optional<std::string> library_name(std::string_view name);

// The new library as stored, with every count 0. The name is checked before the
// profile is looked at: an empty name never opens a transaction.
tl::expected<LibrarySummary, AppError> create_library(const AppState& state, CreateLibraryInput input);

// Sets the given values and `updated_at`; fails with "library {id} not found in
// active profile" when there is no such row (nothing changes).
tl::expected<void, AppError> update_library(const AppState& state, std::int64_t library_id, UpdateLibraryInput input);

// Every library with its counts, most recently updated first.
tl::expected<std::vector<LibrarySummary>, AppError> list_libraries(const AppState& state);

}  // namespace larkspin::library
