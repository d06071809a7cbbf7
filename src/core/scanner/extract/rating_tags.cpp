/*
 * Reads the rating byte out of an audio file's own tags and passes rating changes on to the shared
 * tag rewrite. A read finds the container first, then screens the file for compressed frames, and
 * only then picks the reader for that container. ID3v2 tags hold the byte itself, while Vorbis
 * comments, APE and MP4 tags hold a percentage that is scaled back to a byte. A rating of zero
 * counts as no rating throughout.
 */
#include "core/scanner/extract/rating_tags.hpp"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <mutex>
#include <vector>

#include "core/scanner/extra_tags/ratings.hpp"
#include "core/scanner/tags/compressed_frames.hpp"
#include "core/scanner/tags/mp4_atom_guard.hpp"
#include "core/scanner/tags/stream_only_file.hpp"
#include "core/scanner/tags/taglib_detect.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/extract/leading_id3v2.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "core/tagio/dsf_layout.hpp"
#include "core/tagio/read_id3v2_tag.hpp"

namespace larkspin::scanner::extract {

namespace {

using tags::Container;

constexpr const char* kRatingFrameId = "POPM";
constexpr const char* kRatingItem = "RATING";
// rating_from_number takes 1 to 5 as stars, so a smaller percentage would mean something else to
// it: byte 10 is 3 percent, which it would turn into three stars, or 153.
constexpr std::uint8_t kRatingPercentFloor = 6;

// Files whose tags this writer does not rewrite, by the container's name.
std::optional<std::string> rating_refusal(Container container) {
    switch (container) {
    case Container::Dff: return "dff files have no writable tag block in this build";
    default: return std::nullopt;
    }
}

std::string rating_open_failed(const std::filesystem::path& path) {
    return "could not open " + path.string() + " for its tags";
}

// A "RATING" percentage as a byte; none for a text that is no positive number.
std::optional<std::uint8_t> rating_from_percent(const TagLib::String& text) {
    // The text is taken as UTF-8 and must be digits from end to end, so "80%" or " 80" gives none.
    const std::string s = text.to8Bit(true);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size() || value == 0) return std::nullopt;
    // There is no star reading here and the division rounds down, unlike in rating_from_number:
    // "5" gives 12 and "50" gives 127. A byte therefore may not come back exactly: 128 is written
    // as 50 and read as 127.
    return static_cast<std::uint8_t>(std::min(100U, value) * 255U / 100U);
}

std::optional<std::uint8_t> id3v2_rating(const TagLib::ID3v2::Tag* tag) {
    if (!tag) return std::nullopt;
    // A tag may hold several POPM frames, one for each e-mail; the first with a rating above zero
    // wins, so an unrated frame does not hide a later rating.
    for (const auto* frame : tag->frameList(kRatingFrameId)) {
        // TagLib can hold a frame it did not parse under the same ID as another class, so the cast
        // decides, not the ID.
        const auto* popm = dynamic_cast<const TagLib::ID3v2::PopularimeterFrame*>(frame);
        if (popm && popm->rating() > 0) return static_cast<std::uint8_t>(popm->rating());
    }
    return std::nullopt;
}

std::optional<std::uint8_t> xiph_rating(const TagLib::Ogg::XiphComment* tag) {
    if (!tag) return std::nullopt;
    const auto fields = tag->fieldListMap();
    // TagLib keeps the field names in upper case, so a file that spells it "rating" is matched
    // too.
    const auto it = fields.find(kRatingItem);
    if (it == fields.end() || it->second.isEmpty()) return std::nullopt;
    // Only the first of several RATING values is looked at.
    return rating_from_percent(it->second.front());
}

std::optional<std::uint8_t> ape_rating(const TagLib::APE::Tag* tag) {
    if (!tag) return std::nullopt;
    const auto items = tag->itemListMap();
    const auto it = items.find(kRatingItem);
    if (it == items.end()) return std::nullopt;
    return rating_from_percent(it->second.toString());
}

std::optional<std::uint8_t> mp4_rating(const TagLib::MP4::Tag* tag) {
    if (!tag) return std::nullopt;
    for (const auto& [key, item] : tag->itemMap()) {
        // The keys are matched by is_rating_atom rather than by one fixed name, so the whole item
        // map is walked.
        if (!extra_tags::is_rating_atom(key.to8Bit(true))) continue;
        const auto texts = item.toStringList();
        // The first rating atom with a text decides, even when that text does not parse; an atom
        // without text is passed over.
        if (!texts.isEmpty()) return rating_from_percent(texts.front());
    }
    return std::nullopt;
}

// The POPM rating of a DSF file's ID3v2 block, the one its header names.
tl::expected<std::optional<std::uint8_t>, std::string> dsf_rating(const std::filesystem::path& path) {
    auto source = media::FileSource::open(path.string());
    if (!source) return tl::unexpected(source.error().display());
    auto place = tagio::dsf_layout::locate_block(**source);
    if (!place) return tl::unexpected(place.error().display());
    // An empty place means that the header is not a valid DSF header, which is an error, unlike a
    // header that names no tag block.
    if (!*place) return tl::unexpected(std::string(tagio::kDsfHeaderInvalid));
    // Offset 0 in the header stands for no tag, so the file simply has no rating.
    if ((*place)->block_offset == 0) return std::nullopt;
    // read_id3v2_tag reads from the current position, so the source must stand at the block first.
    if (auto moved = (*source)->seek(media::Whence::Start, static_cast<std::int64_t>((*place)->block_offset)); !moved)
        return tl::unexpected(moved.error().display());
    auto block = tagio::read_id3v2_tag(**source);
    if (!block) {
        // An offset that leads to something other than a tag counts as no rating; other failures
        // are passed on.
        if (block.error().kind == tagio::Id3v2TagError::Kind::NoTag) return std::nullopt;
        return tl::unexpected(std::move(block.error().text));
    }
    // TagLib parses the block from memory as if it were a whole file, which is why the tag below
    // starts at offset 0. The stream, the file and the tag each lean on the one declared before,
    // so their order matters.
    TagLib::ByteVector data(reinterpret_cast<const char*>(block->bytes.data()),
                            static_cast<unsigned>(block->bytes.size()));
    TagLib::ByteVectorStream stream(data);
    tags::StreamOnlyFile file(&stream);
    const TagLib::ID3v2::Tag tag(&file, 0);
    return id3v2_rating(&tag);
}

// Opens the file as the given TagLib class and runs `read` while it is still alive, since the tags
// it looks at belong to the file object. The `false` skips the audio properties, which a rating
// does not need.
template <class File, class Read>
tl::expected<std::optional<std::uint8_t>, std::string> read_rating_of(const std::filesystem::path& path, Read&& read) {
    File file(path.c_str(), false);
    if (!file.isValid()) return tl::unexpected(rating_open_failed(path));
    return read(file);
}

tl::expected<std::optional<std::uint8_t>, std::string> read_rating_in(Container container,
                                                                      const std::filesystem::path& path) {
    const auto xiph = [](auto& f) { return xiph_rating(f.tag()); };
    // `false` keeps TagLib from creating an APE tag that is not there; ape_rating then gets null
    // and gives none.
    const auto ape = [](auto& f) { return ape_rating(f.APETag(false)); };
    switch (container) {
    case Container::Mpeg:
        return read_rating_of<TagLib::MPEG::File>(path, [](TagLib::MPEG::File& f) { return id3v2_rating(f.ID3v2Tag()); });
    case Container::Wav:
        // TagLib hands out an ID3v2 tag object for every WAV file, so hasID3v2Tag tells whether
        // the file really holds one.
        return read_rating_of<TagLib::RIFF::WAV::File>(
            path, [](TagLib::RIFF::WAV::File& f) { return f.hasID3v2Tag() ? id3v2_rating(f.ID3v2Tag()) : std::nullopt; });
    case Container::Aiff:
        return read_rating_of<TagLib::RIFF::AIFF::File>(path,
                                                        [](TagLib::RIFF::AIFF::File& f) { return id3v2_rating(f.tag()); });
    case Container::Aac: {
        // The tag is lent to the callback only, so the rating is copied out into `found`, which
        // stays empty when nothing is found.
        std::optional<std::uint8_t> found;
        auto looked = look_at_leading_id3v2(path, [&](const TagLib::ID3v2::Tag* tag) { found = id3v2_rating(tag); });
        if (!looked) return tl::unexpected(std::move(looked.error()));
        return found;
    }
    case Container::Flac:
        return read_rating_of<TagLib::FLAC::File>(path,
                                                  [](TagLib::FLAC::File& f) { return xiph_rating(f.xiphComment()); });
    case Container::OggFlac: return read_rating_of<TagLib::Ogg::FLAC::File>(path, xiph);
    case Container::Vorbis: return read_rating_of<TagLib::Ogg::Vorbis::File>(path, xiph);
    case Container::Opus: return read_rating_of<TagLib::Ogg::Opus::File>(path, xiph);
    case Container::Speex: return read_rating_of<TagLib::Ogg::Speex::File>(path, xiph);
    case Container::Mp4:
        // The atoms are checked before TagLib opens the file; a refusal ends the read with its own
        // text.
        if (auto refused = tags::mp4_atoms_refusal(path)) return tl::unexpected(std::move(*refused));
        return read_rating_of<TagLib::MP4::File>(path, [](TagLib::MP4::File& f) { return mp4_rating(f.tag()); });
    case Container::Ape: return read_rating_of<TagLib::APE::File>(path, ape);
    case Container::WavPack: return read_rating_of<TagLib::WavPack::File>(path, ape);
    case Container::Musepack: return read_rating_of<TagLib::MPC::File>(path, ape);
    case Container::Dsf: return dsf_rating(path);
    default: break;
    }
    // DSDIFF has a refusal text of its own; any other container that reaches this point is
    // reported as unrecognised.
    return tl::unexpected(rating_refusal(container).value_or(std::string(kUnrecognisedRatingContainer)));
}

}  // namespace

std::string rating_percent(std::uint8_t value) {
    // Byte 255 gives 100 and 128 gives 50; byte 10 gives 3, which is raised to 6.
    return std::to_string(std::max<unsigned>(kRatingPercentFloor, unsigned{value} * 100U / 255U));
}

tl::expected<void, std::string> write_rating(const std::filesystem::path& path, RatingUpdate rating) {
    return apply_edit_to_file(path, tagio::RatingEdit{rating});
}

tl::expected<std::optional<std::uint8_t>, std::string> read_rating(const std::filesystem::path& path) {
    auto container = probe_container(path);
    if (!container) return tl::unexpected(std::move(container.error()));
    // This has to come before read_rating_in, where the tags are parsed.
    if (auto safe = tags::refuse_compressed_frame_bombs(path); !safe) return tl::unexpected(std::move(safe.error()));
    try {
        return read_rating_in(*container, path);
    } catch (const std::exception& e) {
        // Callers expect failures as text, so an exception from the reading is turned into one
        // here.
        return tl::unexpected(std::string("tag read failed: ") + e.what());
    }
}

}  // namespace larkspin::scanner::extract
