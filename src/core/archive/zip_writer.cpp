/*
 * Builds a zip archive with libzip, sending the output through a callback source into a file
 * descriptor the caller opened. Starting a writer ties the descriptor to a libzip archive. Adding
 * an entry only registers a source for its data and sets its options; finishing closes the
 * archive, which makes libzip read those sources, compress them and call back into the sink. A
 * heap-held state keeps the sink and the entry bytes at fixed addresses in between, and a null
 * archive handle in it marks a finished writer.
 */
#include "core/archive/zip_writer.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <utility>

namespace larkspin::archive {

namespace {

constexpr zip_uint32_t kDeflateLevel = 6;
// Regular file, rw-r--r--, in the high half as Unix zip tools store it.
constexpr zip_uint32_t kUnixFileAttributes = 0100644U << 16;

// The archive's own output: libzip writes (and seeks back over local headers)
// through these commands into the caller's file descriptor. Reading commands
// answer an empty, new archive, since this writer only ever creates one.
struct FdSink {
    int fd = -1;
    zip_error_t error{};
};

// Reads `errno`, so it must run straight after the failed system call. The -1 tells libzip that
// the command failed; it then fetches the stored error with ZIP_SOURCE_ERROR.
zip_int64_t sink_fail(FdSink& sink, int zip_code) {
    zip_error_set(&sink.error, zip_code, errno);
    return -1;
}

// One write may take only part of the data: with 10 bytes to go and 4 taken, the loop continues at
// byte 4 with 6 left. Success therefore reports the full `len`.
zip_int64_t sink_write(FdSink& sink, const void* data, zip_uint64_t len) {
    const auto* bytes = static_cast<const char*>(data);
    zip_uint64_t left = len;
    while (left > 0) {
        const ssize_t n = ::write(sink.fd, bytes, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return sink_fail(sink, ZIP_ER_WRITE);
        }
        bytes += n;
        left -= static_cast<zip_uint64_t>(n);
    }
    return static_cast<zip_int64_t>(len);
}

zip_int64_t sink_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto& sink = *static_cast<FdSink*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            // The list is variadic and ends at the -1.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                  ZIP_SOURCE_REMOVE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                  ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_WRITE, -1);
        case ZIP_SOURCE_STAT: {
            // The macro yields null, with the error already set in the sink, when libzip's buffer
            // is too small for the structure.
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &sink.error);
            if (st == nullptr) return -1;
            zip_stat_init(st);
            st->size = 0;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&sink.error, data, len);
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_COMMIT_WRITE:  // the caller flushes and closes the file
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            // Truncating does not move the file offset, so without the seek the next write would
            // start at the old position and leave a gap of zeros before it.
            if (::ftruncate(sink.fd, 0) != 0 || ::lseek(sink.fd, 0, SEEK_SET) < 0) return sink_fail(sink, ZIP_ER_WRITE);
            return 0;
        case ZIP_SOURCE_WRITE:
            return sink_write(sink, data, len);
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &sink.error);
            if (args == nullptr) return -1;
            if (::lseek(sink.fd, args->offset, args->whence) < 0) return sink_fail(sink, ZIP_ER_SEEK);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            // The descriptor's own offset is the only record of the write position, so the
            // descriptor must be seekable and nothing else may move it while the archive is being
            // written.
            const off_t at = ::lseek(sink.fd, 0, SEEK_CUR);
            if (at < 0) return sink_fail(sink, ZIP_ER_TELL);
            return at;
        }
        default:
            zip_error_set(&sink.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// The instant whose local wall-clock fields are `t`'s UTC fields: libzip turns
// times into DOS fields in local time, and the archive stores UTC.
std::time_t utc_fields_as_local(std::time_t t) {
    // With local time at UTC+2 and `t` at 12:00 UTC, the fields say 12:00, mktime reads them as
    // local and returns the instant 10:00 UTC, and libzip turns that back into 12:00.
    std::tm utc{};
    gmtime_r(&t, &utc);
    // gmtime_r sets this to 0, which would claim standard time and shift summer dates by an hour
    // where daylight saving applies; -1 lets mktime work it out.
    utc.tm_isdst = -1;
    return mktime(&utc);
}

std::string archive_error_text(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

}  // namespace

struct ZipWriter::State {
    // libzip holds a pointer to this member for as long as the archive is open, so a State must
    // not be moved or copied; moving a ZipWriter moves only the pointer to it.
    FdSink sink;
    zip_t* archive = nullptr;
    std::time_t modified = 0;
    // Entry bytes live here until finish() has compressed them.
    std::list<std::string> held;

    // Discarding comes first because it can still call into the sink, whose error must be alive
    // then. `held` is destroyed after this body, so the buffers outlast the sources that point to
    // them.
    ~State() {
        if (archive != nullptr) zip_discard(archive);
        zip_error_fini(&sink.error);
    }

    tl::expected<void, ZipWriteError> add(std::string_view name, zip_source_t* source) {
        // A string_view need not end in a NUL, which the C call requires.
        const std::string entry_name(name);
        const zip_int64_t index = zip_file_add(archive, entry_name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A refused source still belongs to this code. Once zip_file_add succeeds the archive
            // owns it, so the failures further down must not free it.
            zip_source_free(source);
            return tl::unexpected(ZipWriteError{entry_name + ": " + archive_error_text(archive)});
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kUnixFileAttributes) != 0 ||
            zip_file_set_mtime(archive, at, modified, 0) != 0)
            return tl::unexpected(ZipWriteError{entry_name + ": " + archive_error_text(archive)});
        return {};
    }
};

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is a complete type, as unique_ptr needs in order to delete it. A
// moved-from writer has a null `state_`, which the public methods test for before use.
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

tl::expected<ZipWriter, ZipWriteError> ZipWriter::start(int fd, std::time_t modified) {
    auto state = std::make_unique<State>();
    // Needed before any return, since State's destructor finalises this error even when no archive
    // was opened.
    zip_error_init(&state->sink.error);
    state->sink.fd = fd;
    state->modified = utc_fields_as_local(modified);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* sink = zip_source_function_create(sink_callback, &state->sink, &error);
    if (sink == nullptr) {
        // The text belongs to `error`, so it is copied before the error is finalised.
        ZipWriteError failed{zip_error_strerror(&error)};
        zip_error_fini(&error);
        return tl::unexpected(std::move(failed));
    }
    state->archive = zip_open_from_source(sink, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (state->archive == nullptr) {
        ZipWriteError failed{zip_error_strerror(&error)};
        zip_error_fini(&error);
        // A failed open leaves the source with the caller; a successful one hands it to the
        // archive.
        zip_source_free(sink);
        return tl::unexpected(std::move(failed));
    }
    zip_error_fini(&error);
    return ZipWriter(std::move(state));
}

tl::expected<void, ZipWriteError> ZipWriter::add_bytes(std::string_view name, std::string bytes) {
    if (!state_ || state_->archive == nullptr) return tl::unexpected(ZipWriteError{"the archive is already finished"});
    if (bytes.size() > kMaxEntryBytes)
        return tl::unexpected(ZipWriteError{std::string(name) + ": larger than 4 GiB - 1 bytes"});
    // A list never relocates its elements, so `data()` stays valid as more entries are added, even
    // for short strings stored inside the string object. The final 0 below tells libzip not to
    // free the buffer.
    const std::string& kept = state_->held.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(state_->archive, kept.data(), kept.size(), 0);
    if (source == nullptr) return tl::unexpected(ZipWriteError{archive_error_text(state_->archive)});
    return state_->add(name, source);
}

tl::expected<void, ZipWriteError> ZipWriter::add_file(std::string_view name, const std::filesystem::path& file) {
    if (!state_ || state_->archive == nullptr) return tl::unexpected(ZipWriteError{"the archive is already finished"});
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return tl::unexpected(ZipWriteError{file.string() + ": " + std::strerror(errno)});
    if (static_cast<std::uint64_t>(st.st_size) > kMaxEntryBytes)
        return tl::unexpected(ZipWriteError{std::string(name) + ": larger than 4 GiB - 1 bytes"});
    // Start 0 and length -1 select the whole file.
    zip_source_t* source = zip_source_file(state_->archive, file.c_str(), 0, -1);
    if (source == nullptr) return tl::unexpected(ZipWriteError{file.string() + ": " + archive_error_text(state_->archive)});
    return state_->add(name, source);
}

tl::expected<void, ZipWriteError> ZipWriter::finish() {
    if (!state_ || state_->archive == nullptr) return tl::unexpected(ZipWriteError{"the archive is already finished"});
    // Clearing the handle first makes later calls fail and keeps the destructor from discarding
    // the same archive twice.
    zip_t* archive = std::exchange(state_->archive, nullptr);
    if (zip_close(archive) != 0) {
        ZipWriteError failed{archive_error_text(archive)};
        // zip_close frees the archive only on success. After a failure it is still open, so its
        // error text is taken first and then it is discarded.
        zip_discard(archive);
        return tl::unexpected(std::move(failed));
    }
    // Only now has libzip finished reading these buffers.
    state_->held.clear();
    return {};
}

}  // namespace larkspin::archive
