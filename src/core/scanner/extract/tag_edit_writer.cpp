#include "core/scanner/extract/tag_edit_writer.hpp"

#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <array>
#include <mutex>

#include "core/base/strings.hpp"
#include "core/canonical/names.hpp"
#include "core/tagio/file_lock.hpp"

namespace larkspin::scanner::extract {

namespace {

using tagio::TagField;

TagLib::String edit_utf8(std::string_view text) { return TagLib::String(std::string(text), TagLib::String::UTF8); }

// Property names of the fields that are one text each.
std::optional<const char*> edit_single_property(TagField field) {
    switch (field) {
        case TagField::Title: return "TITLE";
        case TagField::Artist: return "ARTIST";
        case TagField::Album: return "ALBUM";
        case TagField::AlbumArtist: return "ALBUMARTIST";
        case TagField::Year: return "DATE";
        case TagField::Composer: return "COMPOSER";
        case TagField::MbReleaseId: return "MUSICBRAINZ_ALBUMID";
        case TagField::MbReleaseGroupId: return "MUSICBRAINZ_RELEASEGROUPID";
        case TagField::MbRecordingId: return "MUSICBRAINZ_TRACKID";
        case TagField::MbReleaseTrackId: return "MUSICBRAINZ_RELEASETRACKID";
        default: return std::nullopt;
    }
}

// The values of a multi-valued field: ids split at ';' and lower-cased, genres
// one per canonical name.
TagLib::StringList edit_multi_values(TagField field, std::string_view text) {
    TagLib::StringList values;
    if (field == TagField::Genre) {
        for (const auto& name : canonical::split_tag_values(text)) values.append(edit_utf8(name));
        return values;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ';') continue;
        const auto piece = canonical::trim(text.substr(from, i - from));
        if (!piece.empty()) values.append(edit_utf8(base::to_lower_ascii(piece)));
        from = i + 1;
    }
    return values;
}

TagLib::StringList edit_text_values(std::string_view value) {
    const auto text = canonical::trim(value);
    return text.empty() ? TagLib::StringList() : TagLib::StringList(edit_utf8(text));
}

void edit_set_or_erase(TagLib::PropertyMap& properties, const char* key, const TagLib::StringList& values) {
    if (values.isEmpty())
        properties.erase(key);
    else
        properties.replace(key, values);
}

// "n" or "n/total" of a number property, as ID3v2 and MP4 hold both in one field.
struct EditNumberPair {
    std::string number;
    std::string total;
};

EditNumberPair edit_split_number_pair(const TagLib::PropertyMap& properties, const char* key) {
    if (!properties.contains(key) || properties[key].isEmpty()) return {};
    const std::string text = properties[key].front().to8Bit(true);
    const auto slash = text.find('/');
    if (slash == std::string::npos) return {text, {}};
    return {text.substr(0, slash), text.substr(slash + 1)};
}

// Track or disc number and total: one "n/total" field where the format keeps them
// together, two fields otherwise.
void edit_apply_number(TagLib::PropertyMap& properties, const tagio::FieldMap& edit, TagField number_field,
                  TagField total_field, const char* number_key, const char* total_key, bool combined) {
    const bool has_number = edit.contains(number_field);
    const bool has_total = edit.contains(total_field);
    if (!has_number && !has_total) return;
    auto trimmed = [&](TagField f) { return std::string(canonical::trim(edit.at(f))); };
    if (!combined) {
        if (has_number) edit_set_or_erase(properties, number_key, trimmed(number_field).empty() ? TagLib::StringList() : TagLib::StringList(edit_utf8(trimmed(number_field))));
        if (has_total) edit_set_or_erase(properties, total_key, trimmed(total_field).empty() ? TagLib::StringList() : TagLib::StringList(edit_utf8(trimmed(total_field))));
        return;
    }
    EditNumberPair pair = edit_split_number_pair(properties, number_key);
    if (has_number) pair.number = trimmed(number_field);
    if (has_total) pair.total = trimmed(total_field);
    if (pair.number.empty()) {
        properties.erase(number_key);
        return;
    }
    const std::string text = pair.total.empty() ? pair.number : pair.number + "/" + pair.total;
    properties.replace(number_key, TagLib::StringList(edit_utf8(text)));
}

// The ID3v2 frames of the MusicBrainz ids, as MusicBrainz's tag mapping names
// them; the generic property names would be written under other descriptions.
struct EditId3IdFrame {
    TagField field;
    const char* description;  // a user text frame; nullptr for the recording's UFID
};
constexpr std::array kEditId3IdFrames = {
    EditId3IdFrame{TagField::MbReleaseId, "MusicBrainz Album Id"},
    EditId3IdFrame{TagField::MbReleaseGroupId, "MusicBrainz Release Group Id"},
    EditId3IdFrame{TagField::MbRecordingId, nullptr},
    EditId3IdFrame{TagField::MbReleaseTrackId, "MusicBrainz Release Track Id"},
    EditId3IdFrame{TagField::MbArtistId, "MusicBrainz Artist Id"},
    EditId3IdFrame{TagField::MbAlbumArtistId, "MusicBrainz Album Artist Id"},
};
constexpr std::string_view kEditMusicBrainzUfidOwner = "http://musicbrainz.org";

TagLib::ID3v2::Tag* edit_id3v2_tag(TagLib::File* file) {
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) return mpeg->ID3v2Tag(true);
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) return wav->ID3v2Tag();
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) return aiff->tag();
    return nullptr;
}

// Replaces the user text frame `description` (any ASCII case, also the
// upper-case spelling some writers use) by one holding `values`, or removes it.
void edit_set_user_text(TagLib::ID3v2::Tag& tag, std::string_view description, const TagLib::StringList& values) {
    std::string wanted = base::to_lower_ascii(description);
    const TagLib::ID3v2::FrameList frames = tag.frameList("TXXX");
    for (auto* frame : frames) {
        const auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (user && base::equals_lower_ascii(user->description().to8Bit(true), wanted)) tag.removeFrame(frame, true);
    }
    if (values.isEmpty()) return;
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(edit_utf8(description));
    frame->setText(values);
    tag.addFrame(frame);
}

void edit_set_recording_ufid(TagLib::ID3v2::Tag& tag, const TagLib::StringList& values) {
    const TagLib::ID3v2::FrameList frames = tag.frameList("UFID");
    for (auto* frame : frames) {
        const auto* ufid = dynamic_cast<TagLib::ID3v2::UniqueFileIdentifierFrame*>(frame);
        if (ufid && ufid->owner().to8Bit(true) == kEditMusicBrainzUfidOwner) tag.removeFrame(frame, true);
    }
    if (values.isEmpty()) return;
    const std::string id = values.front().to8Bit(true);
    tag.addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame(edit_utf8(kEditMusicBrainzUfidOwner),
                                                              TagLib::ByteVector(id.data(), static_cast<unsigned>(id.size()))));
}

bool edit_is_id_field(TagField field) { return field >= TagField::MbReleaseId; }

TagLib::StringList edit_id_values(TagField field, std::string_view text) {
    if (field == TagField::MbArtistId || field == TagField::MbAlbumArtistId) return edit_multi_values(field, text);
    const std::string id = base::to_lower_ascii(canonical::trim(text));
    return id.empty() ? TagLib::StringList() : TagLib::StringList(edit_utf8(id));
}

void edit_apply_id3_ids(TagLib::ID3v2::Tag& tag, const tagio::FieldMap& edit) {
    for (const auto& row : kEditId3IdFrames) {
        const auto it = edit.find(row.field);
        if (it == edit.end()) continue;
        const TagLib::StringList values = edit_id_values(row.field, it->second);
        if (row.description == nullptr)
            edit_set_recording_ufid(tag, values);
        else
            edit_set_user_text(tag, row.description, values);
    }
}

}  // namespace

tl::expected<void, std::string> write_tag_edit(const std::filesystem::path& path, const tagio::FieldMap& edit) {
    auto lock = tagio::file_write_lock(path);
    std::lock_guard hold(lock->mutex);
    TagLib::FileRef ref(path.c_str(), false);
    if (ref.isNull() || ref.file() == nullptr || !ref.file()->isValid())
        return tl::unexpected(std::string("the file's tags cannot be written: its format is not recognised"));
    if (ref.file()->readOnly()) return tl::unexpected(std::string("the file cannot be opened for writing"));

    TagLib::File* file = ref.file();
    TagLib::ID3v2::Tag* id3v2 = edit_id3v2_tag(file);
    TagLib::PropertyMap properties = file->properties();
    for (const auto& [field, value] : edit) {
        if (id3v2 != nullptr && edit_is_id_field(field)) continue;
        if (auto key = edit_single_property(field)) {
            const auto values = edit_is_id_field(field) ? edit_id_values(field, value) : edit_text_values(value);
            edit_set_or_erase(properties, *key, values);
            // A stale artists list would outvote the edited artist when read back.
            if (field == TagField::Artist) properties.erase("ARTISTS");
        } else if (field == TagField::Genre) {
            edit_set_or_erase(properties, "GENRE", edit_multi_values(field, value));
        } else if (field == TagField::MbArtistId) {
            edit_set_or_erase(properties, "MUSICBRAINZ_ARTISTID", edit_id_values(field, value));
        } else if (field == TagField::MbAlbumArtistId) {
            edit_set_or_erase(properties, "MUSICBRAINZ_ALBUMARTISTID", edit_id_values(field, value));
        }
    }
    // ID3v2 and MP4 keep a number and its total in one field.
    const bool combined = dynamic_cast<TagLib::MPEG::File*>(file) != nullptr ||
                          dynamic_cast<TagLib::MP4::File*>(file) != nullptr ||
                          dynamic_cast<TagLib::RIFF::WAV::File*>(file) != nullptr ||
                          dynamic_cast<TagLib::RIFF::AIFF::File*>(file) != nullptr;
    edit_apply_number(properties, edit, TagField::TrackNumber, TagField::TrackTotal, "TRACKNUMBER", "TRACKTOTAL", combined);
    edit_apply_number(properties, edit, TagField::DiscNumber, TagField::DiscTotal, "DISCNUMBER", "DISCTOTAL", combined);

    file->setProperties(properties);
    if (id3v2 != nullptr) edit_apply_id3_ids(*id3v2, edit);
    if (!file->save()) return tl::unexpected(std::string("the file's tags could not be saved"));
    return {};
}

}  // namespace larkspin::scanner::extract
