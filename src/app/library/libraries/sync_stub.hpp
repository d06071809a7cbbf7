#pragma once
// The point where library, playlist, like and rating edits would be reported for
// synchronisation. Nothing is synchronised from here: a change is accepted inside
// the writer's open transaction and dropped, so neither the transaction nor the
// writer's answer depends on it.
#include <optional>
#include <string>

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::library::sync_stub {

struct ChangeRecord {
    std::string entity;     // "library"
    std::string entity_id;  // empty, or the row id in decimal
    std::string operation;  // "insert", "set", "delete"
    std::optional<std::string> field;
    std::optional<std::string> payload_json;
};

// Called after the row change and before the commit. Keeps nothing; never fails.
void record_change(db::SqliteConnection& tx, const ChangeRecord& change) noexcept;

}  // namespace larkspin::library::sync_stub
