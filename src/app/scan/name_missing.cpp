/*
 * Looks for each flagged text in the record's title, artist, album and album artist and stops at
 * the first one found nowhere.
 */
#include "app/scan/name_missing.hpp"

#include <optional>

namespace larkspin::scan::folder {
namespace {

bool name_found_in(const std::optional<std::string>& field, const std::string& text) {
    return field && !field->empty() && field->find(text) != std::string::npos;
}

}  // namespace

bool name_missing_from_tags(const std::vector<std::string>& flagged, const scanner::extract::ExtractedTrack& record) {
    for (const std::string& text : flagged) {
        // An empty string is found in any title, so this case needs its own test before the
        // search.
        if (text.empty()) {
            if (!record.title_from_filename) return true;
            continue;
        }
        const bool found = record.title.find(text) != std::string::npos || name_found_in(record.artist, text) ||
                           name_found_in(record.album, text) || name_found_in(record.album_artist, text);
        if (!found) return true;
    }
    return false;
}

}  // namespace larkspin::scan::folder
