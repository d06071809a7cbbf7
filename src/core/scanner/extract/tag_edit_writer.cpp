/*
 * Passes both forms of an edit to apply_edit_to_file; a bare field map is first wrapped as a
 * FieldsEdit whose second part stays empty.
 */
#include "core/scanner/extract/tag_edit_writer.hpp"

#include "core/scanner/extract/tag_rewrite.hpp"

namespace larkspin::scanner::extract {

tl::expected<void, std::string> write_tag_edit(const std::filesystem::path& path, const tagio::FieldMap& edit) {
    return apply_edit_to_file(path, tagio::FieldsEdit{edit, {}});
}

tl::expected<void, std::string> write_tag_edit(const std::filesystem::path& path, const tagio::TagEdit& edit) {
    return apply_edit_to_file(path, edit);
}

}  // namespace larkspin::scanner::extract
