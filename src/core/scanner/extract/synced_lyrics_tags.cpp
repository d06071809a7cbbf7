/*
 * Brings the custom synced-lyrics keys of a file in line with a given timed text, or clears them
 * when there is none. The keys the file holds are read first and compared with the wanted list;
 * when they agree, nothing is written. Otherwise a saver goes to rewrite_copy_with, which runs it
 * on a temporary copy, where the tags are parsed anew and swept. ID3v2 tags and Vorbis comments
 * have a reader and a sweep each, shared by the containers that use them. The DSF entry point
 * makes no such comparison and edits the frames through edit_dsf_frames.
 */
#include "core/scanner/extract/synced_lyrics_tags.hpp"

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <utility>
#include <vector>

#include "core/scanner/extract/dsf_frame_edit.hpp"
#include "core/scanner/extract/flac_comment_save.hpp"
#include "core/scanner/extract/leading_id3v2.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "core/scanner/tags/compressed_frames.hpp"

namespace larkspin::scanner::extract {

namespace fs = std::filesystem;

namespace {

using tags::Container;
using Outcome = tl::expected<void, std::string>;
using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The encoding is named because TagLib takes a plain std::string as Latin-1, which would garble
// lyrics outside ASCII.
TagLib::String synced_utf8(std::string_view text) {
    return TagLib::String(std::string(text), TagLib::String::UTF8);
}

// What the synced keys must hold after the pass.
KeyValues wanted_synced(const std::optional<std::string>& timed) {
    // Without a timed text the wanted list is empty, so a tag that holds no synced key already
    // matches it and is left as it is.
    if (!timed) return {};
    return {{std::string(kSyncedLyricsKeys[0]), *timed}};
}

// The case counts here: "SYNCEDLYRICS" matches, while a frame described as "SyncedLyrics" is
// neither read nor removed.
bool is_synced_description(const TagLib::String& description) {
    const std::string text = description.to8Bit(true);
    for (const auto key : kSyncedLyricsKeys)
        if (text == key) return true;
    return false;
}

// Gives one pair for each value, in frame order. A duplicate frame or a second value thus makes
// the list longer than the wanted one and leads to a rewrite.
KeyValues id3_synced_values(const TagLib::ID3v2::Tag& tag) {
    KeyValues found;
    for (const auto* frame : tag.frameList("TXXX")) {
        // The list holds base-class pointers; a frame that TagLib did not build as user text gives
        // null and is passed over.
        const auto* user = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (user == nullptr || !is_synced_description(user->description())) continue;
        const auto fields = user->fieldList();
        // The first field is the description; the values follow.
        for (unsigned i = 1; i < fields.size(); ++i)
            found.emplace_back(user->description().to8Bit(true), fields[i].to8Bit(true));
        // A frame with a description but no value still counts, with an empty text. Left out, it
        // would look absent, and a pass without a timed text would not remove it.
        if (fields.size() < 2) found.emplace_back(user->description().to8Bit(true), std::string());
    }
    return found;
}

// Adds without looking for a frame that is already there, so the callers remove the old ones
// first.
void add_id3_synced(TagLib::ID3v2::Tag& tag, const std::string& text) {
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(synced_utf8(kSyncedLyricsKeys[0]));
    frame->setText(synced_utf8(text));
    // The tag owns the frame from here on and deletes it; it must not be deleted here.
    tag.addFrame(frame);
}

// Every synced frame (or only the first of each key) removed; true when one was.
bool remove_id3_synced(TagLib::ID3v2::Tag& tag, bool first_of_each_key) {
    bool removed = false;
    for (const auto key : kSyncedLyricsKeys) {
        // A copy of the list, since removeFrame changes the tag's own list while the loop runs.
        const TagLib::ID3v2::FrameList frames = tag.frameList("TXXX");
        for (auto* frame : frames) {
            const auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
            if (user == nullptr || user->description().to8Bit(true) != key) continue;
            // The second argument deletes the frame as well, so neither `frame` nor `user` may be
            // used after this.
            tag.removeFrame(frame, true);
            removed = true;
            // One frame goes for each spelling: of two "SYNCEDLYRICS" frames and one
            // "LYRICS_SYNCED", the second "SYNCEDLYRICS" stays. The DSF write asks for this.
            if (first_of_each_key) break;
        }
    }
    return removed;
}

// The sweep of an ID3v2 tag: every frame of a synced key out, the timed text in
// under the first key; whether that changed anything.
bool synced_lyrics_sweep(TagLib::ID3v2::Tag& tag, const std::optional<std::string>& timed) {
    // The removal comes first; after the addition it would take the new frame out too, as that
    // bears the first key.
    const bool removed = remove_id3_synced(tag, false);
    if (timed) add_id3_synced(tag, *timed);
    return removed || timed.has_value();
}

// The pairs follow the order of kSyncedLyricsKeys, not that of the comments in the file.
KeyValues xiph_synced_values(const TagLib::Ogg::XiphComment& tag) {
    KeyValues found;
    const auto& map = tag.fieldListMap();
    for (const auto key : kSyncedLyricsKeys) {
        // TagLib keeps the field names of this map in upper case, so the lookup needs the
        // upper-case key.
        const auto it = map.find(synced_utf8(key).upper());
        if (it == map.end()) continue;
        // The key is given as the array spells it, not as the file does: a comment
        // "syncedlyrics=..." with the right text equals the wanted pair and causes no rewrite.
        for (const auto& value : it->second) found.emplace_back(std::string(key), value.to8Bit(true));
    }
    return found;
}

// The same sweep of Vorbis comments, whose keys compare in any ASCII case.
bool synced_lyrics_sweep(TagLib::Ogg::XiphComment& tag, const std::optional<std::string>& timed) {
    bool removed = false;
    for (const auto key : kSyncedLyricsKeys) {
        // removeFields does not say whether it found something, so the key is looked for
        // beforehand to keep `removed` true to what happened.
        if (!tag.contains(synced_utf8(key))) continue;
        tag.removeFields(synced_utf8(key));
        removed = true;
    }
    if (timed) tag.addField(synced_utf8(kSyncedLyricsKeys[0]), synced_utf8(*timed), true);
    return removed || timed.has_value();
}

std::string unreadable(const fs::path& file) { return "the tags of " + file.string() + " cannot be read"; }

Outcome synced_saved_or(bool saved, const fs::path& copy) {
    if (saved) return {};
    return tl::unexpected("the tags of " + copy.string() + " could not be saved");
}

// The file's synced keys as they stand; none when the file has no tag block
// that the pass sweeps (an ADTS stream without ID3v2, a FLAC file without Vorbis
// comments: the pass never creates one); the read error.
tl::expected<std::optional<KeyValues>, std::string> current_synced(const fs::path& path, Container container) {
    // There are three answers besides a value: an error, no value for a file without a tag to
    // sweep, which ends the pass, and an empty list for a tag without synced keys, which still
    // leads to a write when there is a timed text.
    switch (container) {
    case Container::Aac: {
        std::optional<KeyValues> found;
        auto looked = look_at_leading_id3v2(path, [&](const TagLib::ID3v2::Tag* tag) {
            if (tag != nullptr) found = id3_synced_values(*tag);
        });
        if (!looked) return tl::unexpected(std::move(looked.error()));
        return found;
    }
    case Container::Mpeg: {
        TagLib::MPEG::File file(path.c_str(), false);
        if (!file.isValid()) return tl::unexpected(unreadable(path));
        const auto* tag = file.ID3v2Tag();
        // TagLib can hand out an empty tag object for a file that has none, so hasID3v2Tag decides
        // and not the pointer alone.
        if (!file.hasID3v2Tag() || tag == nullptr) return std::nullopt;
        return id3_synced_values(*tag);
    }
    case Container::Flac: {
        TagLib::FLAC::File file(path.c_str(), false);
        if (!file.isValid()) return tl::unexpected(unreadable(path));
        const auto* comment = file.xiphComment();
        if (!file.hasXiphComment() || comment == nullptr) return std::nullopt;
        return xiph_synced_values(*comment);
    }
    case Container::Vorbis: {
        TagLib::Ogg::Vorbis::File file(path.c_str(), false);
        // A comment header belongs to each of the Ogg formats here, so a null tag counts as a read
        // error and not as a file without tags.
        if (!file.isValid() || file.tag() == nullptr) return tl::unexpected(unreadable(path));
        return xiph_synced_values(*file.tag());
    }
    case Container::Opus: {
        TagLib::Ogg::Opus::File file(path.c_str(), false);
        if (!file.isValid() || file.tag() == nullptr) return tl::unexpected(unreadable(path));
        return xiph_synced_values(*file.tag());
    }
    case Container::Speex: {
        TagLib::Ogg::Speex::File file(path.c_str(), false);
        if (!file.isValid() || file.tag() == nullptr) return tl::unexpected(unreadable(path));
        return xiph_synced_values(*file.tag());
    }
    default: break;
    }
    return std::nullopt;
}

template <class File>
Outcome save_ogg_synced(const fs::path& copy, const std::optional<std::string>& timed) {
    File file(copy.c_str(), false);
    if (!file.isValid() || file.tag() == nullptr) return tl::unexpected(unreadable(copy));
    // A sweep that changed nothing saves nothing; the copy is moved over the file as it is.
    if (!synced_lyrics_sweep(*file.tag(), timed)) return {};
    return synced_saved_or(file.save(), copy);
}

Outcome save_synced(const fs::path& copy, Container container, const std::optional<std::string>& timed) {
    switch (container) {
    case Container::Mpeg: {
        TagLib::MPEG::File file(copy.c_str(), false);
        if (!file.isValid()) return tl::unexpected(unreadable(copy));
        auto* tag = file.ID3v2Tag(true);
        // A version 2.3 tag is saved as 2.3; any other, including one just created, as 2.4.
        const auto version = tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
        if (!synced_lyrics_sweep(*tag, timed)) return {};
        // Tags of other kinds stay in the file, and DoNotDuplicate keeps the save from creating an
        // ID3v1 tag out of the ID3v2 one.
        return synced_saved_or(
            file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate),
            copy);
    }
    case Container::Aac:
        return save_leading_id3v2(
            copy,
            [&](TagLib::ID3v2::Tag& tag) { return synced_lyrics_sweep(tag, timed); },
            true);
    case Container::Flac: {
        TagLib::FLAC::File file(copy.c_str(), false);
        if (!file.isValid()) return tl::unexpected(unreadable(copy));
        auto* comment = file.xiphComment();
        // The test of current_synced again, now on the copy, so that the sweep does not give a
        // comment block to a file without one.
        if (!file.hasXiphComment() || comment == nullptr) return {};
        if (!synced_lyrics_sweep(*comment, timed)) return {};
        return flac_blocks::save_flac(copy, file, *comment);
    }
    case Container::Vorbis: return save_ogg_synced<TagLib::Ogg::Vorbis::File>(copy, timed);
    case Container::Opus: return save_ogg_synced<TagLib::Ogg::Opus::File>(copy, timed);
    case Container::Speex: return save_ogg_synced<TagLib::Ogg::Speex::File>(copy, timed);
    default: break;
    }
    return {};
}

// Keep this list in step with the switches of current_synced and save_synced: a container added
// here alone would read as having no tag and never be written.
bool holds_synced_keys(Container container) {
    switch (container) {
    case Container::Aac:
    case Container::Mpeg:
    case Container::Flac:
    case Container::Vorbis:
    case Container::Opus:
    case Container::Speex: return true;
    default: return false;
    }
}

}  // namespace

tl::expected<void, std::string> rewrite_synced_lyrics(const fs::path& path, Container container,
                                                      const std::optional<std::string>& timed) {
    if (!holds_synced_keys(container)) return {};
    // Asked before the first TagLib parse, because parsing an ID3v2 tag unpacks its compressed
    // frames.
    if (auto safe = tags::refuse_compressed_frame_bombs(path); !safe) return safe;
    std::optional<KeyValues> current;
    // Covers the first read only; what the saver throws is caught in rewrite_copy_with.
    try {
        auto read = current_synced(path, container);
        if (!read) return tl::unexpected(std::move(read.error()));
        current = std::move(*read);
    } catch (const std::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
    // With the timed text T, a file holding just SYNCEDLYRICS=T stops here. One that also holds
    // LYRICS_SYNCED=T gives two pairs against one and is rewritten.
    if (!current || *current == wanted_synced(timed)) return {};
    return rewrite_copy_with(path, [&](const fs::path& copy) { return save_synced(copy, container, timed); });
}

}  // namespace larkspin::scanner::extract

namespace larkspin::scanner::extract::dsf_tags {

tl::expected<void, std::string> write_synced_lyrics(const std::filesystem::path& path,
                                                    const std::optional<std::string>& timed) {
    if (auto safe = tags::refuse_compressed_frame_bombs(path); !safe) return safe;
    return edit_dsf_frames(path, [&](TagLib::ID3v2::Tag& tag) {
        const bool removed = remove_id3_synced(tag, true);
        if (timed) add_id3_synced(tag, *timed);
        // With a timed text this is true even when the frame removed held the same text.
        return removed || timed.has_value();
    });
}

}  // namespace larkspin::scanner::extract::dsf_tags
