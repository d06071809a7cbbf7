#include "core/repository/placeholders.hpp"
#include "core/playlist_import/readers.hpp"
#include "core/text/clock_text.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/value.hpp"

namespace larkspin::playlist_import {
namespace {

using wire::Value;

PlaylistFileError not_playlist_json(std::string message) {
    return PlaylistFileError{PlaylistFileError::Kind::Json, std::move(message)};
}

std::optional<std::string> trimmed_text(const Value& value) {
    const auto* string = value.if_string();
    if (!string) return std::nullopt;
    const auto trimmed = text::trim_white_space(*string);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

const Value* member(const Value& object, const char* key) { return object.find(key); }

std::optional<std::string> json_artist(const Value& track) {
    const Value* value = member(track, "artist");
    if (!value) value = member(track, "artists");
    if (!value) return std::nullopt;
    if (!value->is_array()) return json_text(*value);
    std::string joined;
    for (const Value& element : value->elements()) {
        auto text = json_text(element);
        if (!text) continue;
        if (!joined.empty()) joined += "; ";
        joined += *text;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

std::optional<std::int64_t> duration_of(const Value* value, bool is_ms) {
    if (!value) return std::nullopt;
    if (const auto* string = value->if_string()) return text::parse_clock_ms(*string, is_ms);
    if (value->is_number()) return text::parse_clock_ms(value->dump(), is_ms);
    return std::nullopt;
}

std::optional<std::int64_t> json_duration_ms(const Value& track) {
    if (auto ms = duration_of(member(track, "duration_ms"), true)) return ms;
    return duration_of(member(track, "duration"), false);
}

std::optional<ImportEntry> json_entry(const Value& track) {
    if (!track.is_object()) return std::nullopt;
    std::optional<std::string> title;
    for (const char* key : {"title", "name", "track"}) {
        const Value* value = member(track, key);
        if (!value || !value->is_string()) continue;
        title = trimmed_text(*value);
        break;
    }
    if (!title) return std::nullopt;
    ImportEntry entry;
    entry.title = std::move(*title);
    entry.duration_ms = json_duration_ms(track);
    entry.artist = json_artist(track);
    if (const Value* album = member(track, "album")) entry.album = json_text(*album);
    if (const Value* isrc = member(track, "isrc"); isrc && isrc->is_string())
        entry.isrc = playlist_placeholder::normalize_isrc(*isrc->if_string());
    return entry;
}

}  // namespace

std::optional<std::string> json_text(const wire::Value& value) {
    if (value.is_string()) return trimmed_text(value);
    if (!value.is_object()) return std::nullopt;
    if (const Value* name = member(value, "name"); name && name->is_string()) return trimmed_text(*name);
    if (const Value* title = member(value, "title"); title && title->is_string()) return trimmed_text(*title);
    return std::nullopt;
}

ReadEntries parse_json(std::string_view text) {
    text = without_leading_boms(text);
    auto parsed = Value::parse(text);
    if (!parsed) return tl::unexpected(not_playlist_json(std::move(parsed.error())));
    const Value& document = *parsed;
    const Value* tracks = &document;
    std::optional<std::string> name;
    if (document.is_object()) {
        tracks = member(document, "tracks");
        if (!tracks) tracks = member(document, "items");
        if (!tracks || !tracks->is_array()) return tl::unexpected(not_playlist_json("no `tracks` array"));
        for (const char* key : {"name", "title"}) {
            const Value* value = member(document, key);
            if (!value || !value->is_string()) continue;
            name = trimmed_text(*value);
            break;
        }
    } else if (!document.is_array()) {
        return tl::unexpected(not_playlist_json("neither an array nor an object"));
    }
    ParsedPlaylist read;
    read.name = std::move(name);
    for (const Value& track : tracks->elements()) {
        auto entry = json_entry(track);
        if (!entry) continue;
        if (read.entries.size() == kMaxImportEntries) ++read.left_out;
        else read.entries.push_back(std::move(*entry));
    }
    if (read.entries.empty()) return tl::unexpected(PlaylistFileError{PlaylistFileError::Kind::Empty, {}});
    return read;
}

}  // namespace larkspin::playlist_import
