#pragma once
// The OPML files of the podcast features: reading a file the user picked for
// import, and the export document of the profile's subscriptions. Blocking.
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/podcast/store_rows.hpp"
#include "core/podcast/opml_read.hpp"

namespace larkspin::podcast::opml_file {

inline constexpr std::uint64_t kOpmlReadCap = 33'554'433;  // one byte past the feed limit

// The export document, byte for byte: a fixed head, one outline per channel in
// the given order, a fixed tail.
std::string write_document(const std::vector<store::ChannelExportRow>& channels);

}  // namespace larkspin::podcast::opml_file

namespace larkspin::podcast {

// The entries of the OPML file at `path`: its name and its resolved name must
// end in .xml or .opml, it must be a regular file (no folder, no link) of at
// most 32 MiB + 1 byte (a longer one is refused by its length, unread), and it
// must parse. I/O failures keep their own text; the rest is "podcast: invalid_feed".
tl::expected<std::vector<opml::OpmlEntry>, AppError> read_opml_file(const std::filesystem::path& path);

}  // namespace larkspin::podcast
