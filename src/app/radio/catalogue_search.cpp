/*
 * Turns a search text into one of four queries on the station table, most votes first, and turns
 * the rows found into track items for the interface; it also reads and writes the settings that go
 * with the catalogue. resolve_radio_catalogue needs a stored sync time before it queries, picks
 * the query by the form of the text and hands it to run_search, which reads the rows and maps them
 * with station_item. Nothing is kept in memory between calls: stations, sync time and local-first
 * switch come from the app pool, the preferred country from the profile pool. A failed statement
 * is passed up as an error and not read as an empty result.
 */
#include "app/radio/catalogue_search.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_read.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/db/single_value.hpp"
#include "core/repository/like_pattern.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/case_map.hpp"
#include "core/unicode/properties.hpp"

namespace larkspin::radio {
namespace {

// Taken from the same setting entry that get_radio_preferred_country reads through, so the writer
// and the reader cannot drift to different keys.
constexpr std::string_view kPreferredCountryKey = preferences::setting::radio_preferred_country.key;
constexpr std::string_view kCountryFormatRefusal = "country code must be ISO 3166-1 alpha-2";
constexpr std::string_view kCountryListRefusal = "country code must be one of the supported ISO 3166-1 alpha-2 codes";
constexpr std::string_view kFallbackArtist = "Internet Radio";
// Stamped with the database's own clock, in whole seconds.
constexpr std::string_view kStorePreferredCountry =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'string', strftime('%s','now')*1000)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";

// The station queries select the same six columns in the order in which describe lists the fields
// of CatalogueStationRow; a column added to the record has to be added to each of them. The only
// placeholder here is the limit, while the other station queries take the search value first and
// the limit second.
constexpr std::string_view kTopStations =
    "SELECT stream_url, name, country, tags, favicon, bitrate FROM radio_station ORDER BY votes DESC LIMIT ?";
constexpr std::string_view kCountryStations =
    "SELECT stream_url, name, country, tags, favicon, bitrate FROM radio_station WHERE country_code = ?"
    " ORDER BY votes DESC LIMIT ?";
// ESCAPE names the backslash as the character that makes a following % or _ in the pattern stand
// for itself. The column is lower-cased here and the pattern by the caller, so the match ignores
// case.
constexpr std::string_view kTagStations =
    "SELECT stream_url, name, country, tags, favicon, bitrate FROM radio_station"
    " WHERE lower(tags) LIKE ? ESCAPE '\\' ORDER BY votes DESC LIMIT ?";
// The full-text table only finds the rows; its rowid is the station's id, through which the
// displayed columns are joined in. The order is by votes, not by how well the words match.
constexpr std::string_view kWordStations =
    "SELECT s.stream_url, s.name, s.country, s.tags, s.favicon, s.bitrate FROM radio_station s"
    " JOIN radio_station_fts f ON s.id = f.rowid WHERE radio_station_fts MATCH ? ORDER BY s.votes DESC LIMIT ?";
constexpr std::string_view kCountStations = "SELECT COUNT(*) FROM radio_station";

// ISO 3166-1 alpha-2 without the territories the station directory lists no
// stations for; sorted, for a binary search.
constexpr std::array<std::string_view, 228> kSupportedCountries = {
    "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AO", "AR", "AT", "AU", "AW", "AX", "AZ", "BA", "BB", "BD", "BE", "BF",
    "BG", "BH", "BI", "BJ", "BM", "BN", "BO", "BQ", "BR", "BS", "BT", "BW", "BY", "BZ", "CA", "CD", "CG", "CH", "CI",
    "CK", "CL", "CM", "CN", "CO", "CR", "CU", "CV", "CW", "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC", "EE",
    "EG", "ER", "ES", "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "GA", "GB", "GD", "GE", "GF", "GG", "GH", "GI", "GL",
    "GM", "GN", "GP", "GQ", "GR", "GT", "GU", "GW", "GY", "HK", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IM", "IN",
    "IQ", "IR", "IS", "IT", "JE", "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ",
    "LA", "LB", "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MG", "MH", "MK", "ML",
    "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY", "MZ", "NA", "NC", "NE", "NG", "NI",
    "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PK", "PL", "PM", "PR", "PS", "PT", "PW",
    "PY", "QA", "RE", "RO", "RS", "RU", "RW", "SA", "SB", "SC", "SD", "SE", "SG", "SI", "SK", "SL", "SM", "SN", "SO",
    "SR", "SS", "ST", "SV", "SX", "SY", "SZ", "TC", "TD", "TG", "TH", "TJ", "TL", "TM", "TN", "TO", "TR", "TT", "TV",
    "TW", "TZ", "UA", "UG", "US", "UY", "UZ", "VA", "VC", "VE", "VG", "VI", "VN", "VU", "WS", "YE", "ZA", "ZM", "ZW",
};

// One UTF-8 character at `at` (the text is valid UTF-8, as read from JSON or
// SQLite): its code point and byte length.
std::pair<char32_t, std::size_t> catalogue_char_at(std::string_view text, std::size_t at) noexcept {
    // Needs `at` to be inside the text, since this byte is read unchecked.
    const auto b = static_cast<unsigned char>(text[at]);
    // The lead byte alone gives the length. For "é" (C3 A9) it is 2: C3 keeps its low five bits,
    // 3, and A9 adds its low six, 0x29, which makes 0xE9.
    std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Keeps a character cut off at the end of the text from being read past it. The length stays
    // at least 1, so loops that advance by it come to an end.
    length = std::min(length, text.size() - at);
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {c, length};
}

// The first tag as a label: the first character and each one after white space
// or "-" in upper case, the others as stored.
std::optional<std::string> first_tag_label(std::string_view tags) {
    // Without a comma find gives npos and the whole text is the tag. Only the text before the
    // first comma counts: ",rock" gives no label, not "Rock".
    const std::string_view tag = text::trim_white_space(tags.substr(0, tags.find(',')));
    if (tag.empty()) return std::nullopt;
    std::string label;
    bool starts_word = true;
    for (std::size_t at = 0; at < tag.size();) {
        const auto [c, length] = catalogue_char_at(tag, at);
        const std::string_view bytes = tag.substr(at, length);
        label += starts_word ? unicode::to_upper(bytes) : std::string(bytes);
        // Decided after the character is added, so it applies to the next one: "hip-hop,rap"
        // becomes "Hip-Hop".
        starts_word = text::is_white_space(c) || c == U'-';
        at += length;
    }
    return label;
}

// An absent limit becomes 100, 0 becomes 1 and 1000 becomes 500.
std::uint32_t clamped_limit(std::optional<std::uint32_t> limit) noexcept {
    return std::clamp<std::uint32_t>(limit.value_or(100), 1, 500);
}

// Binds the values to the question marks of `sql` in the order given, so callers must pass them in
// the order of the statement. An error at any row discards the items gathered so far; a partial
// list is not answered.
template <class... Values>
tl::expected<std::vector<plugins::ResolvedTrack>, AppError> run_search(db::Pool& app_pool, std::string_view sql,
                                                           const Values&... values) {
    return app_pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<plugins::ResolvedTrack>, AppError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(AppError(stmt.error()));
            std::vector<plugins::ResolvedTrack> items;
            for (;;) {
                // The result has two layers: no value means the step failed, a value of false
                // means the rows are used up. The error has to be tested first.
                auto row = (*stmt)->step();
                if (!row) return tl::unexpected(AppError(row.error()));
                if (!*row) break;
                auto station = CatalogueStationRow::from_row(**stmt);
                if (!station) return tl::unexpected(AppError(station.error()));
                items.push_back(station_item(*station));
            }
            return items;
        });
}

// Keeps a failed read apart from a missing time. Stored text that is not a valid number also reads
// as none, so the search then acts as if nothing had been synced.
tl::expected<std::optional<std::int64_t>, AppError> last_synced_at(db::Pool& app_pool) {
    auto stored = preferences::read_app_setting(app_pool, kLastSyncedAtKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    if (!*stored) return std::optional<std::int64_t>{};
    return parse_setting_int(**stored);
}

}  // namespace

std::optional<std::int64_t> parse_setting_int(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches the empty text as well as a lone "+" or "-".
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number, whose range holds the most negative value.
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, because signed overflow is undefined. At -922337203685477580 a
        // next digit 8 still passes and gives exactly the minimum, while for 9 the bound is
        // -922337203685477579 and the number is refused.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The minimum has no positive counterpart: "9223372036854775808" is refused here, though the
    // same digits after "-" were answered one step earlier.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -value;
}

std::optional<std::string> fts_match_query(std::string_view query) {
    std::string expression;
    std::string word;
    // Closes the current term; it does nothing while no letter or digit has been collected, so
    // repeated white space adds no empty terms. "jazz fm" gives "jazz"* "fm"*.
    const auto end_word = [&] {
        if (word.empty()) return;
        if (!expression.empty()) expression += ' ';
        expression += '"' + word + "\"*";
        word.clear();
    };
    for (std::size_t at = 0; at < query.size();) {
        const auto [c, length] = catalogue_char_at(query, at);
        // Only white space ends a term. Other characters that are neither letters nor digits are
        // dropped, so a double quote in the text cannot close the quoted term early.
        if (text::is_white_space(c)) end_word();
        else if (unicode::is_alphabetic_or_numeric(c)) word.append(query.substr(at, length));
        at += length;
    }
    // The last term has no white space after it and would be lost without this call.
    end_word();
    if (expression.empty()) return std::nullopt;
    return expression;
}

plugins::ResolvedTrack station_item(const CatalogueStationRow& row) {
    plugins::ResolvedTrack item;
    item.id = "url:" + row.stream_url;
    item.title = std::string(text::trim_white_space(row.name));
    // A NULL country was read as empty text, so it gets the fallback too.
    item.artist = row.country.empty() ? std::string(kFallbackArtist) : row.country;
    item.album = first_tag_label(row.tags);
    // An empty favicon counts as none, so the interface is not handed an empty picture address.
    if (row.favicon && !row.favicon->empty()) item.artwork_url = row.favicon;
    const bool playlist_address = row.stream_url.ends_with(".m3u8") || row.stream_url.ends_with(".mpd");
    // Set only for a known positive bitrate and an address that does not end as an HLS or DASH
    // playlist: 128 with "/live.mp3" sets it, 0 or "/live.m3u8" leaves it out.
    if (row.bitrate && *row.bitrate > 0 && !playlist_address) item.icy_url = row.stream_url;
    return item;
}

tl::expected<std::vector<plugins::ResolvedTrack>, AppError> resolve_radio_catalogue(db::Pool& app_pool, std::string_view query,
                                                                        std::optional<std::uint32_t> limit_arg) {
    auto synced = last_synced_at(app_pool);
    if (!synced) return tl::unexpected(std::move(synced.error()));
    // No sync time is a normal state and gives an empty list, even for a text that would be
    // refused further down.
    if (!*synced) return std::vector<plugins::ResolvedTrack>{};
    const std::int64_t limit = clamped_limit(limit_arg);
    const std::string_view trimmed = text::trim_white_space(query);

    // The special words and prefixes are compared with case; "Top" is searched as a word.
    if (trimmed.empty() || trimmed == "top" || trimmed == "trending") return run_search(app_pool, kTopStations, limit);
    if (trimmed.size() >= 8 && trimmed.starts_with("country:")) {
        const std::string code = unicode::to_upper(text::trim_white_space(trimmed.substr(8)));
        const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
        // Checks the form only, after trimming and upper-casing: "country: fr" searches "FR",
        // while "country:" and "country:fra" are refused. The list of supported codes is not
        // consulted here.
        if (code.size() != 2 || !letter(code[0]) || !letter(code[1]))
            return tl::unexpected(AppError::other(std::string(kCountryFormatRefusal)));
        return run_search(app_pool, kCountryStations, code, limit);
    }
    if (trimmed.size() >= 4 && trimmed.starts_with("tag:")) {
        const std::string pattern = sql_like_pattern(unicode::to_lower(text::trim_white_space(trimmed.substr(4))));
        return run_search(app_pool, kTagStations, pattern, limit);
    }
    const auto expression = fts_match_query(trimmed);
    // A text of punctuation alone leaves no term and is answered as no hits, without running a
    // query.
    if (!expression) return std::vector<plugins::ResolvedTrack>{};
    return run_search(app_pool, kWordStations, *expression, limit);
}

// Reads count, sync time and switch through separate calls on the pool; the first that fails ends
// the whole answer.
tl::expected<RadioCatalogueStatus, AppError> radio_catalogue_status(db::Pool& app_pool) {
    RadioCatalogueStatus status;
    auto counted = app_pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.bound(kCountStations);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        return *row ? (*stmt)->column_int64(0) : 0;
    });
    if (!counted) return tl::unexpected(AppError(counted.error()));
    status.count = *counted;
    auto synced = last_synced_at(app_pool);
    if (!synced) return tl::unexpected(std::move(synced.error()));
    status.last_synced_at = *synced;
    auto local_first = preferences::stored_switch(app_pool, preferences::setting::radio_catalogue_local_first);
    if (!local_first) return tl::unexpected(std::move(local_first.error()));
    status.local_first = *local_first;
    return status;
}

tl::expected<std::string, AppError> preferred_country_code(std::string_view code_text) {
    std::string code = unicode::to_upper(text::trim_white_space(code_text));
    // The binary search relies on kSupportedCountries staying sorted, so a new code must go in its
    // alphabetical place. Empty text skips the search because it means no preference.
    if (!code.empty() && !std::binary_search(kSupportedCountries.begin(), kSupportedCountries.end(), code))
        return tl::unexpected(AppError::other(std::string(kCountryListRefusal)));
    return code;
}

// Writes the code as given, without checking it. Clearing the preference stores an empty text and
// does not delete the row.
tl::expected<void, AppError> set_radio_preferred_country(db::Pool& profile_pool, std::string_view code) {
    auto stored = profile_pool.with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute(kStorePreferredCountry, kPreferredCountryKey, code); });
    if (!stored) return tl::unexpected(AppError(stored.error()));
    return {};
}

tl::expected<std::optional<std::string>, AppError> get_radio_preferred_country(db::Pool& profile_pool) {
    auto stored = preferences::stored_text(profile_pool, preferences::setting::radio_preferred_country);
    if (!stored) return tl::unexpected(AppError(stored.error()));
    // The outer test is for a stored row, the inner one for the empty text that a cleared
    // preference leaves behind.
    if (*stored && (*stored)->empty()) return std::optional<std::string>{};
    return *stored;
}

tl::expected<void, DatabaseError> write_app_setting(db::SqliteConnection& conn, std::string_view key,
                                                    std::string_view value) {
    return db::upsert_app_setting(conn, key, value, db::SettingType::String, clock::now_ms());
}

tl::expected<void, AppError> set_radio_catalogue_local_first(db::Pool& app_pool, bool enabled) {
    auto stored = app_pool.with_connection(
        [&](db::SqliteConnection& conn) { return write_app_setting(conn, kLocalFirstKey, enabled ? "true" : "false"); });
    if (!stored) return tl::unexpected(AppError(std::move(stored.error())));
    return {};
}

}  // namespace larkspin::radio
