#include "core/db/coalescing_vfs.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace larkspin::db {
namespace {

constexpr char kVfsName[] = "larkspin-coalescing";
// About 30 frames of 4 KiB pages, written out in one call of the lower layer.
constexpr sqlite3_int64 kBufferBytes = 126 * 1024;
static_assert(kBufferBytes <= kLargestLowerWrite);
constexpr int kFrameHeaderBytes = 24;

sqlite3_vfs* g_below = nullptr;

struct GatheredLog;
thread_local bool t_gathering = false;
thread_local GatheredLog* t_holding = nullptr;  // the log this thread's commit holds frames in

// A write-ahead log opened through this layer: SQLite's file handle, with the
// lower layer's handle placed right after it. Plain data: SQLite hands over
// raw memory of the size the layer asks for.
struct GatheredLog {
    sqlite3_file base;
    unsigned char* buffer;        // held bytes, written from `buffer_at` on
    sqlite3_int64 buffer_at;
    sqlite3_int64 held;
    sqlite3_int64 commit_page_at;  // where the page of a held commit frame goes; -1 for none
};
// The lower layer's handle follows at the struct's own alignment.
static_assert(alignof(GatheredLog) >= alignof(sqlite3_int64));

sqlite3_file* below(sqlite3_file* file) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<GatheredLog*>(file) + 1); }
GatheredLog* log_of(sqlite3_file* file) { return reinterpret_cast<GatheredLog*>(file); }

int write_out(GatheredLog* log) {
    if (log->held == 0) return SQLITE_OK;
    sqlite3_file* real = below(&log->base);
    const int rc = real->pMethods->xWrite(real, log->buffer, static_cast<int>(log->held), log->buffer_at);
    log->held = 0;
    log->commit_page_at = -1;
    if (t_holding == log) t_holding = nullptr;
    return rc;
}

// Before any other call on the file: what is held goes out first, so reads,
// size checks, syncs, truncation and locks all see the file as SQLite wrote it.
int settle(sqlite3_file* file) { return write_out(log_of(file)); }

bool is_commit_frame_header(const void* data, int amount) {
    if (amount != kFrameHeaderBytes) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;  // the database size a commit frame records
}

int write_through(GatheredLog* log, const void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = below(&log->base);
    return real->pMethods->xWrite(real, data, amount, offset);
}

bool hold(GatheredLog* log, const void* data, int amount, sqlite3_int64 offset) {
    if (log->buffer == nullptr) {
        log->buffer = static_cast<unsigned char*>(sqlite3_malloc64(kBufferBytes));
        if (log->buffer == nullptr) return false;
    }
    if (log->held == 0) log->buffer_at = offset;
    t_holding = log;
    std::memcpy(log->buffer + log->held, data, static_cast<std::size_t>(amount));
    log->held += amount;
    return true;
}

// A commit's frames are held until its last page arrives and then written at
// once, before SQLite goes on to publish the commit in the shared index.
int gathered_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    GatheredLog* log = log_of(file);
    // Taken before anything is written out, since writing out forgets it.
    const bool commit_page = offset == log->commit_page_at;
    if (log->held > 0 && (offset != log->buffer_at + log->held || !t_gathering)) {
        if (const int rc = write_out(log); rc != SQLITE_OK) return rc;
    }
    if (!t_gathering) return write_through(log, data, amount, offset);
    if (log->held + amount > kBufferBytes) {
        if (const int rc = write_out(log); rc != SQLITE_OK) return rc;
        if (amount > kBufferBytes) return write_through(log, data, amount, offset);
    }
    const bool commit_header = is_commit_frame_header(data, amount);
    if (commit_header && log->held == 0) {
        // Nothing before it to join (a single-frame commit, or a header SQLite
        // rewrites in place): the header goes out now, its page when it comes.
        const int rc = write_through(log, data, amount, offset);
        log->commit_page_at = offset + amount;
        return rc;
    }
    if (!hold(log, data, amount, offset)) {
        if (const int rc = write_out(log); rc != SQLITE_OK) return rc;
        return write_through(log, data, amount, offset);
    }
    if (commit_header) log->commit_page_at = offset + amount;
    if (commit_page) return write_out(log);
    return SQLITE_OK;
}

int gathered_close(sqlite3_file* file) {
    GatheredLog* log = log_of(file);
    const int written = settle(file);
    sqlite3_free(log->buffer);
    log->buffer = nullptr;
    sqlite3_file* real = below(file);
    const int closed = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    return written != SQLITE_OK ? written : closed;
}

// The lower layer's method, called once what is held has gone out.
template <auto Method, class... Args>
int settled(sqlite3_file* file, Args... args) {
    if (const int rc = settle(file); rc != SQLITE_OK) return rc;
    sqlite3_file* real = below(file);
    return (real->pMethods->*Method)(real, args...);
}

// The lower layer's method as it is: calls that neither read nor change the file.
template <auto Method, class... Args>
int passed(sqlite3_file* file, Args... args) {
    sqlite3_file* real = below(file);
    return (real->pMethods->*Method)(real, args...);
}

// A statement journal that outgrew the memory it may take goes on in a
// temporary file, and SQLite first copies what it held into it in one write of
// that whole bound. The layer below takes at most kLargestLowerWrite bytes at
// once, so the write goes down in pieces it can take; in one piece the
// statement failed as a full disk.
constexpr int kJournalPieceBytes = 64 * 1024;
static_assert(kJournalPieceBytes <= kLargestLowerWrite);

int split_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = below(file);
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (amount > 0) {
        const int piece = amount < kJournalPieceBytes ? amount : kJournalPieceBytes;
        if (const int rc = real->pMethods->xWrite(real, bytes, piece, offset); rc != SQLITE_OK) return rc;
        bytes += piece;
        offset += piece;
        amount -= piece;
    }
    return SQLITE_OK;
}

int passed_close(sqlite3_file* file) {
    sqlite3_file* real = below(file);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

// SQLite keeps the shared index through the database file's handle, never
// through the log's, so these only complete the table.
void passed_shm_barrier(sqlite3_file* file) {
    sqlite3_file* real = below(file);
    real->pMethods->xShmBarrier(real);
}

int gathered_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    *out = nullptr;
    return settled<&sqlite3_io_methods::xFetch>(file, offset, amount, out);
}

// The lower layer's methods as they are: a file that changes nothing of them.
sqlite3_io_methods make_passed_methods(int version) {
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = passed_close;
    m.xRead = passed<&sqlite3_io_methods::xRead, void*, int, sqlite3_int64>;
    m.xWrite = passed<&sqlite3_io_methods::xWrite, const void*, int, sqlite3_int64>;
    m.xTruncate = passed<&sqlite3_io_methods::xTruncate, sqlite3_int64>;
    m.xSync = passed<&sqlite3_io_methods::xSync, int>;
    m.xFileSize = passed<&sqlite3_io_methods::xFileSize, sqlite3_int64*>;
    m.xLock = passed<&sqlite3_io_methods::xLock, int>;
    m.xUnlock = passed<&sqlite3_io_methods::xUnlock, int>;
    m.xCheckReservedLock = passed<&sqlite3_io_methods::xCheckReservedLock, int*>;
    m.xFileControl = passed<&sqlite3_io_methods::xFileControl, int, void*>;
    m.xSectorSize = passed<&sqlite3_io_methods::xSectorSize>;
    m.xDeviceCharacteristics = passed<&sqlite3_io_methods::xDeviceCharacteristics>;
    if (version >= 2) {
        m.xShmMap = passed<&sqlite3_io_methods::xShmMap, int, int, int, void volatile**>;
        m.xShmLock = passed<&sqlite3_io_methods::xShmLock, int, int, int>;
        m.xShmBarrier = passed_shm_barrier;
        m.xShmUnmap = passed<&sqlite3_io_methods::xShmUnmap, int>;
    }
    if (version >= 3) {
        m.xFetch = passed<&sqlite3_io_methods::xFetch, sqlite3_int64, int, void**>;
        m.xUnfetch = passed<&sqlite3_io_methods::xUnfetch, sqlite3_int64, void*>;
    }
    return m;
}

// A log's calls that read or change the file write out what is held first.
sqlite3_io_methods make_gathered_methods(int version) {
    sqlite3_io_methods m = make_passed_methods(version);
    m.xClose = gathered_close;
    m.xRead = settled<&sqlite3_io_methods::xRead, void*, int, sqlite3_int64>;
    m.xWrite = gathered_write;
    m.xTruncate = settled<&sqlite3_io_methods::xTruncate, sqlite3_int64>;
    m.xSync = settled<&sqlite3_io_methods::xSync, int>;
    m.xFileSize = settled<&sqlite3_io_methods::xFileSize, sqlite3_int64*>;
    m.xLock = settled<&sqlite3_io_methods::xLock, int>;
    m.xUnlock = settled<&sqlite3_io_methods::xUnlock, int>;
    m.xCheckReservedLock = settled<&sqlite3_io_methods::xCheckReservedLock, int*>;
    m.xFileControl = settled<&sqlite3_io_methods::xFileControl, int, void*>;
    if (version >= 3) m.xFetch = gathered_fetch;
    return m;
}

sqlite3_io_methods make_split_methods(int version) {
    sqlite3_io_methods m = make_passed_methods(version);
    m.xWrite = split_write;
    return m;
}

// One table per version of the lower layer's methods, so a call SQLite may
// make exists below exactly when it exists here.
template <sqlite3_io_methods (*Make)(int)>
const sqlite3_io_methods* methods_for(int version) {
    static const sqlite3_io_methods v1 = Make(1);
    static const sqlite3_io_methods v2 = Make(2);
    static const sqlite3_io_methods v3 = Make(3);
    if (version <= 1) return &v1;
    if (version == 2) return &v2;
    return &v3;
}

// Every file but a log or a statement journal is the lower layer's own, opened
// in place: the memory SQLite gives is large enough for either, and those
// files pay nothing.
int open_file(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    const bool wal = (flags & SQLITE_OPEN_WAL) != 0;
    if (!wal && (flags & SQLITE_OPEN_SUBJOURNAL) == 0) return g_below->xOpen(g_below, name, file, flags, out_flags);
    GatheredLog* log = log_of(file);
    std::memset(log, 0, sizeof(GatheredLog));
    log->commit_page_at = -1;
    sqlite3_file* real = below(file);
    const int rc = g_below->xOpen(g_below, name, real, flags, out_flags);
    if (rc != SQLITE_OK || real->pMethods == nullptr) {
        // SQLite calls no method of a file whose open failed, but the lower
        // layer may still need its close.
        if (real->pMethods != nullptr) real->pMethods->xClose(real);
        log->base.pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    const int version = real->pMethods->iVersion;
    log->base.pMethods = wal ? methods_for<make_gathered_methods>(version) : methods_for<make_split_methods>(version);
    return SQLITE_OK;
}

int delete_file(sqlite3_vfs*, const char* name, int sync_dir) { return g_below->xDelete(g_below, name, sync_dir); }
int access_file(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_below->xAccess(g_below, name, flags, out);
}
int full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_below->xFullPathname(g_below, name, size, out);
}
void* dl_open(sqlite3_vfs*, const char* name) { return g_below->xDlOpen(g_below, name); }
void dl_error(sqlite3_vfs*, int size, char* out) { g_below->xDlError(g_below, size, out); }
void (*dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_below->xDlSym(g_below, handle, symbol); }
void dl_close(sqlite3_vfs*, void* handle) { g_below->xDlClose(g_below, handle); }
int randomness(sqlite3_vfs*, int size, char* out) { return g_below->xRandomness(g_below, size, out); }
int sleep_for(sqlite3_vfs*, int micros) { return g_below->xSleep(g_below, micros); }
int current_time(sqlite3_vfs*, double* out) { return g_below->xCurrentTime(g_below, out); }
int last_error(sqlite3_vfs*, int size, char* out) {
    return g_below->xGetLastError ? g_below->xGetLastError(g_below, size, out) : 0;
}
int current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
    if (g_below->iVersion >= 2 && g_below->xCurrentTimeInt64) return g_below->xCurrentTimeInt64(g_below, out);
    double days = 0;
    const int rc = g_below->xCurrentTime(g_below, &days);
    *out = static_cast<sqlite3_int64>(days * 86'400'000.0);
    return rc;
}

sqlite3_vfs* make_vfs() {
    g_below = sqlite3_vfs_find(nullptr);
    if (g_below == nullptr) return nullptr;
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    const int own = static_cast<int>(sizeof(GatheredLog)) + g_below->szOsFile;
    vfs.szOsFile = own > g_below->szOsFile ? own : g_below->szOsFile;
    vfs.mxPathname = g_below->mxPathname;
    vfs.zName = kVfsName;
    vfs.xOpen = open_file;
    vfs.xDelete = delete_file;
    vfs.xAccess = access_file;
    vfs.xFullPathname = full_pathname;
    vfs.xDlOpen = dl_open;
    vfs.xDlError = dl_error;
    vfs.xDlSym = dl_sym;
    vfs.xDlClose = dl_close;
    vfs.xRandomness = randomness;
    vfs.xSleep = sleep_for;
    vfs.xCurrentTime = current_time;
    vfs.xGetLastError = last_error;
    vfs.xCurrentTimeInt64 = current_time_int64;
    if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) return nullptr;
    return &vfs;
}

}  // namespace

GatheredCommit::GatheredCommit() { t_gathering = true; }

GatheredCommit::~GatheredCommit() {
    t_gathering = false;
    if (t_holding != nullptr) (void)write_out(t_holding);
}

const char* coalescing_vfs_name() {
    // Without a default layer to stand on (never the case on Linux), the
    // connections open on SQLite's default as before.
    static sqlite3_vfs* const vfs = make_vfs();
    return vfs != nullptr ? kVfsName : nullptr;
}

}  // namespace larkspin::db
