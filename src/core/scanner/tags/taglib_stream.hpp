#pragma once
// A TagLib byte stream over one of our readable, seekable sources (a local file,
// the network library's reader or the patching view of legacy_text), read-only.
// TagLib reports no I/O errors of its own, so the stream keeps the first one it
// met for the reader to put into its message.
#include <optional>
#include <string>

#include <taglib/tiostream.h>

#include "core/media/read_seek.hpp"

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

private:
    void note(const media::Error& error);
    long current() const;

    media::ReadSeek& source_;
    std::string name_;
    std::optional<long> length_;
    std::optional<std::string> first_error_;
};

}  // namespace larkspin::scanner::tags
