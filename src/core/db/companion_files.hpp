#pragma once
// The files the database engine keeps beside a database file while it is open
// (its write-ahead log, the log's index, a rollback journal): each is the
// database's own name followed by one of these.
#include <array>
#include <string_view>

namespace larkspin::db {

inline constexpr std::array<std::string_view, 3> kCompanionSuffixes = {"-wal", "-shm", "-journal"};

}  // namespace larkspin::db
