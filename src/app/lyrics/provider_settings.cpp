/*
 * Reads the lyrics settings of a profile and decides whether a genre is excluded. Stored JSON text
 * passes through one shared array parser, and each setting adds its own default when that yields
 * nothing. Genre matching reduces both sides to lower-cased words first, so spelling variants such
 * as "Lo-fi" and "lo fi" meet.
 */
#include "app/lyrics/provider_settings.hpp"

#include "app/preferences/setting_read.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/logging/log.hpp"
#include "core/text/fold.hpp"
#include "core/unicode/case_map.hpp"
#include "core/unicode/properties.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::lyrics::lyrics_providers {

namespace {

constexpr std::string_view kProvidersLogTarget = "larkspin_lib::commands::lyrics_providers";
constexpr std::string_view kSelectTrackGenres =
    "SELECT g.name FROM track_genre tg JOIN genre g ON g.id = tg.genre_id WHERE tg.track_id = ?";

std::optional<std::vector<std::string>> parse_string_array(const std::optional<std::string>& value,
                                                           std::string_view key) {
    // A missing row is the ordinary case and gives the default silently; only text that does not
    // parse is logged.
    if (!value) return std::nullopt;
    auto parsed = wire::from_json<std::vector<std::string>>(*value);
    if (!parsed) {
        log::warn(kProvidersLogTarget, "unreadable " + std::string(key) + "; using the default");
        return std::nullopt;
    }
    return std::move(*parsed);
}

// The lower-cased runs of letters and digits of a text (any script: vowel signs
// and other word marks stay inside their word).
std::vector<std::string> tokens_of(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // Advances pos past one whole code point, so start to pos covers all its bytes and a
        // multi-byte letter is never cut.
        const char32_t c = text::next_code_point(text, pos);
        if (unicode::is_alphabetic_or_numeric(c)) {
            current.append(text.substr(start, pos - start));
        } else if (!current.empty()) {
            tokens.push_back(unicode::to_lower(current));
            current.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to push it.
    if (!current.empty()) tokens.push_back(unicode::to_lower(current));
    return tokens;
}

}  // namespace

tl::expected<std::optional<std::string>, AppError> read_profile_setting(db::Pool& pool, std::string_view key) {
    auto value = preferences::stored_text(pool, preferences::SettingScope::Profile, key);
    if (!value) return tl::unexpected(AppError(value.error()));
    return std::move(*value);
}

std::vector<lyrics_search::Provider> parse_disabled_providers(const std::optional<std::string>& value) {
    using lyrics_search::Provider;
    const auto names = parse_string_array(value, kDisabledProvidersKey);
    // Applies only when nothing could be read. A stored "[]" is a valid choice and disables no
    // provider.
    if (!names) return {Provider::Genius};
    std::vector<Provider> disabled;
    // Unknown names are passed over, so one unfamiliar entry does not spoil the rest; a repeated
    // name is kept twice.
    for (const auto& name : *names) {
        if (name == "net_ease")
            disabled.push_back(Provider::NetEase);
        else if (name == "megalobiz")
            disabled.push_back(Provider::Megalobiz);
        else if (name == "genius")
            disabled.push_back(Provider::Genius);
    }
    return disabled;
}

std::vector<std::string> parse_excluded_genres(const std::optional<std::string>& value) {
    auto entries = parse_string_array(value, kExcludedGenresKey);
    if (!entries) return {"Instrumental", "Lo-fi"};
    return std::move(*entries);
}

tl::expected<std::vector<std::string>, AppError> excluded_genres(db::Pool& pool) {
    auto value = read_profile_setting(pool, kExcludedGenresKey);
    if (!value) return tl::unexpected(std::move(value.error()));
    return parse_excluded_genres(*value);
}

// With entry "Lo-fi" the key is "lofi" and the plural "lofis". For genre "Chill Lo Fi", joining
// from "chill" gives nothing, then from "lo" it reaches "lofi" and matches. Runs begin and end at
// word borders, so "pop" matches "K-Pop" but not "Popular".
bool genre_matches(std::string_view genre, std::string_view entry) {
    std::string key;
    for (const auto& token : tokens_of(entry)) key += token;
    // An entry without letters or digits, such as "--", matches nothing; without this check its
    // plural would be a bare "s".
    if (key.empty()) return false;
    const std::string plural = key + "s";
    const auto words = tokens_of(genre);
    for (std::size_t start = 0; start < words.size(); ++start) {
        std::string joined;
        for (std::size_t i = start; i < words.size(); ++i) {
            joined += words[i];
            if (joined == key || joined == plural) return true;
            // Joining only makes the text longer, so once it exceeds the plural no further word
            // can match from this start.
            if (joined.size() > plural.size()) break;
        }
    }
    return false;
}

std::optional<std::string> first_excluded_genre(const std::vector<std::string>& genres,
                                                const std::vector<std::string>& entries) {
    // The track's genre order decides which name is returned, not the order of the entries.
    for (const auto& genre : genres) {
        for (const auto& entry : entries) {
            if (genre_matches(genre, entry)) return genre;
        }
    }
    return std::nullopt;
}

// A track without genres gives an empty list, not an error.
tl::expected<std::vector<std::string>, AppError> track_genres(db::Pool& pool, std::int64_t track_id) {
    auto names =
        pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::string>, DatabaseError> {
            auto stmt = conn.bound(kSelectTrackGenres, track_id);
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<std::string> genres;
            if (auto read = db::append_text_column(**stmt, genres); !read) return tl::unexpected(read.error());
            return genres;
        });
    if (!names) return tl::unexpected(AppError(names.error()));
    return std::move(*names);
}

}  // namespace larkspin::lyrics::lyrics_providers
