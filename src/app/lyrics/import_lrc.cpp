/*
 * Stores a lyrics file chosen by the user as the cached lyrics of a track. import_lrc_file
 * resolves the track to its file hash, reads and decodes the file through read_lyrics_file, trims
 * the text, detects its format and writes the row, stopping at the first step that fails, so
 * nothing is stored unless all the earlier steps succeeded.
 */
#include "app/lyrics/import_lrc.hpp"

#include "app/library/file_too_large.hpp"
#include "app/lyrics/cache.hpp"
#include "app/lyrics/lyrics_file.hpp"
#include "app/lyrics/thrown_step.hpp"
#include "app/lyrics/track_context.hpp"
#include "core/lyrics/detect_format.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::lyrics_import {

namespace {

AppError lyrics_file_refusal(const std::string& path, const LyricsFileError& error) {
    switch (error.kind) {
    case LyricsFileError::Kind::TooLarge: return library::file_too_large(error.size, kLyricsFileMaxBytes);
    case LyricsFileError::Kind::NotText: return AppError::other(kImportedFileNotText);
    // Io leaves the switch for the message below, such as "read /music/a.lrc: Is a directory".
    case LyricsFileError::Kind::Io: break;
    }
    return AppError::other("read " + path + ": " + error.detail);
}

}  // namespace

tl::expected<LyricsResult, AppError> import_lrc_file(db::Pool& pool, std::int64_t track_id,
                                                     const std::string& file_path) {
    auto hash = lyrics_model::track_hash(pool, track_id);
    if (!hash) return tl::unexpected(AppError(std::move(hash.error())));
    if (!*hash) return tl::unexpected(AppError::other("track " + std::to_string(track_id) + " not found"));
    auto decoded = thrown_as("lyrics file read panicked: ", [&]() -> tl::expected<std::string, AppError> {
        auto read = read_lyrics_file(file_path);
        // Refusals become an AppError inside the step, so the caller has one error type to handle.
        if (!read) return tl::unexpected(lyrics_file_refusal(file_path, read.error()));
        return std::move(*read);
    });
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    // A view into decoded, which must stay alive and unchanged until the result is built.
    const std::string_view text = text::trim_white_space(*decoded);
    if (text.empty()) return tl::unexpected(AppError::other(kImportedFileEmpty));
    const Format format = detect_format(text);
    if (auto stored = lyrics_cache::store(pool, **hash, text, format, LyricsSource::LrcFile, std::nullopt); !stored)
        return tl::unexpected(std::move(stored.error()));
    return lyrics_cache::stored_result(track_id, text, format, LyricsSource::LrcFile, std::nullopt);
}

}  // namespace larkspin::lyrics::lyrics_import
