/*
 * Judges a database entry by its first db::kFileHeaderBytes bytes: it inflates that much into
 * memory, has db::size_by_header read the stated size from it and compares that with the size the
 * archive declares.
 */
#include "app/profiles/archive/database_head.hpp"

#include <array>
#include <span>

#include "core/db/file_header.hpp"

namespace larkspin::profiles::archive {

tl::expected<void, HeadRefusal> check_database_head(const larkspin::archive::ZipReader& zip,
                                                    const larkspin::archive::ZipEntryInfo& entry) {
    if (entry.size == 0) return {};
    auto stream = zip.open(entry.index, db::kFileHeaderBytes);
    if (!stream) return tl::unexpected(HeadRefusal{HeadRefusal::Kind::Read, stream.error().message});
    std::array<std::uint8_t, db::kFileHeaderBytes> head{};
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so the loop runs until the header is full or
    // a read of 0 marks the end of the entry.
    while (got < head.size()) {
        auto n = stream->read(std::span<std::uint8_t>(head).subspan(got));
        if (!n) return tl::unexpected(HeadRefusal{HeadRefusal::Kind::Read, n.error().message});
        if (*n == 0) break;
        got += *n;
    }
    auto size = db::size_by_header(std::span<const std::uint8_t>(head.data(), got));
    if (!size) return tl::unexpected(HeadRefusal{HeadRefusal::Kind::NotDatabase, size.error().message, size.error()});
    // Without a stated size there is nothing to compare. If the header states 8192 bytes, an entry
    // declaring 8192 or 4096 passes and one declaring 8193 is refused.
    if (*size && entry.size > **size) {
        return tl::unexpected(HeadRefusal{HeadRefusal::Kind::LargerThanHeader,
                                          "declares " + std::to_string(entry.size) + " bytes, more than the " +
                                              std::to_string(**size) + " its database header states"});
    }
    return {};
}

}  // namespace larkspin::profiles::archive
