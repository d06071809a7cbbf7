/*
 * Opens a file by its path and passes the result to read_file, with or without a check of its
 * chapter frames first.
 */
#include "core/scanner/extra_tags/extra_tags.hpp"

#include "core/scanner/tags/tag_reader.hpp"
#include "core/tagio/chapter_nesting.hpp"

namespace larkspin::scanner::extra_tags {

std::optional<ExtraTags> read_extra_tags(const std::filesystem::path& path) {
    auto file = tags::read_path(path, tags::ReadMode::BestAttempt);
    if (!file) return std::nullopt;
    return read_file(*file);
}

std::optional<ExtraTags> read_path_guarded(const std::filesystem::path& path) {
    // Has to come before the read, which would already parse the frames.
    if (tagio::chapter_nesting::path_has_nested_chapters(path)) return std::nullopt;
    return read_extra_tags(path);
}

}  // namespace larkspin::scanner::extra_tags
