/*
 * Builds the SQL text for one setting: with_key_written_in fills in the key, where_key_written_in
 * adds the table of the row's scope, and value_column_written_in wraps the result as a subquery.
 */
#include "app/preferences/setting_statement.hpp"

namespace larkspin::preferences {

std::string_view table_of(SettingScope scope) noexcept {
    return scope == SettingScope::App ? "app_setting" : "profile_setting";
}

// The key goes in without quotes or escaping, so the statement must supply the quotes around
// "{key}".
std::string with_key_written_in(std::string_view statement, const Setting& row) {
    constexpr std::string_view kMarker = "{key}";
    std::string text;
    text.reserve(statement.size() + row.key.size());
    for (;;) {
        const auto at = statement.find(kMarker);
        // When no marker is left, `at` is npos and substr takes the whole remainder, so the tail
        // is added before the return.
        text.append(statement.substr(0, at));
        if (at == std::string_view::npos) return text;
        text.append(row.key);
        // The search goes on behind the marker, so an inserted key is not searched itself.
        statement.remove_prefix(at + kMarker.size());
    }
}

std::string where_key_written_in(std::string_view verb, const Setting& row) {
    return with_key_written_in(std::string(verb) + " FROM " + std::string(table_of(row.scope)) + " WHERE key = '{key}'",
                               row);
}

std::string value_column_written_in(const Setting& row) {
    return "(" + where_key_written_in("SELECT value", row) + ")";
}

}  // namespace larkspin::preferences
