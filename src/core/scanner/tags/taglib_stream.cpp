#include "core/scanner/tags/taglib_stream.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "core/base/read_stop.hpp"

namespace larkspin::scanner::tags {
namespace {

// TagLib asks for whole tags at once; a corrupt size field must not make it
// allocate more than any tag we accept could hold.
constexpr unsigned long kReadStreamBlockCap = 256UL * 1024 * 1024;

// TagLib looks for a frame, a page or a marker it has not met by reading on in
// blocks of its buffer size until it finds one or the file ends; the MPEG reader
// looks at every byte that way three times over (for a tag, for the first frame,
// back from the end for the last). A file whose audio is where its headers say
// needs a few such blocks; past this many bytes of them the file holds nothing
// TagLib can find, and the stream ends its reads, so that a large file of junk
// costs a bounded span rather than all of it, several times over.
constexpr std::uint64_t kSearchReadBudget = 4ULL * 1024 * 1024;

// The block size of those searches: TagLib::File::bufferSize(), which is
// protected, and 1024 bytes in every release.
constexpr unsigned long kTagLibSearchBlock = 1024;

constexpr std::string_view kSearchSpentText = "no audio frame or block was found within the span searched";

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
    if (base::read_stop_requested()) {
        note(media::Error::io(media::IoKind::Other, base::kReadStoppedText));
        return {};
    }
    if (length == kTagLibSearchBlock) {
        if (search_read_ >= kSearchReadBudget) {
            note(media::Error::decode(std::string(kSearchSpentText)));
            return {};
        }
        search_read_ += length;
    }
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
    const auto at = static_cast<std::uint64_t>(position);
    apply_patches(at, block);
    if (length == 10) guard_tag_header(at, block);
    return block;
}

// TagLib reads a tag's 10-byte header, then its body: between the two, the tag
// is walked and its hidden frames join the patches the body is read with.
void ReadSeekStream::guard_tag_header(std::uint64_t position, const TagLib::ByteVector& block) {
    if (block.size() != 10 || !block.startsWith("ID3")) return;
    if (std::find(guarded_tags_.begin(), guarded_tags_.end(), position) != guarded_tags_.end()) return;
    guarded_tags_.push_back(position);
    auto guard = guard_compressed_frames_at(source_, position);
    if (auto back = source_.seek(media::Whence::Start, static_cast<std::int64_t>(position + 10)); !back) note(back.error());
    if (!guard) {
        note(guard.error());
        return;
    }
    patches_.insert(patches_.end(), guard->patches.begin(), guard->patches.end());
    skipped_.insert(skipped_.end(), guard->skipped.begin(), guard->skipped.end());
}

void ReadSeekStream::apply_patches(std::uint64_t position, TagLib::ByteVector& block) const {
    for (const media::BytePatch& patch : patches_) {
        if (patch.offset >= position && patch.offset < position + block.size())
            block[static_cast<unsigned int>(patch.offset - position)] = static_cast<char>(patch.value);
    }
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
