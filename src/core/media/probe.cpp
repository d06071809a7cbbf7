/*
 * Searches a stream for the first registered entry that claims it and builds that entry's reader.
 * Registration fills the tier lists and a filter over the first two marker bytes; the search
 * slides a window along the source, and only positions that pass the filter reach the marker
 * comparison and the entry's check. A claimed tag is read into the options' metadata and the
 * search resumes behind it, while a claimed format ends it.
 */
#include "core/media/probe.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace larkspin::media {

namespace {
// Two bytes make one of 65536 indices: 'O', 'g' (0x4F, 0x67) gives 0x4F67.
std::size_t filter_index(std::uint8_t a, std::uint8_t b) { return (static_cast<std::size_t>(a) << 8) | b; }

bool starts_with(std::span<const std::uint8_t> view, const std::vector<std::uint8_t>& marker) {
    return view.size() >= marker.size() && std::memcmp(view.data(), marker.data(), marker.size()) == 0;
}

// How many bytes the probe looks at around each position: enough for every
// check (they look at headers), and the amount it can seek back over.
constexpr std::size_t kWindow = 64 * 1024;
constexpr std::size_t kCheckSpan = Probe::kSeekBackReserve;
constexpr std::size_t kMaxLead = 16;
}  // namespace

void Probe::register_entry(ProbeTier tier, ProbeEntry entry) {
    for (const auto& marker : entry.markers) {
        // A marker outside 2..16 bytes is a programming error of the registration.
        assert(marker.size() >= 2 && marker.size() <= 16);
        if (marker.size() < 2 || marker.size() > 16) std::abort();
        filter_.set(filter_index(marker[0], marker[1]));
    }
    assert(entry.marker_lead <= kMaxLead);
    tiers_[static_cast<std::size_t>(tier)].push_back(std::move(entry));
}

Result<const ProbeEntry*> Probe::claim_at(std::span<const std::uint8_t> view, std::size_t behind) const {
    for (const auto& tier : tiers_) {
        for (const auto& entry : tier) {
            // The check gets a view that starts marker_lead bytes before the marker, so those
            // bytes must exist within the window.
            if (entry.marker_lead > behind) continue;
            for (const auto& marker : entry.markers) {
                if (!starts_with(view, marker)) continue;
                auto from_start = std::span<const std::uint8_t>(view.data() - entry.marker_lead,
                                                                view.size() + entry.marker_lead);
                // An entry without a check claims on its marker alone. The score is not compared
                // with others: the first claim in tier and registration order wins.
                auto claim = entry.check ? entry.check(from_start) : Result<std::optional<std::uint8_t>>(std::uint8_t{255});
                if (!claim) return tl::unexpected(claim.error());
                if (*claim) return &entry;
                break;  // one check per entry and position
            }
        }
    }
    return nullptr;
}

Result<std::unique_ptr<FormatReader>> Probe::format(const Hint& /*hint*/, std::unique_ptr<MediaSource> source,
                                                    FormatOptions options) const {
    // Needed before the search starts, because it steps back up to kMaxLead bytes from a position
    // and returns to the start of a claimed stream.
    source->ensure_seek_back(kSeekBackReserve);
    std::uint64_t start = source->position();
    std::uint64_t search_from = start;  // moves past tags that metadata readers consumed
    std::uint64_t pos = start;
    while (pos < search_from + kSearchDepth) {
        // Lead bytes kept in front of pos; fewer near the start, so the window never reaches
        // before the position the probe began at.
        std::size_t behind = static_cast<std::size_t>(std::min<std::uint64_t>(kMaxLead, pos - start));
        auto at = source->seek(Whence::Start, static_cast<std::int64_t>(pos - behind));
        if (!at) return tl::unexpected(at.error());
        auto window = source->peek(kWindow + kMaxLead);
        if (!window) return tl::unexpected(window.error());
        auto bytes = *window;
        if (bytes.size() <= behind + 1) break;  // the end of the stream
        bool at_end = bytes.size() < kWindow + kMaxLead;
        // Positions whose check span would run past the window are left for the next
        // window, unless the window already reaches the end of the stream.
        std::size_t last = at_end ? bytes.size() - 1 : bytes.size() - std::min(bytes.size(), kCheckSpan);
        // At least one position is searched per window, so pos advances each time nothing is
        // found.
        last = std::max(last, behind + 1);
        const ProbeEntry* found = nullptr;
        std::size_t found_at = 0;
        for (std::size_t i = behind; i < last && pos + (i - behind) < search_from + kSearchDepth; ++i) {
            if (!filter_.test(filter_index(bytes[i], bytes[i + 1]))) continue;
            auto claim = claim_at(bytes.subspan(i), i);
            if (!claim) return tl::unexpected(claim.error());
            if (*claim) {
                found = *claim;
                found_at = i;
                break;
            }
        }
        if (!found) {
            pos += (last - behind);
            if (at_end) break;
            continue;
        }
        // Turns a window index into a source position: with pos 1000, behind 16, found_at 20 and a
        // lead of 4, the marker is at 1004 and the stream starts at 1000.
        std::uint64_t stream_start = pos - behind + found_at - found->marker_lead;
        auto seeked = source->seek(Whence::Start, static_cast<std::int64_t>(stream_start));
        if (!seeked) return tl::unexpected(seeked.error());
        if (found->kind == ProbeKind::MetadataReader) {
            auto reader = found->metadata_factory();
            auto revision = reader->read_all(*source);
            if (!revision) return tl::unexpected(revision.error());
            options.metadata.push(std::move(*revision));
            // Moves at least one byte past the tag's start, so a reader that consumed nothing
            // cannot be claimed at the same place forever. The search depth counts afresh from
            // here.
            pos = std::max(source->position(), stream_start + 1);
            search_from = pos;
            continue;
        }
        return found->format_factory(std::move(source), std::move(options));
    }
    return tl::unexpected(Error::unsupported("no suitable format reader found"));
}

}  // namespace larkspin::media
