#include "core/scanner/tags/taglib_stream.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace larkspin::scanner::tags {
namespace {

// TagLib asks for whole tags at once; a corrupt size field must not make it
// allocate more than any tag we accept could hold.
constexpr unsigned long kReadStreamBlockCap = 256UL * 1024 * 1024;

}  // namespace

ReadSeekStream::ReadSeekStream(media::ReadSeek& source, std::string name) : source_(source), name_(std::move(name)) {}

// The source's own position: callers beside TagLib may move the source between
// TagLib's calls, so no copy of it is kept.
long ReadSeekStream::current() const {
    auto at = source_.seek(media::Whence::Current, 0);
    if (!at) return 0;
    return static_cast<long>(std::min<std::uint64_t>(*at, std::numeric_limits<long>::max()));
}

TagLib::FileName ReadSeekStream::name() const { return name_.c_str(); }

TagLib::ByteVector ReadSeekStream::readBlock(unsigned long length) {
    if (length == 0) return {};
    const long total = this->length();
    const long position = current();
    const long left = total > position ? total - position : 0;
    const auto wanted = std::min({length, kReadStreamBlockCap, static_cast<unsigned long>(left)});
    if (wanted == 0) return {};
    TagLib::ByteVector block(static_cast<unsigned int>(wanted), '\0');
    auto* data = reinterpret_cast<std::uint8_t*>(block.data());
    auto got = media::read_fully(source_, std::span<std::uint8_t>(data, wanted));
    if (!got) {
        note(got.error());
        return {};
    }
    block.resize(static_cast<unsigned int>(*got));
    return block;
}

void ReadSeekStream::writeBlock(const TagLib::ByteVector&) {}
void ReadSeekStream::insert(const TagLib::ByteVector&, unsigned long, unsigned long) {}
void ReadSeekStream::removeBlock(unsigned long, unsigned long) {}
void ReadSeekStream::truncate(long) {}

void ReadSeekStream::seek(long offset, Position p) {
    media::Whence whence = media::Whence::Start;
    if (p == Current) whence = media::Whence::Current;
    if (p == End) whence = media::Whence::End;
    if (whence == media::Whence::End) {
        // Some sources cannot seek from their end; the length is known anyway.
        whence = media::Whence::Start;
        offset += length();
    }
    if (whence == media::Whence::Start && offset < 0) offset = 0;
    if (auto at = source_.seek(whence, offset); !at) note(at.error());
}

long ReadSeekStream::tell() const { return current(); }

long ReadSeekStream::length() {
    if (length_) return *length_;
    if (auto known = source_.byte_length()) {
        length_ = static_cast<long>(std::min<std::uint64_t>(*known, std::numeric_limits<long>::max()));
        return *length_;
    }
    const long here = current();
    auto end = source_.seek(media::Whence::End, 0);
    if (!end) {
        note(end.error());
        return 0;
    }
    length_ = static_cast<long>(std::min<std::uint64_t>(*end, std::numeric_limits<long>::max()));
    if (*end != static_cast<std::uint64_t>(here)) {
        if (auto back = source_.seek(media::Whence::Start, here); !back) note(back.error());
    }
    return *length_;
}

void ReadSeekStream::note(const media::Error& error) {
    if (!first_error_) first_error_ = error.display();
}

}  // namespace larkspin::scanner::tags
