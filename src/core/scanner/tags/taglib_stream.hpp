#pragma once
// A TagLib byte stream over one of our readable, seekable sources (a local file,
// the network library's reader or the patching view of legacy_text), read-only.
// TagLib reports no I/O errors of its own, so the stream keeps the first one it
// met for the reader to put into its message. It is also the guard against
// compressed-frame bombs: whenever TagLib reads a tag header, wherever it found
// the tag (an MP3's tag after leading junk, say), the tag is walked by the
// compressed-frame guard first and the frames it hides read as hidden. Its reads
// also end at the thread's read stop (core/base/read_stop.hpp), and once TagLib
// has searched a bounded span of the file for a frame it did not find.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <taglib/tiostream.h>

#include "core/media/patched_reader.hpp"
#include "core/media/read_seek.hpp"
#include "core/scanner/tags/compressed_frames.hpp"

namespace larkspin::scanner::tags {

// Used by the one thread that reads the file's tags; borrows `source`, which
// must outlive it.
class ReadSeekStream final : public TagLib::IOStream {
public:
    ReadSeekStream(media::ReadSeek& source, std::string name);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override;
    void removeBlock(unsigned long start, unsigned long length) override;
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p) override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

    // The first read or seek error met, in the source's own words.
    const std::optional<std::string>& first_error() const { return first_error_; }
    // The frames hidden from TagLib by this stream's own guard, for the log.
    const std::vector<SkippedFrame>& skipped() const { return skipped_; }

private:
    void note(const media::Error& error);
    long current() const;
    void guard_tag_header(std::uint64_t position, const TagLib::ByteVector& block);
    void apply_patches(std::uint64_t position, TagLib::ByteVector& block) const;

    media::ReadSeek& source_;
    std::string name_;
    std::optional<long> length_;
    std::optional<std::string> first_error_;
    std::vector<std::uint64_t> guarded_tags_;  // header offsets already walked
    std::vector<media::BytePatch> patches_;
    std::vector<SkippedFrame> skipped_;
    std::uint64_t search_read_ = 0;  // bytes TagLib read while looking for something
};

}  // namespace larkspin::scanner::tags
