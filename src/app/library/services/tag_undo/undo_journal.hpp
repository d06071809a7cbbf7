#pragma once
// Folding the tag workshop's undo journal into the values to write back. Turning
// those values into a tag edit is the workshop's own mapping.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/tagio/tag_value.hpp"

namespace larkspin::library::tag_workshop {

struct UndoJournalEntry {
    std::uint8_t field = 0;  // a tagio::TagField by its number
    std::optional<std::string> value;
    std::vector<std::string> values;
};

struct JournalValues {
    // One value per field; a later entry of the same field replaces an earlier one.
    std::map<std::uint8_t, std::optional<std::string>> fields;
    // From the first album-artist entry that recorded more than one value.
    std::optional<std::vector<std::string>> album_artists;
    bool operator==(const JournalValues&) const = default;
};

JournalValues values_from_journal(const std::vector<UndoJournalEntry>& entries);

}  // namespace larkspin::library::tag_workshop
