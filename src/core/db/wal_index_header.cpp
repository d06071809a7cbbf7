/*
 * Maps the first 96 bytes of a database's index file and takes header snapshots from them. The
 * system calls for this are made once, in open; each read afterwards is two 48-byte copies from
 * shared memory and a comparison.
 */
#include "core/db/wal_index_header.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "core/base/unique_fd.hpp"

namespace larkspin::db {

namespace {
// The two header copies come first in the index file.
constexpr std::size_t kWalIndexMappedBytes = 2 * kWalIndexHeaderBytes;
}  // namespace

std::unique_ptr<WalIndexHeader> WalIndexHeader::open(const std::filesystem::path& database) {
    const std::string index = database.string() + "-shm";
    base::UniqueFd fd(::open(index.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return nullptr;
    struct stat info {};
    // A mapping may be longer than its file, but touching a page wholly past the file's end raises
    // SIGBUS, so the size is tested before anything is read.
    if (::fstat(fd.get(), &info) != 0 || info.st_size < static_cast<off_t>(kWalIndexMappedBytes)) return nullptr;
    // MAP_SHARED makes commits by other connections and processes show up in the mapping.
    void* map = ::mmap(nullptr, kWalIndexMappedBytes, PROT_READ, MAP_SHARED, fd.get(), 0);
    if (map == MAP_FAILED) return nullptr;
    return std::unique_ptr<WalIndexHeader>(new WalIndexHeader(map, kWalIndexMappedBytes));
}

WalIndexHeader::~WalIndexHeader() { ::munmap(const_cast<void*>(map_), length_); }

std::optional<WalIndexHeaderBytes> WalIndexHeader::read() const {
    // volatile forces a fresh load of each byte on every call.
    const auto* bytes = static_cast<const volatile std::byte*>(map_);
    WalIndexHeaderBytes first;
    WalIndexHeaderBytes second;
    for (std::size_t i = 0; i < kWalIndexHeaderBytes; ++i) first[i] = bytes[i];
    // The writer's order reversed: a copy read before the other cannot be newer.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (std::size_t i = 0; i < kWalIndexHeaderBytes; ++i) second[i] = bytes[kWalIndexHeaderBytes + i];
    if (first != second) return std::nullopt;
    return first;
}

}  // namespace larkspin::db
