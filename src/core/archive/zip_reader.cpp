#include "core/archive/zip_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/regular_file.hpp"

namespace larkspin::archive {

namespace {

// An archive's owner: zip_discard on the way out (nothing was opened for writing).
struct ZipArchiveCloser {
    void operator()(zip_t* archive) const noexcept {
        if (archive) zip_discard(archive);
    }
};
using ZipArchivePtr = std::unique_ptr<zip_t, ZipArchiveCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const noexcept {
        if (file) zip_fclose(file);
    }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// libzip reports an entry whose size or offset field holds 0xFFFFFFFF, the mark
// that the value lies in the entry's ZIP64 extra field, without that field with
// its code for a missing file, whose text ("No such file") would send the user
// looking for a file that is there.
constexpr std::string_view kMissingZip64Text =
    "an entry marks a size or offset as kept in a ZIP64 record (0xFFFFFFFF) and has no such record";

// The text of a failure to read the archive or to open one of its entries.
std::string read_failure_text(zip_error_t* error) {
    if (zip_error_code_zip(error) == ZIP_ER_NOENT) return std::string(kMissingZip64Text);
    return zip_error_strerror(error);
}

// zip_error_t holds its text until it is finalised.
ZipReadError zip_error_text(zip_error_t* error) {
    ZipReadError out{read_failure_text(error)};
    zip_error_fini(error);
    return out;
}

ZipReadError archive_error(zip_t* archive) { return ZipReadError{read_failure_text(zip_get_error(archive))}; }

constexpr std::uint8_t kUnixHost = ZIP_OPSYS_UNIX;

bool entry_is_link(zip_t* archive, std::uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    // Unix archivers keep the file's mode in the upper half of the attributes.
    return opsys == kUnixHost && S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

// Bytes of the archive at an offset, fewer at its end; none when unreadable.
using ZipBytesAt = std::function<std::optional<std::vector<std::uint8_t>>(std::uint64_t offset, std::size_t length)>;

std::uint32_t zip_le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t zip_le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// For each central-directory entry in order, whether its stored name holds a
// NUL byte. libzip turns such a byte into a space, which would hide it from
// the enclosed-name rule, so the names are looked at here in their raw form.
// Empty when the directory cannot be found plainly (the caller then relies on
// libzip's names alone).
std::vector<bool> names_with_nul(std::uint64_t archive_size, const ZipBytesAt& bytes_at) {
    constexpr std::size_t kEocdSize = 22;
    constexpr std::size_t kMaxTail = kEocdSize + 0xFFFF;
    const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(archive_size, kMaxTail));
    const auto tail = bytes_at(archive_size - tail_size, tail_size);
    if (!tail || tail->size() < kEocdSize) return {};
    std::size_t at = tail->size() - kEocdSize + 1;
    bool found = false;
    while (at-- > 0) {
        if (zip_le32(tail->data() + at) == 0x06054b50) {
            found = true;
            break;
        }
    }
    if (!found) return {};
    const std::uint8_t* eocd = tail->data() + at;
    const std::uint16_t entries = zip_le16(eocd + 10);
    const std::uint32_t cd_size = zip_le32(eocd + 12);
    const std::uint32_t cd_offset = zip_le32(eocd + 16);
    if (entries == 0xFFFF || cd_offset == 0xFFFFFFFF) return {};  // a zip64 directory
    const auto cd = bytes_at(cd_offset, cd_size);
    if (!cd || cd->size() != cd_size) return {};
    std::vector<bool> out;
    std::size_t p = 0;
    for (std::uint16_t i = 0; i < entries; ++i) {
        if (p + 46 > cd->size() || zip_le32(cd->data() + p) != 0x02014b50) return {};
        const std::size_t name_length = zip_le16(cd->data() + p + 28);
        const std::size_t extra_length = zip_le16(cd->data() + p + 30);
        const std::size_t comment_length = zip_le16(cd->data() + p + 32);
        if (p + 46 + name_length > cd->size()) return {};
        const auto* name = cd->data() + p + 46;
        out.push_back(std::find(name, name + name_length, 0) != name + name_length);
        p += 46 + name_length + extra_length + comment_length;
    }
    return out;
}

}  // namespace

struct ZipReader::Archive {
    ZipArchivePtr zip;
    std::vector<bool> nul_names;  // by index; see names_with_nul
};

struct ZipEntryStream::Handle {
    ZipFilePtr file;
    std::uint64_t limit = 0;
    std::uint64_t produced = 0;
};

std::optional<std::string> enclosed_name(const ZipEntryInfo& entry) {
    if (entry.is_link || entry.name_has_nul) return std::nullopt;
    const std::string_view name = entry.name;
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (name.starts_with('/') || name.starts_with('\\')) return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;  // would climb above the root
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::string out;
    for (const std::string_view part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

ZipEntryStream::ZipEntryStream(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ZipEntryStream::ZipEntryStream(ZipEntryStream&&) noexcept = default;
ZipEntryStream& ZipEntryStream::operator=(ZipEntryStream&&) noexcept = default;
ZipEntryStream::~ZipEntryStream() = default;

std::string past_limit_text(std::uint64_t limit) { return "inflates past " + std::to_string(limit) + " bytes"; }

tl::expected<std::size_t, ZipReadError> ZipEntryStream::read(std::span<std::uint8_t> out) {
    Handle& h = *handle_;
    if (out.empty()) return 0;
    // One byte more than the limit allows is asked for, so an entry that ends
    // exactly at the limit reads whole and one that goes on is seen at once.
    const std::uint64_t left = h.limit - std::min(h.produced, h.limit);
    const std::uint64_t room = left == UINT64_MAX ? left : left + 1;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), room));
    const zip_int64_t n = zip_fread(h.file.get(), out.data(), want);
    if (n < 0) return tl::unexpected(ZipReadError{zip_error_strerror(zip_file_get_error(h.file.get()))});
    h.produced += static_cast<std::uint64_t>(n);
    if (h.produced > h.limit) return tl::unexpected(ZipReadError{past_limit_text(h.limit), ZipReadFailure::PastLimit});
    return static_cast<std::size_t>(n);
}

ZipReader::ZipReader(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

tl::expected<ZipReader, ZipReadError> ZipReader::open_memory(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) return tl::unexpected(zip_error_text(&error));
    zip_t* opened = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!opened) {
        zip_source_free(source);
        return tl::unexpected(zip_error_text(&error));
    }
    zip_error_fini(&error);
    auto nul_names = names_with_nul(bytes.size(), [&](std::uint64_t offset, std::size_t length) {
        if (offset > bytes.size()) return std::optional<std::vector<std::uint8_t>>{};
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes.size() - offset));
        return std::optional<std::vector<std::uint8_t>>(std::in_place, bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                                        bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
    });
    return ZipReader(std::make_unique<Archive>(Archive{ZipArchivePtr(opened), std::move(nul_names)}));
}

tl::expected<ZipReader, ZipReadError> ZipReader::open_file(const std::filesystem::path& path) {
    // The archive is a file the user chose: a FIFO or a device must not hold the
    // reading thread.
    auto file = base::open_regular_file(path);
    if (!file) return tl::unexpected(ZipReadError{file.error().message()});
    // libzip owns the descriptor it opened successfully; ours stays for the
    // name check below.
    const int zip_fd = ::fcntl(file->get(), F_DUPFD_CLOEXEC, 0);
    if (zip_fd < 0) return tl::unexpected(ZipReadError{std::strerror(errno)});
    std::FILE* stream = ::fdopen(zip_fd, "rb");
    if (!stream) {
        const int failed = errno;
        ::close(zip_fd);
        return tl::unexpected(ZipReadError{std::strerror(failed)});
    }
    // Opened from a source rather than by zip_fdopen, whose bare error code
    // loses the system error of a failed read and takes whatever errno holds
    // by then.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
    if (!source) {
        std::fclose(stream);
        return tl::unexpected(zip_error_text(&error));
    }
    zip_t* opened = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!opened) {
        zip_source_free(source);  // closes the stream
        return tl::unexpected(zip_error_text(&error));
    }
    zip_error_fini(&error);
    std::vector<bool> nul_names;
    struct stat info {};
    if (::fstat(file->get(), &info) == 0) {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        const auto bytes_at = [fd = file->get(), size](std::uint64_t offset, std::size_t length) {
            // The directory's size is the archive's own claim: no more is held than the file has.
            const std::uint64_t held = offset < size ? size - offset : 0;
            std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min<std::uint64_t>(length, held)));
            const ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
            if (n < 0) return std::optional<std::vector<std::uint8_t>>{};
            out.resize(static_cast<std::size_t>(n));
            return std::optional<std::vector<std::uint8_t>>(std::move(out));
        };
        nul_names = names_with_nul(size, bytes_at);
    }
    return ZipReader(std::make_unique<Archive>(Archive{ZipArchivePtr(opened), std::move(nul_names)}));
}

std::uint64_t ZipReader::entry_count() const noexcept {
    const zip_int64_t n = zip_get_num_entries(archive_->zip.get(), 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

tl::expected<ZipEntryInfo, ZipReadError> ZipReader::entry(std::uint64_t index) const {
    zip_t* zip = archive_->zip.get();
    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip's guess is the rule for names: UTF-8 when valid, else code page 437.
    if (zip_stat_index(zip, index, ZIP_FL_ENC_GUESS, &stat) != 0) return tl::unexpected(archive_error(zip));
    ZipEntryInfo info;
    info.index = index;
    info.name = (stat.valid & ZIP_STAT_NAME) && stat.name ? stat.name : "";
    info.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    info.is_folder = info.name.ends_with('/') || info.name.ends_with('\\');
    info.is_link = entry_is_link(zip, index);
    info.name_has_nul = index < archive_->nul_names.size() && archive_->nul_names[index];
    return info;
}

std::optional<ZipEntryInfo> ZipReader::find(std::string_view name) const {
    const std::string wanted(name);
    const zip_int64_t index = zip_name_locate(archive_->zip.get(), wanted.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return std::nullopt;
    auto info = entry(static_cast<std::uint64_t>(index));
    if (!info) return std::nullopt;
    return std::move(*info);
}

tl::expected<ZipEntryStream, ZipReadError> ZipReader::open(std::uint64_t index, std::uint64_t limit) const {
    zip_t* zip = archive_->zip.get();
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (!file) return tl::unexpected(archive_error(zip));
    return ZipEntryStream(std::make_unique<ZipEntryStream::Handle>(ZipEntryStream::Handle{ZipFilePtr(file), limit, 0}));
}

}  // namespace larkspin::archive
