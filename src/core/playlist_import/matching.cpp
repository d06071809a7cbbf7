#include "core/playlist_import/matching.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include "core/text/credit_match.hpp"
#include "core/text/name_match.hpp"
#include "core/text/path_names.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::playlist_import {
namespace {

using name_match::normalize_name;

constexpr std::int64_t kTitleDurationWindowMs = 3'000;

template <class Map>
void add_to(Map& map, std::string key, std::size_t position) {
    map[std::move(key)].push_back(position);
}

}  // namespace

MatchQuery query_of(const ImportEntry& entry) {
    return MatchQuery{entry.duration_ms, entry.title, entry.artist, entry.isrc, entry.locator};
}

std::string base_title(std::string_view title) {
    std::string_view base = title.substr(0, title.find(" - "));
    for (;;) {
        while (const std::size_t blank = text::white_space_length_before(base, base.size()))
            base.remove_suffix(blank);
        if (base.empty()) break;
        const char close = base.back();
        if (close != ')' && close != ']') break;
        const auto open = base.rfind(close == ')' ? '(' : '[');
        if (open == std::string_view::npos) break;
        base = base.substr(0, open);
    }
    if (base.empty()) return std::string(title);
    return std::string(base);
}

std::string path_key(std::string_view path) { return text::lexical_normalize_path(path); }

std::optional<std::string> file_name_key(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty()) return std::nullopt;
    return unicode::to_lower(name);
}

LibraryIndex LibraryIndex::build(std::vector<LibraryCandidate> candidates, bool with_paths) {
    LibraryIndex index;
    index.candidates_.reserve(candidates.size());
    for (auto& track : candidates) {
        const std::size_t at = index.candidates_.size();
        if (with_paths) {
            index.by_path_[path_key(track.file_path)] = at;
            if (auto name = file_name_key(track.file_path)) add_to(index.by_file_name_, std::move(*name), at);
        }
        if (track.isrc) add_to(index.by_isrc_, *track.isrc, at);
        if (auto title = normalize_name(track.title); !title.empty()) add_to(index.by_title_, std::move(title), at);
        if (auto base = normalize_name(base_title(track.title)); !base.empty())
            add_to(index.by_base_title_, std::move(base), at);
        matching::CreditCandidate candidate{track.id, track.duration_ms, {}};
        for (const auto& name : track.artists) candidate.artist_forms.push_back(normalize_name(name));
        index.candidates_.push_back(std::move(candidate));
    }
    return index;
}

std::optional<std::int64_t> LibraryIndex::best_of(const Positions& positions, const MatchQuery& query,
                                                  const std::vector<std::string>* variants, bool title_window,
                                                  bool both_durations) const {
    Positions eligible;
    const auto consider = [&](std::size_t at) {
        const auto& candidate = candidates_[at];
        if (both_durations && (candidate.duration_ms <= 0 || !query.duration_ms)) return;
        if (title_window && matching::duration_distance(candidate.duration_ms, query.duration_ms) > kTitleDurationWindowMs)
            return;
        eligible.push_back(at);
    };
    if (variants) {
        auto sharing = matching::candidates_sharing_artist(positions, *variants, candidates_);
        while (const auto at = sharing.next()) consider(*at);
    } else {
        for (const std::size_t at : positions) consider(at);
    }
    const auto best = matching::closest_by_duration(eligible, std::nullopt, candidates_, query.duration_ms);
    if (!best) return std::nullopt;
    return best->track_id;
}

std::optional<std::int64_t> LibraryIndex::find(const MatchQuery& query) const {
    std::vector<std::string> variants;
    if (query.artist) variants = matching::artist_variants(*query.artist);

    if (query.locator) {
        if (const auto hit = by_path_.find(path_key(*query.locator)); hit != by_path_.end())
            return candidates_[hit->second].track_id;
        if (const auto name = file_name_key(*query.locator)) {
            if (const auto hit = by_file_name_.find(*name); hit != by_file_name_.end()) {
                if (query.artist) {
                    if (auto found = best_of(hit->second, query, &variants, false, false)) return found;
                } else if (hit->second.size() == 1) {
                    return candidates_[hit->second.front()].track_id;
                }
            }
        }
    }
    if (query.isrc)
        if (const auto hit = by_isrc_.find(*query.isrc); hit != by_isrc_.end())
            if (auto found = best_of(hit->second, query, nullptr, false, false)) return found;
    if (variants.empty()) return std::nullopt;
    if (const auto hit = by_title_.find(normalize_name(query.title)); hit != by_title_.end())
        if (auto found = best_of(hit->second, query, &variants, true, false)) return found;
    if (const auto hit = by_base_title_.find(normalize_name(base_title(query.title))); hit != by_base_title_.end())
        if (auto found = best_of(hit->second, query, &variants, true, true)) return found;
    return std::nullopt;
}

std::vector<std::optional<std::int64_t>> match_entries(const std::vector<ImportEntry>& entries,
                                                       std::vector<LibraryCandidate> candidates) {
    const bool with_paths =
        std::any_of(entries.begin(), entries.end(), [](const ImportEntry& e) { return e.locator.has_value(); });
    const auto index = LibraryIndex::build(std::move(candidates), with_paths);
    std::vector<std::optional<std::int64_t>> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(index.find(query_of(entry)));
    return out;
}

std::optional<playlist_placeholder::PlaceholderMatch> placeholder_match(const LibraryIndex& index,
                                                                        const playlist_placeholder::PlaceholderRow& row) {
    const MatchQuery query{row.duration_ms, row.title, row.artist, row.isrc, row.locator};
    const auto track = index.find(query);
    if (!track) return std::nullopt;
    return playlist_placeholder::PlaceholderMatch{row.id, *track, row.playlist_id};
}

playlist_placeholder::Matcher placeholder_matcher() {
    return [](const std::vector<playlist_placeholder::PlaceholderRow>& rows, std::vector<LibraryCandidate> candidates)
               -> tl::expected<std::vector<playlist_placeholder::PlaceholderMatch>, std::string> {
        return playlist_placeholder::match_placeholders(rows, std::move(candidates));
    };
}

}  // namespace larkspin::playlist_import

namespace larkspin::playlist_placeholder {

std::vector<PlaceholderMatch> match_placeholders(const std::vector<PlaceholderRow>& placeholders,
                                                 std::vector<LibraryCandidate> candidates) {
    const bool with_paths =
        std::any_of(placeholders.begin(), placeholders.end(), [](const auto& r) { return r.locator.has_value(); });
    const auto index = playlist_import::LibraryIndex::build(std::move(candidates), with_paths);
    std::vector<PlaceholderMatch> out;
    for (const auto& row : placeholders)
        if (auto match = playlist_import::placeholder_match(index, row)) out.push_back(*match);
    return out;
}

}  // namespace larkspin::playlist_placeholder
