#pragma once
// The one comparison form of artist, album and track names, shared by everything
// that decides whether two names from tags, the library or an online service are
// the same name; and the pick of one provider search hit by its name. Pure
// functions, any thread.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace larkspin::name_match {

// Full Unicode lower case, "&" read as the word "and", combining marks dropped,
// the common Latin accented letters folded to their base letter (others such as
// ł, ß or ø stay), every run of other characters than letters and digits one
// space between words, no space at either end. Equal forms mean the same name.
std::string normalize_name(std::string_view name);

// Both arguments in comparison form: true when one is the other followed by a
// space and one of the words "ft", "and", "with", "feat" or "featuring" (so
// "a feat b" stands for "a"). Equal or empty names answer false.
bool is_credit_extension(std::string_view a, std::string_view b);

// The record whose name (read by `name_of`, which answers a text or none) has the
// comparison form `wanted`: the first exact one in the provider's order, else the
// first whose name is a credit extension of `wanted` (or the other way round).
// None when `wanted` is empty or nothing qualifies.
template <class Record, class NameOf>
const Record* pick_by_name(std::span<const Record> records, std::string_view wanted, NameOf&& name_of) {
    if (wanted.empty()) return nullptr;
    const Record* extension = nullptr;
    for (const Record& record : records) {
        const std::optional<std::string_view> name = name_of(record);
        if (!name) continue;
        const std::string form = normalize_name(*name);
        if (form == wanted) return &record;
        if (!extension && is_credit_extension(wanted, form)) extension = &record;
    }
    return extension;
}

// Whether two names denote the same artist: equal comparison forms (neither
// empty), or one is the other with a featured artist added.
bool names_match(std::string_view a, std::string_view b);

}  // namespace larkspin::name_match
