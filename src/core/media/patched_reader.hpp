#pragma once
// A view of a readable source in which a few bytes read differently: each read
// goes through one patched read, so any read that covers a patched offset sees
// the patch's value there, from any starting point and after any seek. The tag
// reader uses it to hand TagLib a file with a few header bytes changed (an
// encoding byte, a frame's flags) without copying the file.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/media/read_seek.hpp"

namespace larkspin::media {

struct BytePatch {
    std::uint64_t offset = 0;
    std::uint8_t value = 0;
};

// Used by one thread for one reading of one file.
class PatchedReader final : public ReadSeek {
public:
    // Over a file it owns (closed with the reader), starting where the file
    // stands; fails when the file's position cannot be asked.
    static Result<std::unique_ptr<PatchedReader>> create(std::unique_ptr<ReadSeek> file, std::vector<BytePatch> patches);
    // Over a borrowed reader, which the caller has rewound to 0 and which
    // nothing else uses while the view exists.
    static std::unique_ptr<PatchedReader> over(ReadSeek& reader, std::vector<BytePatch> patches);

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    Result<std::uint64_t> seek(Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override;

private:
    PatchedReader(std::unique_ptr<ReadSeek> owned, ReadSeek& inner, std::vector<BytePatch> patches, std::uint64_t position);

    std::unique_ptr<ReadSeek> owned_;
    ReadSeek& inner_;
    std::vector<BytePatch> patches_;  // sorted by offset
    std::uint64_t position_;
};

}  // namespace larkspin::media
