#pragma once
// The asset protocol: pages refer to files on disk by their absolute path, and
// only files inside the asset scope are handed out.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/context/security.hpp"

namespace larkspin::assets {

struct AssetFileDecision {
    unsigned status = 200;  // 200, 400 (malformed), 403 (outside the scope), 404 (missing)
    std::filesystem::path file;  // the resolved file when 200
    std::string content_type;    // when 200
    std::string error;           // when not 200
};

// `encoded_path` is the percent-encoded absolute path from the request. The path
// is resolved (symlinks, "." and "..") before the scope test, so neither a ".."
// segment nor a link inside a permitted folder reaches a file outside it.
AssetFileDecision resolve_asset_request(std::string_view encoded_path, const context::AssetScope& scope);

// Content type of a file on disk by its extension; "application/octet-stream"
// for anything unknown.
std::string asset_file_content_type(const std::filesystem::path& file);

}  // namespace larkspin::assets
