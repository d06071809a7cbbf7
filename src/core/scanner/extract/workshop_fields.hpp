#pragma once
// The tag workshop's reading of a file's current tag values: the seventeen
// editable fields, each normalised as the workshop stores and compares them.
// DSF files are read from the ID3v2 block their header points to; DSDIFF files
// are refused because the workshop cannot write their tags back. It sits beside
// the workshop's writer (tag_edit_writer.hpp) rather than in the workshop itself
// because the enrichment pass, below the library, reads tagged release ids with it.
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/tagio/tag_value.hpp"

namespace larkspin::tag_workshop {

using tagio::FieldMap;
using tagio::TagField;

inline constexpr std::string_view kDffRefused = "DFF files have no writable tag block in this build";
inline constexpr std::string_view kDsfHeaderUnrecognised = "this DSF file's header does not describe itself";

// Stores `value` under `field` in its normalised form; an absent value, or one
// that normalises to nothing (blank text, a number 0), leaves the map as it was.
void set_normalised_value(FieldMap& fields, TagField field, const std::optional<std::string>& value);

// The file's current values, in field order and without empty texts; an empty
// map for a file without tags. Blocking: opens and reads the file, writes nothing.
tl::expected<FieldMap, std::string> read_fields(const std::filesystem::path& path);

}  // namespace larkspin::tag_workshop
