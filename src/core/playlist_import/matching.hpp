#pragma once
// Which available library track an imported entry means: an index over every
// available track, probed from the most certain key (the file path) to the least
// (a title stripped of its decorations, checked against artist and duration).
// Pure computation; one index per import or per placeholder pass.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/playlist_import/import_entry.hpp"
#include "core/repository/placeholders.hpp"
#include "core/text/credit_match.hpp"

namespace larkspin::playlist_import {

using playlist_placeholder::LibraryCandidate;

// What one entry (or placeholder) is looked up by.
struct MatchQuery {
    std::optional<std::int64_t> duration_ms;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> isrc;
    std::optional<std::string> locator;
};

MatchQuery query_of(const ImportEntry& entry);

// The title without the first " - " part and any trailing "(…)" or "[…]" groups;
// the whole title when nothing would be left.
std::string base_title(std::string_view title);

// The path key of a file path or locator: the path with ".", ".." and doubled
// "/" resolved. Compared exactly: file names differ by case on this system.
std::string path_key(std::string_view path);
// The text after the last "/" or "\" (so Windows playlists match by name),
// lower-cased: a playlist written where names ignore case still finds the file;
// none when that is empty.
std::optional<std::string> file_name_key(std::string_view path);

class LibraryIndex {
public:
    // `with_paths`: fill the path and file-name maps (only worth it when some
    // query has a locator).
    static LibraryIndex build(std::vector<LibraryCandidate> candidates, bool with_paths);

    std::optional<std::int64_t> find(const MatchQuery& query) const;

private:
    using Positions = std::vector<std::size_t>;

    std::optional<std::int64_t> best_of(const Positions& positions, const MatchQuery& query,
                                        const std::vector<std::string>* variants, bool title_window,
                                        bool both_durations) const;

    std::vector<matching::CreditCandidate> candidates_;
    std::unordered_map<std::string, std::size_t> by_path_;
    std::unordered_map<std::string, Positions> by_file_name_;
    std::unordered_map<std::string, Positions> by_isrc_;
    std::unordered_map<std::string, Positions> by_title_;
    std::unordered_map<std::string, Positions> by_base_title_;
};

// Every entry's track id (or none), in entry order.
std::vector<std::optional<std::int64_t>> match_entries(const std::vector<ImportEntry>& entries,
                                                       std::vector<LibraryCandidate> candidates);

// One placeholder tried against the index: (placeholder id, track id, playlist
// id) when the index finds its track, else none.
std::optional<playlist_placeholder::PlaceholderMatch> placeholder_match(const LibraryIndex& index,
                                                                        const playlist_placeholder::PlaceholderRow& row);

// The matcher that fills placeholders after a scan (match_placeholders below),
// recognising tracks exactly as the import would have.
playlist_placeholder::Matcher placeholder_matcher();

}  // namespace larkspin::playlist_import

namespace larkspin::playlist_placeholder {

// Every placeholder, in the given order, looked up in one index of the
// candidates; the path keys are computed only when some placeholder carries a
// locator. Pure computation over the whole library: call it where blocking is
// allowed.
std::vector<PlaceholderMatch> match_placeholders(const std::vector<PlaceholderRow>& placeholders,
                                                 std::vector<LibraryCandidate> candidates);

}  // namespace larkspin::playlist_placeholder
