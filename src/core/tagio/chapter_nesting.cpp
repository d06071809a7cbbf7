// The whole-file scan: finds the ID3v2 tags at the start of a file (after any
// leading zero bytes), after APE tags, and inside the chunks of RIFF and FORM
// containers, and hands each to the tag analysis. The work is bounded: a 64 KiB
// window, a 1 GiB read budget and a cap on the container chunks visited.
#include "core/tagio/chapter_nesting.hpp"
#include "core/io/id3v2_bytes.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/base/claimed_read.hpp"
#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"

namespace larkspin::tagio::chapter_nesting {

namespace {

constexpr std::uint64_t kReadBudget = 1'073'741'824;
constexpr std::size_t kWindow = 65'536;
constexpr std::uint64_t kLookAhead = 4'096;
constexpr std::size_t kMaxVisited = 65'536;
constexpr std::size_t kMaxPending = 65'535;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kNoLimit - b ? kNoLimit : a + b; }

bool is_interrupted(const media::Error& e) { return e.kind == media::Error::Kind::Io && e.io_kind == media::IoKind::Interrupted; }

// The source for the length of one scan, with its read budget. Once any read or
// seek failed, the scan's answer is "could not be looked through".
class ScanReader {
public:
    explicit ScanReader(media::ReadSeek& source) : source_(source) {}

    bool failed() const { return failed_; }
    media::ReadSeek& source() { return source_; }

    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) {
        if (remaining_ == 0 && !buffer.empty()) {
            failed_ = true;
            return tl::unexpected(media::Error::io(media::IoKind::Other, "read budget used up"));
        }
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), remaining_));
        for (;;) {
            auto got = source_.read(buffer.first(want));
            if (got) {
                remaining_ -= *got;
                return *got;
            }
            if (is_interrupted(got.error())) continue;
            failed_ = true;
            return got;
        }
    }

    media::Result<void> seek_to(std::uint64_t position) {
        auto at = source_.seek(media::Whence::Start, static_cast<std::int64_t>(position));
        if (!at) {
            failed_ = true;
            return tl::unexpected(at.error());
        }
        return {};
    }

    // Seeks to `position` and reads until `buffer` is full or a read gives 0.
    media::Result<std::size_t> read_at(std::uint64_t position, std::span<std::uint8_t> buffer) {
        if (auto s = seek_to(position); !s) return tl::unexpected(s.error());
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            auto got = read(buffer.subspan(filled));
            if (!got) return got;
            if (*got == 0) break;
            filled += *got;
        }
        return filled;
    }

    media::Result<std::uint64_t> length() {
        auto end = source_.seek(media::Whence::End, 0);
        if (!end) failed_ = true;
        return end;
    }

private:
    media::ReadSeek& source_;
    std::uint64_t remaining_ = kReadBudget;
    bool failed_ = false;
};

enum class Marker { Id3, Ape, Riff, Form };

struct Found {
    Marker kind;
    std::size_t index;
};

// Whether one of the four markers starts at `p` (8 bytes readable there).
std::optional<Marker> marker_at(const std::uint8_t* p) {
    switch (p[0]) {
        case 'A':
            if (std::memcmp(p, "APETAGEX", 8) == 0) return Marker::Ape;
            break;
        case 'I':
            if (std::memcmp(p, "ID3", 3) == 0 && p[3] >= 2 && p[3] <= 4) return Marker::Id3;
            break;
        case 'R':
            if (std::memcmp(p, "RIFF", 4) == 0) return Marker::Riff;
            break;
        case 'F':
            if (std::memcmp(p, "FORM", 4) == 0) return Marker::Form;
            break;
        default: break;
    }
    return std::nullopt;
}

// The first marker in the window over the positions where 8 bytes remain. Each
// marker's first letter is looked for with memchr, which passes over audio data
// far faster than a byte loop.
std::optional<Found> find_marker(std::span<const std::uint8_t> w) {
    if (w.size() < 8) return std::nullopt;
    const std::size_t end = w.size() - 7;  // positions 0 .. end-1 have 8 bytes
    constexpr std::array<std::uint8_t, 4> kFirstLetters{'A', 'I', 'R', 'F'};
    std::array<std::size_t, 4> next{};
    const auto find_from = [&](std::size_t letter, std::size_t from) {
        const void* hit = from < end ? std::memchr(w.data() + from, kFirstLetters[letter], end - from) : nullptr;
        next[letter] = hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - w.data()) : end;
    };
    for (std::size_t letter = 0; letter < kFirstLetters.size(); ++letter) find_from(letter, 0);
    while (true) {
        const auto first = std::min_element(next.begin(), next.end());
        const std::size_t at = *first;
        if (at >= end) return std::nullopt;
        if (auto kind = marker_at(w.data() + at)) return Found{*kind, at};
        find_from(static_cast<std::size_t>(first - next.begin()), at + 1);
    }
}

// The 10-byte header at `position` and up to its declared size more (plus 16 KiB
// with an extended header): fewer only at the end of the source.
std::optional<std::vector<std::uint8_t>> read_tag_at(ScanReader& reader, std::uint64_t position) {
    std::vector<std::uint8_t> tag(10);
    auto head = reader.read_at(position, tag);
    if (!head || *head < 10) return std::nullopt;
    std::uint64_t more = syncsafe_u32(tag.data() + 6);
    if (tag[5] & 0x40) more += 16'384;
    if (!base::append_claimed(tag, more, [&reader](std::span<std::uint8_t> out) { return reader.read(out); }))
        return std::nullopt;
    return tag;
}

struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, bool>& p) const noexcept {
        return std::hash<std::uint64_t>{}(p.first * 2 + (p.second ? 1 : 0));
    }
};
using Visited = std::unordered_set<std::pair<std::uint64_t, bool>, PairHash>;

// Walks a RIFF (little-endian sizes) or FORM (big-endian sizes) container and
// analyses every "ID3 "/"id3 " chunk. Both the padded and the unpadded successor
// of an odd-sized chunk are followed, since writers disagree about the pad byte.
bool walk_chunks(ScanReader& reader, Visited& visited, std::uint64_t at, bool is_form) {
    auto length = reader.length();
    if (!length) return false;
    std::uint8_t head[12];
    auto got = reader.read_at(at, head);
    if (!got || *got < 12) return false;
    const char* form_type = reinterpret_cast<const char*>(head + 8);
    bool known = is_form ? (std::memcmp(form_type, "AIFF", 4) == 0 || std::memcmp(form_type, "AIFC", 4) == 0)
                         : std::memcmp(form_type, "WAVE", 4) == 0;
    if (!known) return false;

    std::vector<std::uint64_t> pending{at + 12};
    bool overflow = false;
    auto push = [&](std::uint64_t offset) {
        if (visited.size() + pending.size() > kMaxPending) {
            overflow = true;
            return;
        }
        pending.push_back(offset);
    };
    std::vector<std::uint8_t> window;
    while (!pending.empty()) {
        std::uint64_t offset = pending.back();
        pending.pop_back();
        if (!visited.insert({offset, is_form}).second) continue;
        if (visited.size() > kMaxVisited) return true;
        std::uint8_t chunk[8];
        auto n = reader.read_at(offset, chunk);
        if (!n || *n < 8) continue;
        if (std::all_of(chunk, chunk + 8, [](std::uint8_t b) { return b == 0; })) {
            // A run of zero bytes: go on at the first non-zero byte, in 8-byte steps.
            window.resize(kWindow);
            std::uint64_t q = offset;
            std::optional<std::uint64_t> nonzero;
            while (!nonzero) {
                auto w = reader.read_at(q, window);
                if (!w || *w == 0) break;
                auto it = std::find_if(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(*w),
                                       [](std::uint8_t b) { return b != 0; });
                if (it != window.begin() + static_cast<std::ptrdiff_t>(*w)) nonzero = q + (it - window.begin());
                q += *w;
            }
            if (!nonzero) continue;
            push(offset + ((*nonzero - offset) / 8) * 8);
            if (overflow) return true;
            continue;
        }
        if ((chunk[0] == 'I' && chunk[1] == 'D') || (chunk[0] == 'i' && chunk[1] == 'd')) {
            if (chunk[2] == '3' && chunk[3] == ' ') {
                auto tag = read_tag_at(reader, offset + 8);
                if (tag && tag_has_nested_chapters(*tag)) return true;
            }
        }
        std::uint32_t size = is_form ? (std::uint32_t(chunk[4]) << 24) | (std::uint32_t(chunk[5]) << 16) |
                                           (std::uint32_t(chunk[6]) << 8) | chunk[7]
                                     : (std::uint32_t(chunk[7]) << 24) | (std::uint32_t(chunk[6]) << 16) |
                                           (std::uint32_t(chunk[5]) << 8) | chunk[4];
        std::uint64_t next = offset + 8 + size;
        if (next < *length) {
            push(next);
            if (size % 2 == 1) push(next + 1);
            if (overflow) return true;
        }
    }
    return false;
}

bool scan(ScanReader& reader, std::uint64_t start) {
    std::vector<std::uint8_t> window(kWindow);
    Visited visited;
    std::uint64_t pos = start;
    std::uint64_t limit = saturating_add(start, kLookAhead);
    bool skip_zeros = true;
    bool after_ape = false;
    while (pos < limit) {
        // A whole window even near the limit: a marker anywhere in it is looked
        // at, also one past the limit (a second tag a few KiB after the first).
        auto got = reader.read_at(pos, window);
        if (!got || *got < 9) break;
        auto w = std::span<const std::uint8_t>(window).first(*got);
        if (skip_zeros) {
            auto it = std::find_if(w.begin(), w.end(), [](std::uint8_t b) { return b != 0; });
            auto k = static_cast<std::uint64_t>(it - w.begin());
            pos += k;
            limit = saturating_add(pos, kLookAhead);
            if (it == w.end()) continue;
            skip_zeros = false;
            if (k > 0) continue;
        }
        auto found = find_marker(w);
        if (!found) {
            pos += w.size() - 8;
            continue;
        }
        std::uint64_t at = pos + found->index;
        switch (found->kind) {
            case Marker::Id3: {
                auto tag = read_tag_at(reader, at);
                if (!tag || (*tag)[3] < 2 || (*tag)[3] > 4 || std::memcmp(tag->data(), "ID3", 3) != 0) {
                    pos = at + 1;
                    break;
                }
                if (tag_has_nested_chapters(*tag)) return true;
                if (after_ape) {
                    pos = at + 1;
                } else {
                    pos = at + 10 + syncsafe_u32(tag->data() + 6);
                    limit = saturating_add(pos, kLookAhead);
                }
                break;
            }
            case Marker::Ape:
                after_ape = true;
                limit = kNoLimit;
                pos = at + 1;
                break;
            case Marker::Riff:
            case Marker::Form:
                if (walk_chunks(reader, visited, at, found->kind == Marker::Form)) return true;
                pos = at + 1;
                break;
        }
    }
    return false;
}

}  // namespace

bool reader_has_nested_chapters(media::ReadSeek& source) {
    auto start = source.seek(media::Whence::Current, 0);
    if (!start) return true;
    ScanReader reader(source);
    bool answer = scan(reader, *start);
    if (!source.seek(media::Whence::Start, static_cast<std::int64_t>(*start))) {
        log::warn(kLogTarget, "could not rewind after looking at a file's tags");
        return true;
    }
    return answer || reader.failed();
}

bool path_has_nested_chapters(const std::filesystem::path& path) {
    auto file = media::FileSource::open(path.string());
    if (!file) return false;
    return reader_has_nested_chapters(**file);
}

}  // namespace larkspin::tagio::chapter_nesting
