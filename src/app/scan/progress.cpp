/*
 * Decides, for one folder and one backfill kind, whether a scan runs the pass and what is stored
 * afterwards. read_marker turns the kind and folder id into two settings keys and reads them; the
 * scan keeps the returned marker and hands it back to record_marker, which relies on the counter
 * read earlier instead of reading it again. Small shared helpers build the keys and parse the
 * counter's text.
 */
#include "app/scan/progress.hpp"

#include <charconv>
#include <limits>
#include <optional>
#include <system_error>

#include "app/preferences/setting_read.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/logging/log.hpp"

namespace larkspin::scan::progress {

namespace {

constexpr std::string_view kProgressLogTarget = "larkspin_lib::commands::scan::progress";

// A row's presence is what counts for a done marker, so "no row" and "a row"
// stay apart here (the value column is never NULL).
tl::expected<std::optional<std::string>, DatabaseError> progress_read_setting(db::Pool& pool, std::string_view key) {
    return preferences::stored_text(pool, preferences::SettingScope::Profile, key);
}

// An optional "+" or "-", then one or more digits and nothing else, within the
// signed 64-bit range.
std::optional<std::int64_t> progress_parse_counter(std::string_view text) {
    std::string_view digits = text;
    // Just one sign is taken off, so "+-5" leaves "-5" and its minus then fails the digit check
    // below. A lone "+" leaves nothing and is refused as well.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars takes a "-" but no "+": parse the digits with the minus kept.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    // Digits alone do not prove a fit: 9223372036854775808 is one past the top of the range, so
    // from_chars reports an error and the text counts as no number.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

// Kind Rg, suffix "_done." and folder 7 give "scan.rg_backfill_done.7".
std::string progress_key(BackfillKind kind, std::string_view suffix, std::int64_t folder_id) {
    std::string key = "scan.";
    key += kind_text(kind);
    key += suffix;
    key += std::to_string(folder_id);
    return key;
}

}  // namespace

// These texts are part of stored keys. Changing one hides the markers and counters already written
// under it, and the pass would run again for folders that had finished it.
std::string_view kind_text(BackfillKind kind) noexcept {
    switch (kind) {
        case BackfillKind::Rg: return "rg_backfill";
        case BackfillKind::Tag: return "tag_backfill";
        case BackfillKind::Genre: return "genre_backfill";
        case BackfillKind::Totals: return "totals_backfill";
        case BackfillKind::Artist: return "artist_backfill";
        case BackfillKind::Cover: return "cover_backfill";
        case BackfillKind::LegacyText: return "legacy_text_backfill";
    }
    return "rg_backfill";
}

std::string done_key(BackfillKind kind, std::int64_t folder_id) { return progress_key(kind, "_done.", folder_id); }

std::string attempts_key(BackfillKind kind, std::int64_t folder_id) {
    return progress_key(kind, "_attempts.", folder_id);
}

BackfillMarker read_marker(db::Pool& pool, BackfillKind kind, std::int64_t folder_id, bool skip) {
    BackfillMarker marker{done_key(kind, folder_id), attempts_key(kind, folder_id), 0, false};
    // needed is still false in this marker, so record_marker will later write nothing for it.
    if (skip) return marker;
    auto done = progress_read_setting(pool, marker.done_key);
    if (done && done->has_value()) return marker;
    if (!done) {
        log::warn(kProgressLogTarget, "could not read a backfill marker; running the pass again",
                  {{"err", done.error().message}, {"folder_id", folder_id}, {"key", marker.done_key}});
    }
    marker.needed = true;
    marker.attempts = read_counter(pool, marker.attempts_key, folder_id);
    return marker;
}

void record_marker(db::Pool& pool, std::int64_t folder_id, const BackfillMarker& marker, bool cancelled,
                   bool held_back) {
    if (cancelled || !marker.needed) return;
    if (held_back) {
        // A stored counter can be any number; never step past the top of the range.
        const std::int64_t attempts =
            marker.attempts == std::numeric_limits<std::int64_t>::max() ? marker.attempts : marker.attempts + 1;
        if (auto written = write_counter(pool, marker.attempts_key, attempts); !written) {
            log::warn(kProgressLogTarget, "could not record a backfill attempt",
                      {{"err", written.error().message}, {"folder_id", folder_id}, {"key", marker.attempts_key}});
        }
        // With a stored counter of 0, three held-back scans give 1, 2 and 3: the first two return
        // here and the third goes on to write the done marker. The number compared is the one just
        // computed, so a failed write above does not change this scan's decision.
        if (attempts <= 2) return;
    }
    // An existing row keeps its own value type: only its value and time change.
    if (auto written = db::upsert_profile_setting(pool, marker.done_key, "true", "bool", clock::now_ms(),
                                                  db::ExistingType::Keep);
        !written) {
        log::warn(kProgressLogTarget,
                  "could not persist a backfill marker (non-fatal); the next scan will run the pass again",
                  {{"err", written.error().message}, {"folder_id", folder_id}, {"key", marker.done_key}});
    }
}

std::int64_t read_counter(db::Pool& pool, std::string_view key, std::int64_t folder_id) {
    auto value = progress_read_setting(pool, key);
    if (!value) {
        log::warn(kProgressLogTarget, "could not read a backfill counter",
                  {{"err", value.error().message}, {"folder_id", folder_id}, {"key", key}});
        // Starting over from 0 means a held-back pass is next recorded as attempt 1, which may
        // give it more tries than the usual three.
        return 0;
    }
    if (!value->has_value()) return 0;
    return progress_parse_counter(**value).value_or(0);
}

tl::expected<void, DatabaseError> write_counter(db::Pool& pool, std::string_view key, std::int64_t value) {
    return db::upsert_profile_setting(pool, key, std::to_string(value), "int", clock::now_ms(),
                                      db::ExistingType::Keep);
}

}  // namespace larkspin::scan::progress
