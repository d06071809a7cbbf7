#pragma once
// The probe: finds which registered reader takes a stream. Each entry names the
// start-of-stream markers it recognises and a check that decides on the bytes at
// a marker. The search walks forward from the stream's position (at most the
// search depth); at each position where a marker may start it tries the tiers in
// order Preferred, Standard, Fallback and, within a tier, the entries in the order
// they were registered. A metadata reader that claims reads its tag into the
// metadata log and the search goes on after it; the first format reader that
// claims makes the reader.
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/media/format_reader.hpp"
#include "core/media/media_source.hpp"

namespace larkspin::media {

enum class ProbeTier : std::uint8_t { Preferred, Standard, Fallback };
enum class ProbeKind : std::uint8_t { FormatReader, MetadataReader };

// A claim's score (0-255), no claim (nullopt), or an I/O error.
using ProbeCheck = std::function<Result<std::optional<std::uint8_t>>(std::span<const std::uint8_t> at_marker)>;

// Reads a tag at the source's position into a revision and leaves the source
// just after the tag.
class MetadataReader {
public:
    virtual ~MetadataReader() = default;
    virtual Result<MetadataRevision> read_all(MediaSource& source) = 0;
};

using FormatFactory = std::function<Result<std::unique_ptr<FormatReader>>(std::unique_ptr<MediaSource>, FormatOptions)>;
using MetadataFactory = std::function<std::unique_ptr<MetadataReader>()>;

struct ProbeEntry {
    ProbeKind kind = ProbeKind::FormatReader;
    std::uint32_t id = 0;
    std::string short_name;
    std::string long_name;
    std::vector<std::string> extensions;
    std::vector<std::string> mime_types;
    std::vector<std::vector<std::uint8_t>> markers;  // 2 to 16 bytes each
    // How far into the stream the markers sit (an MP4 file's "ftyp" follows its
    // 4-byte atom size); the stream is taken to begin that many bytes earlier.
    std::uint8_t marker_lead = 0;
    std::optional<std::vector<std::uint64_t>> end_offsets;  // metadata readers only
    ProbeCheck check;
    FormatFactory format_factory;      // FormatReader entries
    MetadataFactory metadata_factory;  // MetadataReader entries
};

struct Hint {
    std::optional<std::string> extension;
    std::optional<std::string> mime_type;
};

class Probe {
public:
    static constexpr std::size_t kSearchDepth = 1'048'576;
    static constexpr std::size_t kSeekBackReserve = 16'384;

    // Appends the entry to its tier's list and its markers' first two bytes to the
    // filter. A marker shorter than 2 or longer than 16 bytes is a programming error.
    void register_entry(ProbeTier tier, ProbeEntry entry);

    // Probes the source from its position and makes the reader of the first entry
    // that claims it; the hint does not change the order of the search.
    Result<std::unique_ptr<FormatReader>> format(const Hint& hint, std::unique_ptr<MediaSource> source,
                                                 FormatOptions options = {}) const;

    const std::vector<ProbeEntry>& tier(ProbeTier t) const { return tiers_[static_cast<std::size_t>(t)]; }

private:
    // The entry whose marker and check claim the bytes at `view` (nullptr for none);
    // `behind` bytes before `view` are readable too (for markers that sit inside the stream).
    Result<const ProbeEntry*> claim_at(std::span<const std::uint8_t> view, std::size_t behind) const;

    std::array<std::vector<ProbeEntry>, 3> tiers_;
    std::bitset<65536> filter_;
};


}  // namespace larkspin::media
