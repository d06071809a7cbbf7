/*
 * Builds artwork paths from a folder, a hash and an extension, and tests whether something is
 * there. The three lookups all end in existing_file, which checks the names before it asks the
 * disk, while jpg_path only joins the parts. No result is kept, so an answer holds only for the
 * moment of the call.
 */
#include "core/artwork/existing_path.hpp"

#include <string_view>
#include <system_error>

#include "core/artwork/thumbnails.hpp"

namespace larkspin::artwork {
namespace {

namespace fs = std::filesystem;

// Names come from database rows; a separator or NUL in one would point outside
// the artwork folder, so such a name is never looked up.
bool is_plain_name(std::string_view name) {
    // Joining a name that starts with a slash would drop the folder, and a NUL would end the path
    // early in the system call.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> existing_file(const fs::path& folder, const std::string& stem, std::string_view extension) {
    if (!is_plain_name(stem) || !is_plain_name(extension)) return std::nullopt;
    const fs::path candidate = folder / (stem + "." + std::string(extension));
    std::error_code ec;
    // Through the error code a failed lookup, such as a denied folder, becomes none instead of an
    // exception.
    const auto status = fs::status(candidate, ec);
    if (ec || !fs::exists(status)) return std::nullopt;
    return thumbnails::path_text(candidate);
}

}  // namespace

fs::path jpg_path(const fs::path& folder, const std::string& hash) { return folder / (hash + ".jpg"); }

std::optional<std::string> existing_path_with_format(const fs::path& folder, const std::optional<std::string>& hash,
                                                     const std::optional<std::string>& format) {
    if (!hash || !format) return std::nullopt;
    return existing_file(folder, *hash, *format);
}

std::optional<std::string> existing_jpg_path(const fs::path& folder, const std::string& hash) {
    return existing_file(folder, hash, "jpg");
}

std::optional<std::string> existing_path_or_jpg(const fs::path& folder, const std::optional<std::string>& hash,
                                                const std::optional<std::string>& format,
                                                const fs::path& second_folder,
                                                const std::optional<std::string>& second_hash) {
    if (hash && format) {
        // A first picture missing from disk falls through to the second hash.
        if (auto found = existing_file(folder, *hash, *format)) return found;
    }
    if (second_hash) return existing_jpg_path(second_folder, *second_hash);
    return std::nullopt;
}

}  // namespace larkspin::artwork
