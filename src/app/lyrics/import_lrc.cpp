#include "app/lyrics/import_lrc.hpp"

#include <unistd.h>

#include <cerrno>

#include "app/lyrics/cache.hpp"
#include "app/lyrics/track_context.hpp"
#include "core/base/regular_file.hpp"
#include "core/lyrics/detect_format.hpp"
#include "core/text/text_encoding.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::lyrics_import {

namespace {

tl::expected<std::string, IoError> read_lyrics_file_bytes(const std::string& path) {
    auto fd = base::open_regular_file(path);
    if (!fd) return tl::unexpected(IoError::from(fd.error()));
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd->get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(IoError::from_errno(errno));
        }
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

tl::expected<LyricsResult, AppError> import_lrc_file(db::Pool& pool, std::int64_t track_id,
                                                     const std::string& file_path) {
    auto hash = lyrics_model::track_hash(pool, track_id);
    if (!hash) return tl::unexpected(AppError(std::move(hash.error())));
    if (!*hash) return tl::unexpected(AppError::other("track " + std::to_string(track_id) + " not found"));
    auto bytes = read_lyrics_file_bytes(file_path);
    if (!bytes) return tl::unexpected(AppError::other("read " + file_path + ": " + bytes.error().message));
    const std::string decoded = text_encoding::decode_bytes(std::move(*bytes));
    const std::string_view text = text::trim_white_space(decoded);
    if (text.empty()) return tl::unexpected(AppError::other(kImportedFileEmpty));
    const Format format = detect_format(text);
    if (auto stored = lyrics_cache::store(pool, **hash, text, format, LyricsSource::LrcFile, std::nullopt); !stored)
        return tl::unexpected(std::move(stored.error()));
    return lyrics_cache::stored_result(track_id, text, format, LyricsSource::LrcFile, std::nullopt);
}

}  // namespace larkspin::lyrics::lyrics_import
