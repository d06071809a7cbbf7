#pragma once
// What the first bytes of a database file say of it, read before the file is
// opened or even written: whether it is a database at all, and how large the
// database is by its own header. Lets a copy of a database from outside input
// (an archive entry) be refused after its first block instead of after
// gigabytes.
#include <cstdint>
#include <optional>
#include <span>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {

// The header's length; fewer bytes than this are no database.
inline constexpr std::size_t kFileHeaderBytes = 100;

// The database's size in bytes by its header (page size times page count) when
// the header carries a valid one, none when it does not (files written by very
// old versions). Not a database (too short, another magic text, a page size
// that cannot be): SQLite's own error, "file is not a database". Pure.
tl::expected<std::optional<std::uint64_t>, DatabaseError> size_by_header(std::span<const std::uint8_t> head);

}  // namespace larkspin::db
