/*
 * Turns a percent-encoded path into a decision about a file on disk without opening that file.
 * Decoding comes first, then path resolution, the scope test and the file test, and the first step
 * that fails fixes the status. Only a request that passes them all gets a path and a content type.
 */
#include "platform/assets/asset_protocol.hpp"

#include "core/base/strings.hpp"
#include "core/logging/log.hpp"

#include <array>
#include <utility>

#include "core/text/percent.hpp"

namespace larkspin::assets {

AssetFileDecision resolve_asset_request(std::string_view encoded_path, const context::AssetScope& scope) {
    namespace fs = std::filesystem;
    AssetFileDecision d;
    auto decoded = text::percent_decode_strict(encoded_path);
    if (!decoded || decoded->find('\0') != std::string::npos) {
        d.status = 400;
        d.error = "malformed asset path";
        return d;
    }
    // Makes the path absolute, so that resolving does not depend on the working directory:
    // "a/b.png" becomes "/a/b.png".
    if (decoded->empty() || decoded->front() != '/') decoded->insert(decoded->begin(), '/');

    std::error_code ec;
    // The weak form also accepts a path whose tail does not exist, so a missing file still reaches
    // the scope test and, outside the scope, answers 403 rather than 404.
    const auto resolved = fs::weakly_canonical(fs::path(*decoded), ec);
    if (ec || !scope.is_allowed(resolved.string())) {
        d.status = 403;
        d.error = "asset protocol not configured to allow the path: " + *decoded;
        log::warn("larkspin::assets", d.error);
        return d;
    }
    if (!fs::is_regular_file(resolved, ec)) {
        d.status = 404;
        d.error = "asset not found: " + *decoded;
        return d;
    }
    d.file = resolved;
    d.content_type = asset_file_content_type(resolved);
    return d;
}

std::string asset_file_content_type(const std::filesystem::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"}, {".png", "image/png"},       {".gif", "image/gif"},
        {".webp", "image/webp"},  {".avif", "image/avif"}, {".bmp", "image/bmp"},       {".svg", "image/svg+xml"},
        {".mp4", "video/mp4"},    {".webm", "video/webm"}, {".mov", "video/quicktime"}, {".m4v", "video/mp4"},
        {".mp3", "audio/mpeg"},   {".flac", "audio/flac"}, {".ogg", "audio/ogg"},       {".opus", "audio/ogg"},
        {".wav", "audio/wav"},    {".m4a", "audio/mp4"},   {".json", "application/json"}, {".txt", "text/plain"},
    }};
    // Includes the dot and ignores case: "photo.JPG" gives ".jpg".
    const std::string ext = base::to_lower_ascii(file.extension().string());
    for (const auto& [e, type] : kTypes)
        if (e == ext) return std::string(type);
    return "application/octet-stream";
}

}  // namespace larkspin::assets
