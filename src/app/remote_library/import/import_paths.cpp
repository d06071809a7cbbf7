#include "app/remote_library/import/import_paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "app/drop_import/safe_copy.hpp"
#include "core/hash/blake3.hpp"

namespace larkspin::remote_library::import {

namespace {

constexpr int kMaxNameAttempts = 1000;

std::string candidate_name(std::string_view stem, std::string_view extension, int attempt) {
    std::string name = attempt == 1 ? std::string(stem) : fmt::format("{} ({})", stem, attempt);
    if (!extension.empty()) fmt::format_to(std::back_inserter(name), ".{}", extension);
    return name;
}

}  // namespace

tl::expected<std::filesystem::path, AppError> unique_file(const std::filesystem::path& folder, std::string_view stem,
                                                          std::string_view extension) {
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        auto path = folder / candidate_name(stem, extension, attempt);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return tl::unexpected(AppError(IoError::from_errno(errno, path.string())));
    }
    return tl::unexpected(AppError::other(fmt::format("import: no free name for {} in {}", stem, folder.string())));
}

std::filesystem::path partial_path(const std::filesystem::path& folder, std::string_view track_id) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto stamp = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    const std::string nonce = blake3::hex(blake3::hash(stamp)).substr(0, 16);
    return folder / fmt::format("{}.{}{}", blake3::hex(blake3::hash(track_id)), nonce, drop_import::kPartSuffix);
}

}  // namespace larkspin::remote_library::import
