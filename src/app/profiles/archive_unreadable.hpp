#pragma once
// Errors of the profile archive reader for an archive it cannot use. Each
// message starts with the same prefix, so the user sees one kind of failure.
#include <string_view>

#include "app/base/error.hpp"

namespace larkspin::profiles::archive {

inline constexpr std::string_view kUnreadablePrefix = "archive: unreadable";

// The archive holds no "data.db" entry: "archive: unreadable: no data.db", as a
// plain message error.
AppError no_database_error();

}  // namespace larkspin::profiles::archive
