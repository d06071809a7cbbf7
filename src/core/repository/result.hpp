#pragma once
// The result type of the repository operations: every failure is the core
// library's database error carrying the access layer's error.
#include <utility>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::repository {

template <class T>
using Result = tl::expected<T, CoreError>;

inline CoreError database_error(DatabaseError error) { return CoreError(CoreError::Database{std::move(error)}); }

// Turns an access-layer result into a repository result.
template <class T>
Result<T> lift(tl::expected<T, DatabaseError> value) {
    if (!value) return tl::unexpected(database_error(std::move(value.error())));
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*value);
}

}  // namespace larkspin::repository
