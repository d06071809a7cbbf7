#pragma once
// Writes a tag edit into a local audio file: each field the edit carries replaces
// the file's value, the empty text removes it, and fields the edit leaves out
// stay as they are.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "core/tagio/tag_edit.hpp"
#include "core/tagio/tag_value.hpp"

namespace larkspin::scanner::extract {

// Through apply_edit_to_file (tag_rewrite.hpp): in place where the new tag fits,
// else through a checked temporary copy; the file's write lock is held for the
// write. The error is a readable sentence.
tl::expected<void, std::string> write_tag_edit(const std::filesystem::path& path, const tagio::FieldMap& edit);
tl::expected<void, std::string> write_tag_edit(const std::filesystem::path& path, const tagio::TagEdit& edit);

}  // namespace larkspin::scanner::extract
