#pragma once
// Writes a tag edit into a local audio file: each field the edit carries replaces
// the file's value, the empty text removes it, and fields the edit leaves out
// stay as they are.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "core/tagio/tag_value.hpp"

namespace larkspin::scanner::extract {

// Holds the file's write lock for the rewrite. The error is a readable sentence.
tl::expected<void, std::string> write_tag_edit(const std::filesystem::path& path, const tagio::FieldMap& edit);

}  // namespace larkspin::scanner::extract
