#include "core/playlist_import/read_file.hpp"

#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/io/capped_read.hpp"
#include "core/playlist_import/import_errors.hpp"
#include "core/playlist_import/readers.hpp"
#include "core/text/text_encoding.hpp"

namespace larkspin::playlist_import {
namespace {

std::string unreadable(std::string_view detail) { return import_error_text(kImportUnreadable, detail); }

// The whole file, refused by its length over the limit before it is read.
tl::expected<std::string, std::string> read_bounded(const std::filesystem::path& path) {
    auto read = io::read_regular_within(path, kMaxPlaylistFileBytes);
    if (!read && read.error().stage == io::CappedReadError::Stage::TooLarge)
        return tl::unexpected(unreadable("larger than " + std::to_string(kMaxPlaylistFileBytes) + " bytes"));
    if (!read) return tl::unexpected(unreadable(read.error().code.message()));
    return std::string(read->begin(), read->end());
}

std::optional<ImportSource> source_for(std::string_view extension) {
    if (extension == "m3u" || extension == "m3u8") return ImportSource::M3u;
    if (extension == "csv" || extension == "tsv" || extension == "txt") return ImportSource::Csv;
    if (extension == "json") return ImportSource::Json;
    return std::nullopt;
}

// An extension that is not valid text counts as none.
std::string lower_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (!base::is_valid_utf8(extension)) return {};
    return base::to_lower_ascii(extension);
}

}  // namespace

tl::expected<ParsedPlaylist, std::string> read_playlist_file(const std::filesystem::path& path) {
    const std::string extension = lower_extension(path);
    const auto source = source_for(extension);
    if (!source) return tl::unexpected(import_error_text(kImportUnsupportedFile, "." + extension));

    auto bytes = read_bounded(path);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    const std::string text = text_encoding::decode_bytes(std::move(*bytes));

    if (*source == ImportSource::M3u) {
        ParsedM3u raw = parse_m3u(text);
        ParsedPlaylist parsed;
        parsed.source = *source;
        parsed.left_out = raw.left_out;
        auto [name, entries] = entries_from_m3u(std::move(raw), path.parent_path().string());
        if (entries.empty()) return tl::unexpected(file_error_text({PlaylistFileError::Kind::Empty, {}}));
        parsed.entries = std::move(entries);
        parsed.name = std::move(name);
        return parsed;
    }
    auto read = *source == ImportSource::Csv ? parse_csv(text) : parse_json(text);
    if (!read) return tl::unexpected(file_error_text(read.error()));
    read->source = *source;
    return std::move(*read);
}

}  // namespace larkspin::playlist_import
