#include "core/playlist_import/import_errors.hpp"

#include <string_view>
#include <variant>

#include "core/deezer/quota.hpp"

namespace larkspin::playlist_import {

std::string import_error_text(std::string_view kind, std::string_view detail) {
    std::string text(kind);
    text += ": ";
    text += detail;
    return text;
}

std::string to_string(const PlaylistFileError& error) {
    switch (error.kind) {
        case PlaylistFileError::Kind::NoTitleColumn: return "no title column in the header";
        case PlaylistFileError::Kind::Json: return "not a playlist JSON: " + error.detail;
        case PlaylistFileError::Kind::Empty: break;
    }
    return "the playlist has no entry";
}

std::string file_error_text(const PlaylistFileError& error) {
    std::string_view kind = kImportEmpty;
    switch (error.kind) {
        case PlaylistFileError::Kind::NoTitleColumn: kind = kImportNoTitleColumn; break;
        case PlaylistFileError::Kind::Json: kind = kImportUnreadable; break;
        case PlaylistFileError::Kind::Empty: break;
    }
    return import_error_text(kind, to_string(error));
}

std::string deezer_error_text(const deezer::DeezerError& error) {
    const bool refused = std::holds_alternative<deezer::DeezerError::Api>(error.value);
    const std::string_view kind = refused && !deezer::is_quota_error(error) ? kImportNotFound : kImportUnreachable;
    return import_error_text(kind, deezer::to_string(error));
}

}  // namespace larkspin::playlist_import
