/*
 * Reads a file's tags in up to three tries: a best attempt, a relaxed one, and a re-read through a
 * view that patches frames holding invalid UTF-8. Nested chapters are looked for before the tag
 * reader runs and refuse the file at once. The tries share one source and move its position, so
 * the code rewinds it before each scan that needs the start. Whichever try succeeds, the tags pass
 * through the legacy text repair last. Sources read with a path also have their APE tags completed
 * after a direct read.
 */
#include "core/scanner/extract/read_tagged.hpp"

#include <algorithm>
#include <chrono>
#include <array>
#include <optional>

#include "core/media/block_cache_reader.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/extract/ape_items.hpp"
#include "core/scanner/legacy_text/repair.hpp"
#include "core/scanner/legacy_text/utf8_frames.hpp"
#include "core/scanner/tags/tag_reader.hpp"
#include "core/tagio/chapter_nesting.hpp"
#include "core/base/strings.hpp"

namespace larkspin::scanner::extract {
namespace {

using tags::ReadMode;
using utf8_frames::Utf8FramesReader;

// The APE cover-art keys in picture-type order (0 other … 20 publisher logotype).
constexpr std::array<std::string_view, 21> kTaggedCoverArtKeys{
    "Cover Art (Other)",         "Cover Art (Png Icon)",         "Cover Art (Icon)",
    "Cover Art (Front)",         "Cover Art (Back)",             "Cover Art (Leaflet)",
    "Cover Art (Media)",         "Cover Art (Lead Artist)",      "Cover Art (Artist)",
    "Cover Art (Conductor)",     "Cover Art (Band)",             "Cover Art (Composer)",
    "Cover Art (Lyricist)",      "Cover Art (Recording Location)", "Cover Art (During Recording)",
    "Cover Art (During Performance)", "Cover Art (Video Capture)", "Cover Art (Fish)",
    "Cover Art (Illustration)",  "Cover Art (Band Logotype)",    "Cover Art (Publisher Logotype)",
};

// Best attempt, then relaxed; the first attempt's error is the one kept. The
// custom tags are taken from the best attempt as read, before any repair.
template <typename Read>
tl::expected<FileTags, std::string> tagged_two_modes(const Read& read, CustomTagsRead* custom = nullptr) {
    // `custom` is filled only when this attempt succeeds; after a relaxed or patched read it stays
    // as the caller made it.
    auto first = read(ReadMode::BestAttempt);
    if (first) {
        if (custom != nullptr) {
            const auto start = std::chrono::steady_clock::now();
            custom->tags = extra_tags::read_file(*first);
            custom->took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        }
        return first;
    }
    if (auto second = read(ReadMode::Relaxed)) return second;
    // When both attempts fail, the relaxed one's error is dropped, since the best attempt's says
    // more about the file as it stands.
    return first;
}

// The re-read through the patching view over `view`'s inner source; nothing
// when it does not produce tags (every failure of the retry is silent).
std::optional<FileTags> tagged_read_patched(media::ReadSeek& view, std::string_view name_hint) {
    if (!view.seek(media::Whence::Start, 0)) return std::nullopt;
    // The patched bytes are new content to the tag reader, so they go through the chapter check as
    // well.
    if (tagio::chapter_nesting::reader_has_nested_chapters(view)) return std::nullopt;
    // No `custom` is passed, so a patched re-read never supplies custom tags.
    auto read = tagged_two_modes([&](ReadMode mode) { return tags::read_reader(view, name_hint, mode); });
    if (!read) return std::nullopt;
    return std::move(*read);
}

std::optional<FileTags> tagged_retry_file(const std::filesystem::path& path) {
    // The view takes ownership of its source, so the file is opened again here and the caller's
    // source is left alone.
    auto file = media::FileSource::open(path.string());
    if (!file) return std::nullopt;
    auto offsets = utf8_frames::find_invalid_utf8_frames(**file);
    // Without a bad frame the view would show the same bytes that have just failed, so there is
    // nothing to retry.
    if (!offsets || offsets->empty()) return std::nullopt;
    auto view = Utf8FramesReader::create(std::move(*file), std::move(*offsets));
    if (!view) return std::nullopt;
    return tagged_read_patched(**view, path.filename().string());
}

std::optional<FileTags> tagged_retry_reader(media::ReadSeek& reader, std::string_view name_hint) {
    if (!reader.seek(media::Whence::Start, 0)) return std::nullopt;
    auto offsets = utf8_frames::find_invalid_utf8_frames(reader);
    if (!offsets || offsets->empty()) return std::nullopt;
    // The search for bad frames has moved the reader, so it goes back to the start before the view
    // is laid over it.
    if (!reader.seek(media::Whence::Start, 0)) return std::nullopt;
    // This view borrows the reader instead of owning it, so the reader must outlive it.
    auto view = Utf8FramesReader::over(reader, std::move(*offsets));
    return tagged_read_patched(*view, name_hint);
}

void tagged_complete_with(Tag& tag, const std::vector<ApeItem>& items) {
    for (const auto& item : items) {
        // The rating key matches in any letter case, while the cover-art keys below must match
        // exactly.
        if (item.kind == ApeItem::Kind::Text && base::equals_ignore_ascii_case(item.key, "RATING")) {
            std::string text(item.value.begin(), item.value.end());
            bool replaced = false;
            for (auto& existing : tag.items) {
                // Only the first popularimeter item is replaced. With two RATING items in the file
                // the second overwrites what the first one set, so the last wins.
                if (existing.field == ItemField::Popularimeter) {
                    existing.value = ItemText{text};
                    replaced = true;
                    break;
                }
            }
            if (!replaced) tag.items.push_back(TagItem{ItemField::Popularimeter, item.key, ItemText{std::move(text)}});
            continue;
        }
        if (item.kind != ApeItem::Kind::Binary) continue;
        // The position in the key table is the picture type: "Cover Art (Front)" is at index 3 and
        // so becomes type 3. A binary item whose key is not in the table is ignored.
        for (std::size_t type = 0; type < kTaggedCoverArtKeys.size(); ++type) {
            if (item.key != kTaggedCoverArtKeys[type]) continue;
            // An APE picture: its description, a zero byte, the image bytes.
            const auto nul = std::find(item.value.begin(), item.value.end(), std::uint8_t{0});
            Picture picture;
            picture.type = static_cast<std::uint8_t>(type);
            picture.description.assign(item.value.begin(), nul);
            // Without a zero byte the whole value has become the description, and the picture
            // keeps empty data.
            if (nul != item.value.end()) picture.data.assign(nul + 1, item.value.end());
            tag.pictures.push_back(std::move(picture));
            break;
        }
    }
}

// Our own view of the APE tag adds what the tag reader's view leaves out: the
// rating text and the cover-art pictures.
void tagged_complete_ape(media::ReadSeek& source, FileTags& tags) {
    // Only these two types are completed; an APE tag in another kind of file is left as the tag
    // reader gave it.
    if (tags.type != FileType::Ape && tags.type != FileType::WavPack) return;
    Tag* primary = tags.primary_tag();
    if (primary == nullptr) return;
    if (!source.seek(media::Whence::Start, 0)) return;
    auto items = read_ape_items(source);
    // Completing is optional: a failure here leaves the tags as they were read.
    if (!items) return;
    tagged_complete_with(*primary, *items);
}

}  // namespace

tl::expected<FileTags, std::string> read_tagged_source(const std::filesystem::path& path, media::ReadSeek& source,
                                                       CustomTagsRead* custom) {
    // A source that cannot be rewound cannot be checked for chapters, so it gets the same refusal
    // text.
    if (!source.seek(media::Whence::Start, 0) || tagio::chapter_nesting::reader_has_nested_chapters(source))
        return tl::unexpected(std::string(tagio::NestedChapters::kText));
    const std::string name = path.filename().string();
    auto read = tagged_two_modes([&](ReadMode mode) { return tags::read_reader(source, name, mode); }, custom);
    if (read) {
        // This reads `source` again from its start, so it must still be open after the tag reader
        // is done with it.
        tagged_complete_ape(source, *read);
    } else if (auto retried = tagged_retry_file(path)) {
        // When the retry finds nothing either, `read` keeps the error of the first attempt.
        read = std::move(*retried);
    }
    if (read) legacy_text::repair_tagged_file(*read);
    return read;
}

tl::expected<FileTags, std::string> read_tagged_file(const std::filesystem::path& path, CustomTagsRead* custom) {
    std::error_code ec;
    // Linux lets a directory be opened for reading, so it is sorted out before the open. With `ec`
    // a failing check does not throw but counts as no directory, and the open decides.
    if (!std::filesystem::is_directory(path, ec)) {
        if (auto file = media::FileSource::open(path.string())) {
            // One open file and a few cached blocks serve the chapter check and
            // both reading attempts.
            media::BlockCacheReader cached(**file);
            // The cache reads through the open file, so both must live until this call returns.
            return read_tagged_source(path, cached, custom);
        }
    }
    // A folder or a file that does not open cannot be looked through for
    // chapter frames either, which is the refusal.
    return tl::unexpected(std::string(tagio::NestedChapters::kText));
}

tl::expected<FileTags, std::string> read_tagged_reader(media::ReadSeek& reader, std::string_view name_hint,
                                                       CustomTagsRead* custom) {
    // Unlike read_tagged_source, a failed rewind is reported here with the reader's own error and
    // not as the chapter refusal.
    if (auto at = reader.seek(media::Whence::Start, 0); !at)
        return tl::unexpected("could not read the file: " + at.error().display());
    if (tagio::chapter_nesting::reader_has_nested_chapters(reader))
        return tl::unexpected(std::string(tagio::NestedChapters::kText));
    auto read = tagged_two_modes([&](ReadMode mode) { return tags::read_reader(reader, name_hint, mode); }, custom);
    if (!read) {
        // There is no path to open again, so the retry works over the caller's reader, which may
        // be left at any position.
        if (auto retried = tagged_retry_reader(reader, name_hint)) read = std::move(*retried);
    }
    if (read) legacy_text::repair_tagged_file(*read);
    return read;
}

}  // namespace larkspin::scanner::extract
