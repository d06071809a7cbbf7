#include "core/scanner/tags/mp4_sample_entry.hpp"

#include <array>
#include <string_view>

#include <taglib/tbytevector.h>
#include <taglib/tfilestream.h>

namespace larkspin::scanner::tags {
namespace {

// Children looked at inside one container: real files have a handful; a damaged
// or hostile one with millions of tiny atoms is not walked to its end.
constexpr int kEntryMaxSiblings = 4096;

// The sound description's fixed part after the atom header: reserved (6), data
// reference (2), version (2), revision (2), vendor (4), channels (2), sample size
// (2), compression id (2), packet size (2), sample rate (4).
constexpr long long kEntryFixedPart = 28;
constexpr unsigned kEntryVersionAt = 8;
constexpr unsigned kEntrySampleSizeAt = 18;
// QuickTime's version 1 and 2 sound descriptions add 16 and 36 bytes; version 2
// states the bits per channel 20 bytes into its extension.
constexpr long long kEntryVersion1Extra = 16;
constexpr long long kEntryVersion2Extra = 36;
constexpr unsigned kEntryVersion2BitsAt = 20;

constexpr std::array<std::string_view, 6> kEntryPcmCodings{"ipcm", "fpcm", "lpcm", "sowt", "twos", "raw "};

// QuickTime codings whose name is their sample size; their entries may still
// declare 16 bits.
struct EntrySizedCoding {
    std::string_view coding;
    std::uint8_t bits;
};
constexpr std::array<EntrySizedCoding, 4> kEntrySizedCodings{{{"in24", 24}, {"in32", 32}, {"fl32", 32}, {"fl64", 64}}};

struct EntryAtom {
    std::string name;
    long long body = 0;
    long long end = 0;
};

// The atom at `at` inside [.., limit); none for a short header, a size below its
// header or one reaching past the container.
std::optional<EntryAtom> entry_atom(TagLib::IOStream& stream, long long at, long long limit) {
    if (at < 0 || limit - at < 8) return std::nullopt;
    stream.seek(static_cast<long>(at), TagLib::IOStream::Beginning);
    const TagLib::ByteVector header = stream.readBlock(8);
    if (header.size() != 8) return std::nullopt;
    long long length = header.toUInt(0U, true);
    long long body = at + 8;
    if (length == 1) {
        const TagLib::ByteVector wide = stream.readBlock(8);
        if (wide.size() != 8) return std::nullopt;
        length = wide.toLongLong(true);
        body = at + 16;
    } else if (length == 0) {
        length = limit - at;
    }
    if (length < body - at || length > limit - at) return std::nullopt;
    return EntryAtom{std::string(header.data() + 4, 4), body, at + length};
}

std::optional<EntryAtom> entry_child(TagLib::IOStream& stream, long long from, long long end, std::string_view name) {
    long long at = from;
    for (int seen = 0; seen < kEntryMaxSiblings; ++seen) {
        auto atom = entry_atom(stream, at, end);
        if (!atom) return std::nullopt;
        if (atom->name == name) return atom;
        at = atom->end;
    }
    return std::nullopt;
}

TagLib::ByteVector entry_bytes(TagLib::IOStream& stream, long long at, unsigned length) {
    stream.seek(static_cast<long>(at), TagLib::IOStream::Beginning);
    return stream.readBlock(length);
}

// "soun" for a sound track: the handler type follows version, flags and a
// predefined field.
bool entry_is_sound(TagLib::IOStream& stream, const EntryAtom& hdlr) {
    if (hdlr.end - hdlr.body < 12) return false;
    const TagLib::ByteVector type = entry_bytes(stream, hdlr.body + 8, 4);
    return type.size() == 4 && std::string_view(type.data(), 4) == "soun";
}

std::optional<std::uint8_t> entry_bits(unsigned value) {
    if (value == 0 || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The bit depth that the coding's configuration atom inside the entry states.
std::optional<std::uint8_t> entry_stated_bits(TagLib::IOStream& stream, const EntryAtom& entry, long long children) {
    if (entry.name == "alac") {
        // version and flags, frame length, compatible version, then the bit depth
        const auto cookie = entry_child(stream, children, entry.end, "alac");
        if (!cookie || cookie->end - cookie->body < 10) return std::nullopt;
        const TagLib::ByteVector depth = entry_bytes(stream, cookie->body + 9, 1);
        return depth.size() == 1 ? entry_bits(static_cast<unsigned char>(depth[0])) : std::nullopt;
    }
    if (entry.name == "fLaC") {
        // version and flags, a metadata block header, then STREAMINFO, whose
        // bits per sample less one are the 5 bits after its channel count
        const auto config = entry_child(stream, children, entry.end, "dfLa");
        if (!config || config->end - config->body < 22) return std::nullopt;
        const TagLib::ByteVector info = entry_bytes(stream, config->body + 8 + 12, 2);
        if (info.size() != 2) return std::nullopt;
        const unsigned high = static_cast<unsigned char>(info[0]) & 0x01U;
        const unsigned low = static_cast<unsigned char>(info[1]) >> 4U;
        return entry_bits(((high << 4U) | low) + 1U);
    }
    return std::nullopt;
}

std::optional<Mp4AudioEntry> entry_read(TagLib::IOStream& stream, const EntryAtom& stsd) {
    // version and flags, the entry count, then the first entry
    const auto entry = entry_atom(stream, stsd.body + 8, stsd.end);
    if (!entry || entry->end - entry->body < kEntryFixedPart) return std::nullopt;
    const TagLib::ByteVector fixed = entry_bytes(stream, entry->body, kEntryFixedPart);
    if (fixed.size() != kEntryFixedPart) return std::nullopt;
    Mp4AudioEntry out{entry->name, fixed.toUShort(kEntrySampleSizeAt, true), std::nullopt};
    const unsigned version = fixed.toUShort(kEntryVersionAt, true);
    long long children = entry->body + kEntryFixedPart;
    if (version == 1) children += kEntryVersion1Extra;
    if (version == 2) {
        const TagLib::ByteVector bits = entry_bytes(stream, children + kEntryVersion2BitsAt, 4);
        if (bits.size() == 4 && children + kEntryVersion2Extra <= entry->end) out.stated_bits = entry_bits(bits.toUInt(true));
        children += kEntryVersion2Extra;
    }
    if (const auto stated = entry_stated_bits(stream, *entry, children)) out.stated_bits = stated;
    return out;
}

}  // namespace

std::optional<Mp4AudioEntry> first_audio_entry(TagLib::IOStream& stream) {
    const long long length = stream.length();
    const auto moov = entry_child(stream, 0, length, "moov");
    if (!moov) return std::nullopt;
    long long at = moov->body;
    for (int seen = 0; seen < kEntryMaxSiblings; ++seen) {
        const auto trak = entry_atom(stream, at, moov->end);
        if (!trak) return std::nullopt;
        at = trak->end;
        if (trak->name != "trak") continue;
        const auto mdia = entry_child(stream, trak->body, trak->end, "mdia");
        if (!mdia) continue;
        const auto hdlr = entry_child(stream, mdia->body, mdia->end, "hdlr");
        if (!hdlr || !entry_is_sound(stream, *hdlr)) continue;
        const auto minf = entry_child(stream, mdia->body, mdia->end, "minf");
        const auto stbl = minf ? entry_child(stream, minf->body, minf->end, "stbl") : std::nullopt;
        const auto stsd = stbl ? entry_child(stream, stbl->body, stbl->end, "stsd") : std::nullopt;
        return stsd ? entry_read(stream, *stsd) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Mp4AudioEntry> first_audio_entry(const std::filesystem::path& path) {
    TagLib::FileStream stream(path.c_str(), true);
    if (!stream.isOpen()) return std::nullopt;
    return first_audio_entry(stream);
}

std::optional<std::uint8_t> lossless_bit_depth(const Mp4AudioEntry& entry) {
    for (const auto& sized : kEntrySizedCodings) {
        if (entry.coding == sized.coding) return sized.bits;
    }
    bool lossless = entry.coding == "alac" || entry.coding == "fLaC";
    for (const auto pcm : kEntryPcmCodings) lossless = lossless || entry.coding == pcm;
    if (!lossless) return std::nullopt;
    if (entry.stated_bits) return entry.stated_bits;
    return entry_bits(entry.sample_size);
}

}  // namespace larkspin::scanner::tags
