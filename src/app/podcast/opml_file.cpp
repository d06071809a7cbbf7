/*
 * Reads an OPML file for import and renders the export document as one string. Reading is a chain
 * of checks that stops at the first failure: resolve the path, test both names, test the file
 * type, read under a cap, parse. Refusals by name, type, size or content share one invalid-feed
 * error, while file system failures keep their path and cause.
 */
#include "app/podcast/opml_file.hpp"

#include <system_error>

#include "app/podcast/podcast_error.hpp"
#include "core/base/strings.hpp"
#include "core/io/capped_read.hpp"
#include "core/text/opml_escape.hpp"

namespace larkspin::podcast::opml_file {

namespace {

AppError invalid_opml() { return PodcastError::fetch(FetchFailure::Kind::InvalidFeed).into_app_error(); }

bool has_opml_extension(const std::filesystem::path& path) {
    // extension() yields just the last suffix with its dot, so feeds.opml.txt gives .txt and a
    // file named only .opml gives nothing; both are refused.
    const std::string ext = path.extension().string();
    return base::equals_lower_ascii(ext, ".xml") || base::equals_lower_ascii(ext, ".opml");
}

}  // namespace

}  // namespace larkspin::podcast::opml_file

namespace larkspin::podcast {

using opml_file::has_opml_extension;
using opml_file::invalid_opml;
using opml_file::kOpmlReadCap;

tl::expected<std::vector<opml::OpmlEntry>, AppError> read_opml_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(path, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, path.string())));
    // A link list.opml pointing at notes.txt passes the first test and fails the second.
    if (!has_opml_extension(path) || !has_opml_extension(resolved)) return tl::unexpected(invalid_opml());
    // symlink_status does not follow links, so a link put in place after canonical ran is refused
    // below.
    const auto status = std::filesystem::symlink_status(resolved, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, resolved.string())));
    if (!std::filesystem::is_regular_file(status)) return tl::unexpected(invalid_opml());
    auto bytes = io::read_regular_within(resolved, kOpmlReadCap);
    // Must come before the general branch, which would report an oversized file as an I/O failure.
    if (!bytes && bytes.error().stage == io::CappedReadError::Stage::TooLarge) return tl::unexpected(invalid_opml());
    if (!bytes) return tl::unexpected(AppError(IoError::from(bytes.error().code, resolved.string())));
    auto entries = opml::parse(*bytes);
    if (!entries) return tl::unexpected(invalid_opml());
    return std::move(*entries);
}

}  // namespace larkspin::podcast

namespace larkspin::podcast::opml_file {

std::string write_document(const std::vector<store::ChannelExportRow>& channels) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
        "  <head><title>Larkspin podcasts</title></head>\n  <body>\n";
    for (const auto& c : channels) {
        // A raw quote in a title would end the attribute early.
        const std::string title = opml::escape_text(c.title);
        out += "    <outline type=\"rss\" text=\"" + title + "\" title=\"" + title + "\" xmlUrl=\"" +
               opml::escape_text(c.feed_url) + "\"/>\n";
    }
    out += "  </body>\n</opml>\n";
    return out;
}

}  // namespace larkspin::podcast::opml_file
