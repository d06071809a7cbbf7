#include "core/archive/zip_reader.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <utility>
#include <vector>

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

// zip_error_t holds its text until it is finalised.
ZipReadError zip_error_text(zip_error_t* error) {
    ZipReadError out{zip_error_strerror(error)};
    zip_error_fini(error);
    return out;
}

ZipReadError zip_open_error(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    return zip_error_text(&error);
}

ZipReadError archive_error(zip_t* archive) { return ZipReadError{zip_error_strerror(zip_get_error(archive))}; }

constexpr std::uint8_t kUnixHost = ZIP_OPSYS_UNIX;

bool entry_is_link(zip_t* archive, std::uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    // Unix archivers keep the file's mode in the upper half of the attributes.
    return opsys == kUnixHost && S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

}  // namespace

struct ZipReader::Archive {
    ZipArchivePtr zip;
};

struct ZipEntryStream::Handle {
    ZipFilePtr file;
};

std::optional<std::string> enclosed_name(const ZipEntryInfo& entry) {
    if (entry.is_link) return std::nullopt;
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

tl::expected<std::size_t, ZipReadError> ZipEntryStream::read(std::span<std::uint8_t> out) {
    const zip_int64_t n = zip_fread(handle_->file.get(), out.data(), out.size());
    if (n < 0) return tl::unexpected(ZipReadError{zip_error_strerror(zip_file_get_error(handle_->file.get()))});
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
    return ZipReader(std::make_unique<Archive>(Archive{ZipArchivePtr(opened)}));
}

tl::expected<ZipReader, ZipReadError> ZipReader::open_file(const std::filesystem::path& path) {
    int code = 0;
    zip_t* opened = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!opened) return tl::unexpected(zip_open_error(code));
    return ZipReader(std::make_unique<Archive>(Archive{ZipArchivePtr(opened)}));
}

std::uint64_t ZipReader::entry_count() const noexcept {
    const zip_int64_t n = zip_get_num_entries(archive_->zip.get(), 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

tl::expected<ZipEntryInfo, ZipReadError> ZipReader::entry(std::uint64_t index) const {
    zip_t* zip = archive_->zip.get();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0) return tl::unexpected(archive_error(zip));
    ZipEntryInfo info;
    info.index = index;
    info.name = (stat.valid & ZIP_STAT_NAME) && stat.name ? stat.name : "";
    info.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    info.is_folder = info.name.ends_with('/') || info.name.ends_with('\\');
    info.is_link = entry_is_link(zip, index);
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

tl::expected<ZipEntryStream, ZipReadError> ZipReader::open(std::uint64_t index) const {
    zip_t* zip = archive_->zip.get();
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (!file) return tl::unexpected(archive_error(zip));
    return ZipEntryStream(std::make_unique<ZipEntryStream::Handle>(ZipEntryStream::Handle{ZipFilePtr(file)}));
}

}  // namespace larkspin::archive
