/*
 * Passes reads and seeks through to an inner reader and overwrites patched bytes in the buffer
 * after each read. This works only while position_ equals the inner reader's position, so every
 * method that moves the inner reader brings position_ along.
 */
#include "core/media/patched_reader.hpp"

#include <algorithm>

namespace larkspin::media {

PatchedReader::PatchedReader(std::unique_ptr<ReadSeek> owned, ReadSeek& inner, std::vector<BytePatch> patches,
                             std::uint64_t position)
    : owned_(std::move(owned)), inner_(inner), patches_(std::move(patches)), position_(position) {
    // The binary search in read() needs this order. Equal offsets keep no set order, so each
    // offset should have one patch.
    std::sort(patches_.begin(), patches_.end(), [](const BytePatch& a, const BytePatch& b) { return a.offset < b.offset; });
}

Result<std::unique_ptr<PatchedReader>> PatchedReader::create(std::unique_ptr<ReadSeek> file,
                                                             std::vector<BytePatch> patches) {
    auto at = file->seek(Whence::Current, 0);
    if (!at) return tl::unexpected(at.error());
    // Bound before the move: the object itself stays put when its unique_ptr moves into owned_.
    ReadSeek& inner = *file;
    return std::unique_ptr<PatchedReader>(new PatchedReader(std::move(file), inner, std::move(patches), *at));
}

std::unique_ptr<PatchedReader> PatchedReader::over(ReadSeek& reader, std::vector<BytePatch> patches) {
    return std::unique_ptr<PatchedReader>(new PatchedReader(nullptr, reader, std::move(patches), 0));
}

Result<std::size_t> PatchedReader::read(std::span<std::uint8_t> buffer) {
    auto got = inner_.read(buffer);
    if (!got) return got;
    const std::size_t n = *got;
    auto it = std::lower_bound(patches_.begin(), patches_.end(), position_,
                               [](const BytePatch& p, std::uint64_t at) { return p.offset < at; });
    // Bounded by the bytes actually read, not the buffer's size. With position_ 100 and 10 bytes
    // read, a patch at 98 is skipped, one at 104 changes buffer[4], and one at 110 waits for the
    // next read.
    for (; it != patches_.end() && it->offset < position_ + n; ++it)
        buffer[static_cast<std::size_t>(it->offset - position_)] = it->value;
    position_ += n;
    return n;
}

Result<std::uint64_t> PatchedReader::seek(Whence whence, std::int64_t offset) {
    auto at = inner_.seek(whence, offset);
    if (at) position_ = *at;
    return at;
}

std::optional<std::uint64_t> PatchedReader::byte_length() {
    if (auto known = inner_.byte_length()) return known;
    // The usual three steps: where we are, the end, and back when they differ.
    auto here = inner_.seek(Whence::Current, 0);
    if (!here) return std::nullopt;
    auto end = inner_.seek(Whence::End, 0);
    if (!end) return std::nullopt;
    if (*end != *here) {
        auto back = inner_.seek(Whence::Start, static_cast<std::int64_t>(*here));
        if (!back) return std::nullopt;
    }
    // The inner reader is back at this position, so the next read patches the right bytes.
    position_ = *here;
    return *end;
}

}  // namespace larkspin::media
