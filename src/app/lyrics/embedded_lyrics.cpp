/*
 * Looks for lyrics in an audio file's tags by trying fields in a fixed order and passing over
 * missing or blank ones. Both path readers load the file through read_tags, where a refused or
 * unreadable file becomes none, and then pick fields by the kind of the main tag. Custom fields go
 * by the file type instead, since Vorbis comments and ID3v2 store them differently. Results are
 * trimmed copies, so they outlive the tags they came from.
 */
#include "app/lyrics/embedded_lyrics.hpp"

#include <algorithm>

#include "app/lyrics/cache.hpp"
#include "core/scanner/tags/tag_reader.hpp"
#include "core/tagio/chapter_nesting.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::embedded_lyrics {

namespace {

using scanner::FileType;
using scanner::Tag;
using scanner::TagKind;

constexpr std::string_view kTxxxPrefix = "TXXX:";
constexpr std::size_t kMinDescriptionLines = 4;

// The keys of the main tag's items, per tag kind; empty where the kind has none.
struct ItemKeys {
    std::string_view unsynced_lyrics;
    std::string_view lyrics;
    std::string_view description;
};

// An empty key means that the kind has no such item, and callers skip the lookup.
ItemKeys item_keys(TagKind kind) {
    switch (kind) {
        case TagKind::Id3v2:
            return {"USLT", {}, {}};
        case TagKind::VorbisComments:
            return {"UNSYNCEDLYRICS", "LYRICS", "DESCRIPTION"};
        case TagKind::Ape:
            return {"UnsyncedLyrics", "Lyrics", {}};
        // Both lyrics keys are the same here, so the second lookup just repeats the first.
        case TagKind::Mp4Ilst:
            return {"\xA9lyr", "\xA9lyr", "desc"};
        default:
            return {};
    }
}

// The view points into the item's own text, so it must not outlive the tags. An item that holds
// something other than text counts as missing.
std::optional<std::string_view> text_of(const scanner::TagItem* item) {
    if (item == nullptr) return std::nullopt;
    const auto* text = std::get_if<scanner::ItemText>(&item->value);
    if (text == nullptr) return std::nullopt;
    return std::string_view(text->text);
}

// The item of `key` that is present and not blank, trimmed.
std::optional<std::string> non_blank_item(const Tag& tag, std::string_view key) {
    if (key.empty()) return std::nullopt;
    const auto value = text_of(tag.first_with_key(key));
    if (!value) return std::nullopt;
    const auto trimmed = text::trim_white_space(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

bool reads_vorbis_comments(FileType type) {
    return type == FileType::Flac || type == FileType::Opus || type == FileType::Vorbis || type == FileType::Speex;
}

const scanner::TagItem* first_txxx(const Tag& tag, std::string_view description) {
    for (const auto& item : tag.items) {
        const std::string_view key = item.key;
        // The sizes must match exactly: for "LYRICS" only the 11 characters "TXXX:LYRICS" will do,
        // and letter case counts.
        if (key.size() == kTxxxPrefix.size() + description.size() && key.starts_with(kTxxxPrefix) &&
            key.substr(kTxxxPrefix.size()) == description)
            return &item;
    }
    return nullptr;
}

std::optional<scanner::FileTags> read_tags(const std::filesystem::path& path) {
    // Tested before the reader opens the file, because such a file must not reach it.
    if (tagio::chapter_nesting::path_has_nested_chapters(path)) return std::nullopt;
    auto tags = scanner::tags::read_path(path, scanner::tags::ReadMode::BestAttempt);
    if (!tags) return std::nullopt;
    return std::move(*tags);
}

// A final line feed ends a line and does not begin another: "a\nb" and "a\nb\n" both count 2, and
// an empty text 0. Blank lines count too.
std::size_t line_count(std::string_view text) {
    const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const bool text_after_last = !text.empty() && text.back() != '\n';
    return feeds + (text_after_last ? 1 : 0);
}

}  // namespace

std::optional<std::string> read_custom_fields(const scanner::FileTags& tags, std::span<const std::string_view> names) {
    const Tag* tag = nullptr;
    const bool vorbis = reads_vorbis_comments(tags.type);
    if (vorbis)
        tag = tags.tag_of(TagKind::VorbisComments);
    else if (tags.type == FileType::Mpeg)
        tag = tags.tag_of(TagKind::Id3v2);
    if (tag == nullptr) return std::nullopt;
    for (const auto name : names) {
        const auto value = text_of(vorbis ? tag->first_with_key(name) : first_txxx(*tag, name));
        // A missing or blank field does not end the search; the next name in the list gets its
        // turn.
        if (!value) continue;
        const auto trimmed = text::trim_white_space(*value);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::nullopt;
}

std::optional<std::string> read_tag_lyrics(const std::filesystem::path& path) {
    const auto tags = read_tags(path);
    if (!tags) return std::nullopt;
    // A synced custom field wins over the standard items; the unsynced custom
    // fields are the last resort.
    if (auto synced = read_custom_fields(*tags, kSyncedLyricsFields)) return synced;
    // A file without a main tag goes straight on to the unsynced custom fields.
    if (const Tag* main = tags->primary_or_first_tag()) {
        const ItemKeys keys = item_keys(main->kind);
        if (auto unsynced = non_blank_item(*main, keys.unsynced_lyrics)) return unsynced;
        if (auto lyrics = non_blank_item(*main, keys.lyrics)) return lyrics;
    }
    return read_custom_fields(*tags, kUnsyncedLyricsFields);
}

std::optional<std::string> read_description_lyrics(const std::filesystem::path& path) {
    const auto tags = read_tags(path);
    if (!tags) return std::nullopt;
    const Tag* main = tags->primary_or_first_tag();
    if (main == nullptr) return std::nullopt;
    const std::string_view key = item_keys(main->kind).description;
    if (key.empty()) return std::nullopt;
    const auto description = text_of(main->first_with_key(key));
    // The lines are counted before trimming, so blank ones at either end help to reach four.
    if (!description || line_count(*description) < kMinDescriptionLines || is_service_credit(*description))
        return std::nullopt;
    const auto trimmed = text::trim_white_space(*description);
    // Four blank lines pass the count above but leave nothing after trimming.
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace larkspin::lyrics::embedded_lyrics
