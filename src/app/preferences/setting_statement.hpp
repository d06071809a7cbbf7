#pragma once
// Statements that read, write or delete one fixed setting with its key written
// into their own text ("... WHERE key = 'player.volume'"), as those statements
// are given. The key always comes from the row of setting_table.hpp, so no module
// spells it a second time. Writing it in is safe: every key of the table is
// letters, digits, "_" and "." only (SettingTable.* holds that).
#include <string>
#include <string_view>

#include "app/preferences/setting_table.hpp"

namespace larkspin::preferences {

// The table a scope's settings live in: "app_setting" or "profile_setting".
std::string_view table_of(SettingScope scope) noexcept;

// `statement` with each "{key}" in it replaced by the row's key.
std::string with_key_written_in(std::string_view statement, const Setting& row);

// "<verb> FROM <the row's table> WHERE key = '<key>'", e.g. the verb
// "SELECT value", "SELECT COUNT(*)" or "DELETE".
std::string where_key_written_in(std::string_view verb, const Setting& row);

// The row's stored value as one column of a larger read:
// "(SELECT value FROM <table> WHERE key = '<key>')".
std::string value_column_written_in(const Setting& row);

}  // namespace larkspin::preferences
