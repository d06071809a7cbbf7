#pragma once
// The header of a database's write-ahead-log index (its "-shm" file), read
// without a lock the way SQLite's readers take it: two 48-byte copies, which a
// committing writer rewrites second copy first. Every commit changes it (its
// change counter among other fields), so a header equal to one seen earlier
// means no commit was published in between. Reading it costs no system call,
// where asking SQLite for its data version takes and drops a lock on the file.
#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

namespace larkspin::db {

inline constexpr std::size_t kWalIndexHeaderBytes = 48;
using WalIndexHeaderBytes = std::array<std::byte, kWalIndexHeaderBytes>;

// A read-only mapping of the index's first page. The caller keeps a connection
// of its own open on the database while it holds one, with a read transaction
// done first: SQLite re-initialises (truncates) the index only when no
// connection has it open.
class WalIndexHeader {
public:
    // None when `database`'s index file is missing or shorter than its header.
    static std::unique_ptr<WalIndexHeader> open(const std::filesystem::path& database);

    ~WalIndexHeader();
    WalIndexHeader(const WalIndexHeader&) = delete;
    WalIndexHeader& operator=(const WalIndexHeader&) = delete;

    // The header now; none while a writer is rewriting it (the copies differ).
    // Safe from any thread.
    std::optional<WalIndexHeaderBytes> read() const;

private:
    WalIndexHeader(const void* map, std::size_t length) : map_(map), length_(length) {}
    const void* map_;
    std::size_t length_;
};

}  // namespace larkspin::db
