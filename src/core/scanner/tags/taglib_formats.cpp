/*
 * Picks a TagLib reader for a detected container and turns what it finds into a FormatRead. Unless
 * an MP4 file is refused beforehand, a reader builds the TagLib file over the caller's stream,
 * notes isValid(), converts the tags, copies the stream properties and ends in formats_finish. The
 * order in which tags are pushed is their order in the result. The MP4 and AIFF readers also hand
 * the same stream to helpers of their own, so its position cannot be relied on between steps.
 */
#include "core/scanner/tags/taglib_formats.hpp"

#include <algorithm>
#include <type_traits>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include "core/scanner/tags/taglib_aiff_text.hpp"
#include "core/scanner/tags/taglib_ape.hpp"
#include "core/scanner/tags/mp4_atom_guard.hpp"
#include "core/scanner/tags/mp4_sample_entry.hpp"
#include "core/scanner/tags/taglib_id3.hpp"
#include "core/scanner/tags/taglib_mp4.hpp"
#include "core/scanner/tags/taglib_xiph.hpp"

namespace larkspin::scanner::tags {
namespace {

constexpr auto kFormatsReadStyle = TagLib::AudioProperties::Average;

// Null props leave the properties untouched. Otherwise the duration is set, with a negative length
// clamped to 0, while the other fields are written just for positive values, so an unset field
// means the value is unknown. A caller passes 0 bits for "no bit depth".
void formats_properties(FileTags& out, const TagLib::AudioProperties* props, int bits) {
    if (props == nullptr) return;
    out.properties.duration_ms = static_cast<std::uint64_t>(std::max(0, props->lengthInMilliseconds()));
    if (props->bitrate() > 0) out.properties.bitrate_kbps = static_cast<std::uint32_t>(props->bitrate());
    if (props->sampleRate() > 0) out.properties.sample_rate = static_cast<std::uint32_t>(props->sampleRate());
    // The field is one byte wide: without the upper bound 256 channels would wrap to 0 and 258 to
    // 2. The bit depth below has the same limit.
    if (props->channels() > 0 && props->channels() < 256)
        out.properties.channels = static_cast<std::uint8_t>(props->channels());
    if (bits > 0 && bits < 256) out.properties.bit_depth = static_cast<std::uint8_t>(bits);
}

// TagLib takes any bytes for MPEG audio and some damaged files for their
// container; without a sample rate it found no audio at all.
FormatRead formats_finish(FormatRead& read) {
    // This can lower valid but not raise it. The sample rate comes from formats_properties, so
    // that call must run first; without it a good file would end up invalid.
    read.valid = read.valid && read.tags.properties.sample_rate.has_value();
    // The parameter is an lvalue reference, so a plain return would copy all tags and pictures.
    // The caller's object is spent afterwards and must not be read again.
    return std::move(read);
}

// TagLib's "has a tag" answers and its tag pointers disagree on damaged files:
// an MP4 file whose atom tree is cut still says it holds an "ilst" but built no
// tag at all. A tag is converted only through a pointer seen to be there.
template <typename TagType, typename Convert>
void formats_add(FileTags& out, bool present, TagType* tag, Convert&& convert) {
    // The converter runs at once, so callers may pass lambdas that capture their local file by
    // reference.
    if (present && tag != nullptr) out.tags.push_back(convert(*tag));
}

// TagLib's common AudioProperties has no bits per sample, so the caller names the concrete class,
// or void where there is none to ask. Null props and props of another class both leave the cast as
// null and give 0.
template <typename Props>
int formats_bits(const TagLib::AudioProperties* props) {
    // With void the other branch would not compile, as a void pointer has no bitsPerSample(); if
    // constexpr discards it.
    if constexpr (std::is_void_v<Props>) {
        return 0;
    } else {
    const auto* typed = dynamic_cast<const Props*>(props);
    return typed != nullptr ? typed->bitsPerSample() : 0;
    }
}

// One file can carry all three tag kinds; each becomes a Tag of its own, ID3v2 first and ID3v1
// last. Lossy audio has no bit depth, hence the 0.
FormatRead formats_mpeg(TagLib::IOStream& stream) {
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true, kFormatsReadStyle);
    FormatRead read{{FileType::Mpeg, {}, {}, {}}, file.isValid()};
    formats_add(read.tags, file.hasID3v2Tag(), file.ID3v2Tag(), id3v2_to_tag);
    formats_add(read.tags, file.hasAPETag(), file.APETag(), ape_to_tag);
    formats_add(read.tags, file.hasID3v1Tag(), file.ID3v1Tag(), id3v1_to_tag);
    formats_properties(read.tags, file.audioProperties(), 0);
    return formats_finish(read);
}

FormatRead formats_flac(TagLib::IOStream& stream) {
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true, kFormatsReadStyle);
    FormatRead read{{FileType::Flac, {}, {}, {}}, file.isValid()};
    // FLAC keeps pictures in metadata blocks outside the Xiph comment. A file with pictures but no
    // comment must still yield a tag to hold them, so pictures count as presence and
    // xiphComment(true) creates an empty comment in memory to convert.
    formats_add(read.tags, file.hasXiphComment() || !file.pictureList().isEmpty(), file.xiphComment(true),
                [&](const TagLib::Ogg::XiphComment& comment) { return xiph_to_tag(comment, file.pictureList()); });
    formats_add(read.tags, file.hasID3v2Tag(), file.ID3v2Tag(), id3v2_to_tag);
    formats_add(read.tags, file.hasID3v1Tag(), file.ID3v1Tag(), id3v1_to_tag);
    formats_properties(read.tags, file.audioProperties(), formats_bits<TagLib::FLAC::Properties>(file.audioProperties()));
    return formats_finish(read);
}

// One body serves the Ogg codecs because their TagLib files share a constructor shape and all
// return a Xiph comment. Presence is passed as true, so the pointer alone decides, and a comment
// without fields still gives a Tag.
template <typename OggFile>
FormatRead formats_ogg(TagLib::IOStream& stream, FileType type) {
    OggFile file(&stream, true, kFormatsReadStyle);
    FormatRead read{{type, {}, {}, {}}, file.isValid()};
    formats_add(read.tags, true, file.tag(),
                [](TagLib::Ogg::XiphComment& comment) { return xiph_to_tag(comment, comment.pictureList()); });
    formats_properties(read.tags, file.audioProperties(), 0);
    return formats_finish(read);
}

// TagLib gives every MP4 file the sample entry's sample size as its bits per
// sample, 16 for lossy AAC too; only a lossless coding has a bit depth. Codings
// TagLib does not name (FLAC, PCM) are read from the sample entry itself.
int formats_mp4_bits(TagLib::IOStream& stream, const TagLib::AudioProperties* props) {
    // Null props stay null through the cast and end as 0.
    const auto* mp4 = dynamic_cast<const TagLib::MP4::Properties*>(props);
    if (mp4 == nullptr) return 0;
    // A 24-bit ALAC file answers 24 here and AAC answers 0 on the next test; neither needs another
    // look at the stream.
    if (mp4->codec() == TagLib::MP4::Properties::ALAC) return mp4->bitsPerSample();
    if (mp4->codec() == TagLib::MP4::Properties::AAC) return 0;
    const auto entry = first_audio_entry(stream);
    // A missing sample entry and an entry without a lossless depth both become nullopt, then 0.
    const auto bits = entry ? lossless_bit_depth(*entry) : std::nullopt;
    return bits ? *bits : 0;
}

// The atom check must come before the TagLib file is built, since construction already parses the
// tree. A refused file returns with no tags, valid false and the reason in refusal.
FormatRead formats_mp4(TagLib::IOStream& stream) {
    if (auto refused = mp4_atoms_refusal(stream))
        return FormatRead{{FileType::Mp4, {}, {}, {}}, false, std::move(refused)};
    // The check worked on this same stream, so it is rewound before TagLib takes it.
    stream.seek(0, TagLib::IOStream::Beginning);
    TagLib::MP4::File file(&stream, true, kFormatsReadStyle);
    FormatRead read{{FileType::Mp4, {}, {}, {}}, file.isValid()};
    // The tag exists only when the atom tree was whole; without it even the
    // "has a tag" question reads a tree TagLib gave up on.
    formats_add(read.tags, file.tag() != nullptr && file.hasMP4Tag(), file.tag(), mp4_to_tag);
    // TagLib did its parsing in the constructor, so formats_mp4_bits may move the stream now.
    formats_properties(read.tags, file.audioProperties(), formats_mp4_bits(stream, file.audioProperties()));
    return formats_finish(read);
}

// A file with both an ID3v2 tag and an INFO list gives two Tags, ID3v2 first.
FormatRead formats_wav(TagLib::IOStream& stream) {
    TagLib::RIFF::WAV::File file(&stream, true, kFormatsReadStyle);
    FormatRead read{{FileType::Wav, {}, {}, {}}, file.isValid()};
    formats_add(read.tags, file.hasID3v2Tag(), file.ID3v2Tag(), id3v2_to_tag);
    formats_add(read.tags, file.hasInfoTag(), file.InfoTag(), riff_info_to_tag);
    formats_properties(read.tags, file.audioProperties(),
                       formats_bits<TagLib::RIFF::WAV::Properties>(file.audioProperties()));
    return formats_finish(read);
}

FormatRead formats_aiff(TagLib::IOStream& stream) {
    TagLib::RIFF::AIFF::File file(&stream, true, kFormatsReadStyle);
    FormatRead read{{FileType::Aiff, {}, {}, {}}, file.isValid()};
    formats_add(read.tags, file.hasID3v2Tag(), file.tag(), id3v2_to_tag);
    formats_properties(read.tags, file.audioProperties(),
                       formats_bits<TagLib::RIFF::AIFF::Properties>(file.audioProperties()));
    // This tag comes from a separate pass over the stream, not from the TagLib file, and lands
    // after any ID3v2 tag. It must be added before formats_finish, which moves read away.
    if (auto text = aiff_text_tag(stream)) read.tags.tags.push_back(std::move(*text));
    return formats_finish(read);
}

// Props is a separate parameter because Musepack passes void, which makes formats_bits give 0.
template <typename ApeFile, typename Props>
FormatRead formats_ape_family(TagLib::IOStream& stream, FileType type) {
    ApeFile file(&stream, true, kFormatsReadStyle);
    FormatRead read{{type, {}, {}, {}}, file.isValid()};
    formats_add(read.tags, file.hasAPETag(), file.APETag(), ape_to_tag);
    formats_add(read.tags, file.hasID3v1Tag(), file.ID3v1Tag(), id3v1_to_tag);
    formats_properties(read.tags, file.audioProperties(), formats_bits<Props>(file.audioProperties()));
    return formats_finish(read);
}

}  // namespace

// The caller may leave the stream at any position; the rewind makes each reader start at the first
// byte.
FormatRead read_with_taglib(Container container, TagLib::IOStream& stream) {
    stream.seek(0, TagLib::IOStream::Beginning);
    switch (container) {
        case Container::Mpeg: return formats_mpeg(stream);
        case Container::Flac: return formats_flac(stream);
        case Container::OggFlac: return formats_ogg<TagLib::Ogg::FLAC::File>(stream, FileType::Flac);
        case Container::Vorbis: return formats_ogg<TagLib::Ogg::Vorbis::File>(stream, FileType::Vorbis);
        case Container::Opus: return formats_ogg<TagLib::Ogg::Opus::File>(stream, FileType::Opus);
        case Container::Speex: return formats_ogg<TagLib::Ogg::Speex::File>(stream, FileType::Speex);
        case Container::Mp4: return formats_mp4(stream);
        case Container::Wav: return formats_wav(stream);
        case Container::Aiff: return formats_aiff(stream);
        case Container::Ape: return formats_ape_family<TagLib::APE::File, TagLib::APE::Properties>(stream, FileType::Ape);
        case Container::WavPack:
            return formats_ape_family<TagLib::WavPack::File, TagLib::WavPack::Properties>(stream, FileType::WavPack);
        case Container::Musepack:
            return formats_ape_family<TagLib::MPC::File, void>(stream, FileType::Musepack);
        // These containers have no reader here and get the default FormatRead: no tags, valid
        // false and no refusal.
        case Container::Aac:
        case Container::Dsf:
        case Container::Dff: break;
    }
    return {};
}

FileType file_type_of(Container container) {
    switch (container) {
        case Container::Mpeg: return FileType::Mpeg;
        case Container::Aac: return FileType::Aac;
        // Native FLAC and FLAC in Ogg share one public type, the same one read_with_taglib gives
        // formats_ogg for OggFlac.
        case Container::Flac:
        case Container::OggFlac: return FileType::Flac;
        case Container::Vorbis: return FileType::Vorbis;
        case Container::Opus: return FileType::Opus;
        case Container::Speex: return FileType::Speex;
        case Container::Mp4: return FileType::Mp4;
        case Container::Wav: return FileType::Wav;
        case Container::Aiff: return FileType::Aiff;
        case Container::Ape: return FileType::Ape;
        case Container::WavPack: return FileType::WavPack;
        case Container::Musepack: return FileType::Musepack;
        case Container::Dsf:
        case Container::Dff: return FileType::Custom;
    }
    // Reached just for a value outside the enumerators; it keeps the function from ending without
    // a return.
    return FileType::Custom;
}

}  // namespace larkspin::scanner::tags
