#pragma once
// Errors of the profile archive reader for an archive it cannot use. Each
// message starts with the same prefix, so the user sees one kind of failure.
#include <cstdint>
#include <string_view>

#include "app/base/error.hpp"

namespace larkspin::profiles::archive {

inline constexpr std::string_view kUnreadablePrefix = "archive: unreadable";

// "archive: unreadable: " and `reason`, as a plain message error; the preview
// wraps its own findings about the archive's database with it too.
AppError unreadable(std::string_view reason);

// The manifest does not decode: "archive: unreadable: decode manifest: <error>".
AppError manifest_error(std::string_view error);

// An entry cannot be fetched or its name read: "archive: unreadable: entry
// <index>: <error>".
AppError entry_error(std::uint64_t index, std::string_view error);

// The archive holds no "data.db" entry: "archive: unreadable: no data.db".
AppError no_database_error();

}  // namespace larkspin::profiles::archive
