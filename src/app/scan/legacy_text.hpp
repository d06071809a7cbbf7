#pragma once
// Finding the stored texts of a library folder that look like legacy-encoded tag
// text read as Latin-1, so that the folder scan reads their files again even when
// the files have not changed. The scanner repairs such texts while it reads tags;
// rows written before that, and titles taken from file names, stay as they are
// until their files are read again.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::scan::legacy_text {

// Track file path -> that track's flagged texts, in the order the query gave
// them. An empty text stands for a title taken from the file name (or any stored
// empty text). Tracks with nothing flagged have no entry.
using SuspectTexts = std::unordered_map<std::string, std::vector<std::string>>;

// The flagged texts of the folder's tracks: titles, album titles, credited
// artists' names and album artists' names, plus titles taken from file names.
// One statement outside any transaction; blocking.
tl::expected<SuspectTexts, DatabaseError> collect_suspect_texts(db::Pool& pool, std::int64_t folder_id);

}  // namespace larkspin::scan::legacy_text
