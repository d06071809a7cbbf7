#include "core/scanner/extract/id3_frames_edit.hpp"

#include <taglib/id3v2frame.h>
#include <taglib/textidentificationframe.h>

#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/canonical/names.hpp"
#include "core/scanner/extract/tag_numbers.hpp"
#include "core/scanner/extract/taglib_tag_edits.hpp"

namespace larkspin::scanner::extract::id3_frames {

namespace {

using TagLib::ID3v2::TextIdentificationFrame;

constexpr std::int64_t kLargestYear = std::numeric_limits<std::int32_t>::max();

// The year a field edit carries: 0 for a blank value (which removes the
// date, as a year below 1 does), none when it carries no year or a text that
// is no whole number in the frames' range.
std::optional<std::int64_t> edit_year(const tagio::TagEdit& edit) {
    const auto* fields = std::get_if<tagio::FieldsEdit>(&edit);
    if (fields == nullptr) return std::nullopt;
    const auto it = fields->fields.find(tagio::TagField::Year);
    if (it == fields->fields.end()) return std::nullopt;
    const std::string_view text = canonical::trim(it->second);
    if (text.empty()) return 0;
    std::int64_t year = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
    if (ec != std::errc{} || end != text.data() + text.size() || year > kLargestYear) return std::nullopt;
    return year;
}

// The year of the first TDRC frame when it is a text frame holding a date.
std::optional<std::int64_t> first_date_year(const TagLib::ID3v2::Tag& frames) {
    const auto& dates = frames.frameList("TDRC");
    if (dates.isEmpty()) return std::nullopt;
    const auto* text = dynamic_cast<const TextIdentificationFrame*>(dates.front());
    if (text == nullptr || text->fieldList().isEmpty()) return std::nullopt;
    const auto year = year_of_date(canonical::trim(text->fieldList().front().to8Bit(true)));
    return year ? std::optional<std::int64_t>(*year) : std::nullopt;
}

// One frame `id` holding `value`: the first such text frame keeps its place,
// every other frame of that id goes.
void set_text_frame(TagLib::ID3v2::Tag& frames, const char* id, const std::string& value) {
    const TagLib::String text(value, TagLib::String::UTF8);
    const TagLib::ID3v2::FrameList existing = frames.frameList(id);
    auto* first = existing.isEmpty() ? nullptr : dynamic_cast<TextIdentificationFrame*>(existing.front());
    for (auto* frame : existing)
        if (frame != first) frames.removeFrame(frame, true);
    if (first != nullptr) {
        first->setText(text);
        return;
    }
    auto* frame = new TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(text);
    frames.addFrame(frame);
}

void apply_year(TagLib::ID3v2::Tag& frames, std::int64_t year) {
    if (year < 1) {
        frames.removeFrames("TDRC");
        frames.removeFrames("TYER");
        return;
    }
    if (first_date_year(frames) == year) return;
    set_text_frame(frames, "TDRC", std::to_string(year));
}

// The date frames. The field edit takes TYER, TDAT, TIME and TRDA for parts of
// the one date TDRC holds and would merge them all into TDRC, so an edit of
// other fields runs with them taken out.
constexpr std::array<const char*, 5> kDateFrames = {"TDRC", "TYER", "TDAT", "TIME", "TRDA"};

void edit_other_fields(TagLib::ID3v2::Tag& frames, const tagio::FieldsEdit& edit) {
    std::vector<std::unique_ptr<TagLib::ID3v2::Frame>> dates;
    for (const char* id : kDateFrames) {
        const TagLib::ID3v2::FrameList list = frames.frameList(id);
        for (auto* frame : list) {
            frames.removeFrame(frame, false);
            dates.emplace_back(frame);
        }
    }
    edit_id3v2_tag(frames, edit);
    for (auto& frame : dates) frames.addFrame(frame.release());
}

// The tag library lets only its own classes reach a frame's header; this
// opening names the header type and reads a frame's header (to render the
// frame in version 2.3) without a copy of the library's frame code.
struct FrameHeaderAccess : TagLib::ID3v2::Frame {
    using TagLib::ID3v2::Frame::Header;
    static Header* header_of(const TagLib::ID3v2::Frame& frame) { return (frame.*(&FrameHeaderAccess::header))(); }
};

// Keeps each frame id of a version 2.3 block as stored; other versions are
// read as the tag library reads them.
class StoredFrameFactory final : public TagLib::ID3v2::FrameFactory {
protected:
    bool updateFrame(FrameHeaderAccess::Header* header) const override {
        if (header->version() == 3) return true;
        return TagLib::ID3v2::FrameFactory::updateFrame(header);
    }
};

// A track or disc number or total below 1 is no number: it removes the frame,
// or the total from it, as a blank value does, rather than writing "0".
void blank_numbers_below_one(tagio::FieldMap& fields) {
    for (const auto field : {tagio::TagField::TrackNumber, tagio::TagField::TrackTotal, tagio::TagField::DiscNumber,
                             tagio::TagField::DiscTotal}) {
        const auto it = fields.find(field);
        if (it == fields.end()) continue;
        const std::string_view text = canonical::trim(it->second);
        std::int64_t number = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (ec == std::errc{} && end == text.data() + text.size() && number < 1) it->second.clear();
    }
}

}  // namespace

void apply_edit(TagLib::ID3v2::Tag& frames, const tagio::TagEdit& edit) {
    const auto* fields = std::get_if<tagio::FieldsEdit>(&edit);
    if (fields == nullptr) {
        edit_id3v2_tag(frames, edit);
        return;
    }
    tagio::FieldsEdit others = *fields;
    others.fields.erase(tagio::TagField::Year);
    blank_numbers_below_one(others.fields);
    if (!others.fields.empty()) edit_other_fields(frames, others);
    if (const auto year = edit_year(edit)) apply_year(frames, *year);
}

void year_for_old_versions(TagLib::ID3v2::Tag& frames, const tagio::TagEdit& edit, unsigned version) {
    if ((version != 2 && version != 3) || !edit_year(edit)) return;
    if (const auto year = first_date_year(frames)) {
        set_text_frame(frames, "TYER", std::to_string(*year));
        if (version == 2) frames.removeFrames("TDRC");
        return;
    }
    frames.removeFrames("TYER");
}

void join_genres_for_old_versions(TagLib::ID3v2::Tag& frames, unsigned version) {
    if (version != 2 && version != 3) return;
    const auto& genres = frames.frameList("TCON");
    if (genres.isEmpty()) return;
    auto* first = dynamic_cast<TextIdentificationFrame*>(genres.front());
    if (first == nullptr || first->fieldList().size() < 2) return;
    TagLib::String joined;
    for (const auto& name : first->fieldList()) joined += joined.isEmpty() ? name : TagLib::String("; ") + name;
    first->setText(joined);
}

const TagLib::ID3v2::FrameFactory& stored_frame_factory() {
    static const StoredFrameFactory factory;
    return factory;
}

std::vector<std::uint8_t> render_version_3(const TagLib::ID3v2::Tag& frames) {
    std::vector<std::uint8_t> out;
    for (auto* frame : frames.frameList()) {
        // As the tag library's own rendering: ids of another version and
        // frames it was told to drop are not written, nor empty frames.
        auto* header = FrameHeaderAccess::header_of(*frame);
        if (header->frameID().size() != 4 || header->tagAlterPreservation()) continue;
        header->setVersion(3);
        // Version 2.3 text is Latin-1 or UTF-16: from Latin-1 the frame moves
        // to UTF-16 by itself where its text needs it.
        if (auto* text = dynamic_cast<TextIdentificationFrame*>(frame);
            text != nullptr && (text->textEncoding() == TagLib::String::UTF8 ||
                                text->textEncoding() == TagLib::String::UTF16BE))
            text->setTextEncoding(TagLib::String::Latin1);
        const TagLib::ByteVector bytes = frame->render();
        if (bytes.size() <= frame->headerSize()) continue;
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace larkspin::scanner::extract::id3_frames
