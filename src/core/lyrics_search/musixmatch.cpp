#include "core/lyrics_search/musixmatch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/lyrics_search/body.hpp"
#include "core/lyrics_search/text_matching.hpp"
#include "core/lyrics_search/url_check.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics_search::musixmatch {
namespace {

constexpr std::string_view kMusixmatchLogTarget = "larkspin_syncedlyrics::providers::musixmatch";
constexpr std::size_t kFewestRichsyncLines = 4;
constexpr double kLeastDistinctStarts = 0.8;

bool status_ok(const wire::Value& answer) {
    const auto* code = answer["message"]["header"]["status_code"].if_int();
    return code && *code == 200;
}

const wire::Value& body_of(const wire::Value& answer) { return answer["message"]["body"]; }

bool is_blank(std::string_view text) { return text::trim_white_space(text).empty(); }

// A number that is finite and not negative (minus zero counts as zero).
std::optional<double> start_of(const wire::Value& line) {
    const auto ts = line["ts"].number();
    if (!ts || !std::isfinite(*ts) || *ts < 0) return std::nullopt;
    return *ts;
}

// Where a request went, for a message: without query; the address as given
// (it carries no parameters) when it does not parse.
std::string message_address(std::string_view final_url, std::string_view url) {
    std::string at = url_for_message(final_url);
    if (at == "<unparseable url>") at = std::string(url);
    return at;
}

struct Session {
    const Client& client;
    std::string token;

    std::string url(std::string_view path) const { return client.settings->musixmatch_base + std::string(path); }
    const std::string& app_id() const { return client.settings->musixmatch_app_id; }
};

// Word-timed lyrics as enhanced LRC; none when the service has none usable.
tl::expected<std::optional<std::string>, SyncedLyricsError> richsync(const Session& s, const std::string& track_id) {
    const metadata::QueryPair query[] = {
        {"track_id", track_id}, {"app_id", s.app_id()}, {"usertoken", s.token}, {"t", timestamp_param()}};
    auto answer = get(s.client, "musixmatch richsync", s.url("/track.richsync.get"), query);
    if (!answer) return tl::unexpected(std::move(answer.error()));
    const auto* body = body_of(*answer)["richsync"]["richsync_body"].if_string();
    if (!status_ok(*answer) || !body) return std::nullopt;
    auto lines = wire::Value::parse(*body);
    if (!lines) return tl::unexpected(json_error(std::move(lines.error())));
    const auto* array = lines->if_array();
    if (!array || !richsync_starts(*array)) return std::nullopt;
    std::string lrc;
    for (const wire::Value& line : *array) lrc += richsync_line(line) + "\n";
    if (is_blank(lrc)) return std::nullopt;
    return lrc;
}

tl::expected<std::optional<std::string>, SyncedLyricsError> subtitle(const Session& s, const std::string& track_id) {
    const metadata::QueryPair query[] = {{"track_id", track_id},  {"subtitle_format", "lrc"}, {"app_id", s.app_id()},
                                         {"usertoken", s.token}, {"t", timestamp_param()}};
    auto answer = get(s.client, "musixmatch subtitle", s.url("/track.subtitle.get"), query);
    if (!answer) return tl::unexpected(std::move(answer.error()));
    const auto* body = body_of(*answer)["subtitle"]["subtitle_body"].if_string();
    if (!body || is_blank(*body)) return std::nullopt;
    return *body;
}

// The LRC with its translation attached; any failure of the request leaves it
// as the subtitle came.
std::string translated(const Session& s, const std::string& track_id, std::string lrc, const std::string& language) {
    const metadata::QueryPair query[] = {{"track_id", track_id},
                                         {"subtitle_format", "lrc"},
                                         {"translation_fields_set", "minimal"},
                                         {"selected_language", language},
                                         {"app_id", s.app_id()},
                                         {"usertoken", s.token},
                                         {"t", timestamp_param()}};
    auto answer = get(s.client, "musixmatch translations", s.url("/crowd.track.translations.get"), query);
    if (!answer) {
        log::warn(kMusixmatchLogTarget, "musixmatch translation enrichment failed; serving untranslated LRC",
                  {{"error", answer.error().display()}, {"lang", language}});
        return lrc;
    }
    const TranslationTable table = translation_table(body_of(*answer)["translations_list"]);
    if (table.empty()) return lrc;
    return attach_translations(lrc, table);
}

}  // namespace

std::string timestamp_param() { return std::to_string(std::max<std::int64_t>(clock::now_ms(), 0)); }

tl::expected<wire::Value, SyncedLyricsError> get(const Client& client, std::string_view label, std::string_view url,
                                                 std::span<const metadata::QueryPair> query) {
    http::Request request;
    request.url = metadata::with_query(url, query);
    auto response = client.http.send(request);
    if (!response)
        return tl::unexpected(provider_unreachable(std::string(label) + " request failed at " + message_address(url, url)));
    if (is_error_status(response->status()))
        return tl::unexpected(provider_unreachable(std::string(label) + " returned non-2xx at " +
                                                   message_address(response->final_url(), url)));
    return read_json(*response);
}

std::optional<ScoredId> score_candidate(const wire::Value& element, std::string_view term) {
    const wire::Value* track = element.find("track");
    if (!track) return std::nullopt;
    const wire::Value* name = track->find("track_name");
    const wire::Value* artist = track->find("artist_name");
    const wire::Value* id = track->find("track_id");
    if (!name || !artist || !id || !id->if_int()) return std::nullopt;
    const auto text = [](const wire::Value* v) { return v->if_string() ? *v->if_string() : std::string(); };
    return ScoredId{similarity(text(name) + " " + text(artist), term), *id->if_int()};
}

std::optional<std::int64_t> best_track_id(const wire::Value::Array& track_list, std::string_view term) {
    return best_scored_id(track_list, [&](const wire::Value& element) { return score_candidate(element, term); });
}

bool richsync_starts(const wire::Value::Array& lines) {
    std::vector<double> starts;
    starts.reserve(lines.size());
    for (const wire::Value& line : lines) {
        const auto ts = start_of(line);
        if (!ts) return false;
        starts.push_back(*ts == 0 ? 0.0 : *ts);
    }
    if (starts.size() < kFewestRichsyncLines) return false;
    std::ranges::sort(starts);
    const auto distinct = static_cast<double>(std::ranges::distance(starts.begin(), std::unique(starts.begin(), starts.end())));
    return distinct / static_cast<double>(starts.size()) >= kLeastDistinctStarts;
}

std::string stamp(double seconds) {
    const double hundredths = std::floor(seconds * 100);
    std::uint64_t n = 0;
    if (hundredths >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        n = std::numeric_limits<std::uint64_t>::max();
    else if (hundredths > 0)
        n = static_cast<std::uint64_t>(hundredths);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02llu:%02llu.%02llu", static_cast<unsigned long long>(n / 6000),
                  static_cast<unsigned long long>((n / 100) % 60), static_cast<unsigned long long>(n % 100));
    return buffer;
}

std::string richsync_line(const wire::Value& line) {
    const double ts = line["ts"].number().value_or(0);
    std::string out = "[" + stamp(ts) + "]";
    if (const auto* words = line["l"].if_array()) {
        for (const wire::Value& word : *words) {
            const auto o = word["o"].number();
            const double offset = o && std::isfinite(*o) && *o > 0 ? *o : 0.0;
            out += "<" + stamp(ts + offset) + ">";
            if (const auto* c = word["c"].if_string()) out += *c;
        }
    }
    return out;
}

LeadingTags leading_tags(std::string_view content) {
    LeadingTags result;
    std::string_view rest = text::trim_start_white_space(content);
    while (rest.size() >= 3 && rest.front() == '[' && rest[1] >= '0' && rest[1] <= '9') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) break;
        result.tags.append(rest.substr(0, close + 1));
        rest = text::trim_start_white_space(rest.substr(close + 1));
    }
    result.lyric = text::trim_white_space(rest);
    return result;
}

TranslationTable translation_table(const wire::Value& translations_list) {
    TranslationTable table;
    const auto* list = translations_list.if_array();
    if (!list) return table;
    for (const wire::Value& element : *list) {
        const auto* line = element["translation"]["subtitle_matched_line"].if_string();
        const auto* meaning = element["translation"]["description"].if_string();
        if (!line || !meaning) continue;
        const std::string_view key = text::trim_white_space(*line);
        const std::string_view value = text::trim_white_space(*meaning);
        if (!key.empty() && !value.empty()) table.insert_or_assign(std::string(key), std::string(value));
    }
    return table;
}

std::string attach_translations(std::string_view lrc, const TranslationTable& table) {
    std::string out;
    out.reserve(lrc.size() * 2);
    std::size_t at = 0;
    while (at < lrc.size()) {
        const std::size_t feed = lrc.find('\n', at);
        const std::size_t end = feed == std::string_view::npos ? lrc.size() : feed + 1;
        const std::string_view line = lrc.substr(at, end - at);
        at = end;
        std::size_t content_size = line.size();
        while (content_size > 0 && (line[content_size - 1] == '\n' || line[content_size - 1] == '\r')) --content_size;
        const std::string_view content = line.substr(0, content_size);
        const std::string_view ending = line.substr(content_size);
        out.append(line);
        const LeadingTags tags = leading_tags(content);
        if (tags.tags.empty() || tags.lyric.empty()) continue;
        const auto translation = table.find(std::string(tags.lyric));
        if (translation == table.end()) continue;
        if (ending.empty()) out.push_back('\n');
        out += tags.tags + "(" + translation->second + ")";
        out.append(ending);
    }
    return out;
}

QueryResult search(const Client& client, const SearchRequest& request) {
    const SearchSettings& settings = *client.settings;
    const metadata::QueryPair token_query[] = {
        {"user_language", "en"}, {"app_id", settings.musixmatch_app_id}, {"t", timestamp_param()}};
    auto token_answer = get(client, "musixmatch token", settings.musixmatch_base + "/token.get", token_query);
    if (!token_answer) return tl::unexpected(std::move(token_answer.error()));
    const auto* token = body_of(*token_answer)["user_token"].if_string();
    if (!token) return tl::unexpected(provider_failed("Musixmatch token missing"));
    const Session session{client, *token};

    const metadata::QueryPair search_query[] = {{"q", request.term},         {"page_size", "5"},
                                                {"page", "1"},               {"app_id", settings.musixmatch_app_id},
                                                {"usertoken", session.token}, {"t", timestamp_param()}};
    auto found = get(client, "musixmatch search", session.url("/track.search"), search_query);
    if (!found) return tl::unexpected(std::move(found.error()));
    const auto* track_list = body_of(*found)["track_list"].if_array();
    if (!status_ok(*found) || !track_list) return ProviderHit{};
    const auto track_id = best_track_id(*track_list, request.term);
    if (!track_id) return ProviderHit{};
    const std::string id = std::to_string(*track_id);

    if (request.enhanced) {
        auto words = richsync(session, id);
        if (!words) return tl::unexpected(std::move(words.error()));
        if (*words) return HitTexts{std::move(**words), std::nullopt};
    }
    auto lines = subtitle(session, id);
    if (!lines) return tl::unexpected(std::move(lines.error()));
    if (!*lines) return ProviderHit{};
    if (!request.translation_language) return HitTexts{std::move(**lines), std::nullopt};
    return HitTexts{translated(session, id, std::move(**lines), *request.translation_language), std::nullopt};
}

}  // namespace larkspin::lyrics_search::musixmatch
