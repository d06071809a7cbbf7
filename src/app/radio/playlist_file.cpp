/*
 * Reads a playlist file in stages, each of which can end it with its own error: resolve the path,
 * check names and file type, read within the size limit, parse, and keep the stream entries. Later
 * stages work on the resolved path, so the file read is the one whose name and type were checked.
 */
#include "app/radio/playlist_file.hpp"

#include <string>

#include "app/radio/station_entries.hpp"
#include "app/radio/station_messages.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/io/capped_read.hpp"

namespace larkspin::radio {
namespace {

// A path that ends in a separator has an empty file name and is refused.
bool has_playlist_name(const std::filesystem::path& path) {
    const std::string name = base::utf8_lossy(path.filename().native());
    return !name.empty() && radio_playlist::looks_like_playlist_url(name);
}

// The whole file, refused by its length over what a playlist may hold before it is read.
tl::expected<std::string, AppError> read_bounded(const std::filesystem::path& path) {
    auto read = io::read_regular_within(path, kPlaylistFileMaxBytes);
    // Only the size refusal gets a station message; other read failures keep their system error
    // code.
    if (!read && read.error().stage == io::CappedReadError::Stage::TooLarge)
        return tl::unexpected(station_failure(kNoStreamLabel, kFileTooLarge));
    if (!read) return tl::unexpected(AppError(IoError::from(read.error().code)));
    return std::string(read->begin(), read->end());
}

}  // namespace

tl::expected<std::vector<radio_playlist::PlaylistFileEntry>, AppError> read_playlist_file(
    const std::filesystem::path& path) {
    std::error_code ec;
    // Follows symbolic links and fails when the file does not exist.
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec)));
    // A link "a.pls" to "notes.txt" is refused, and so is a link "notes" to "a.pls".
    if (!has_playlist_name(path) || !has_playlist_name(resolved))
        return tl::unexpected(station_failure(kNoStreamLabel, kNotStationFile));
    const auto status = std::filesystem::status(resolved, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec)));
    if (!std::filesystem::is_regular_file(status))
        return tl::unexpected(station_failure(kNoStreamLabel, kNotStationFile));

    auto bytes = read_bounded(resolved);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));

    auto entries = radio_playlist::parse(base::utf8_lossy(*bytes));
    if (!entries) return tl::unexpected(playlist_error(entries.error()));
    auto kept = keep_stream_entries(std::move(*entries));
    // A file can parse well and still name no http or https stream.
    if (kept.empty()) return tl::unexpected(no_stream_error());
    return kept;
}

}  // namespace larkspin::radio
