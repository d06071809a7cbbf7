/*
 * Turns a track id into an open file placed at the first byte to send, and an art name into a body
 * held in memory. A track request runs from the decimal id through a database look-up to the open
 * file, its size, the Range decision and a seek. Its bytes are not read here: the response carries
 * the handle and a byte count to the connection, which reads on from where the handle stands.
 */
#include "app/dlna/http/media_routes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/dlna/cds/statements.hpp"
#include "app/dlna/http/content_types.hpp"
#include "app/dlna/server/dlna_state.hpp"
#include "core/base/decimal.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/http/byte_range.hpp"
#include "core/io/whole_file.hpp"
#include "core/logging/log.hpp"

namespace larkspin::dlna::http {

namespace {

constexpr std::string_view kMediaLogTarget = "larkspin_lib::dlna::http";
// The served condition is part of the look-up, so an id that exists but is not served gives no row
// and ends as the same 404 as an unknown id.
constexpr std::string_view kServedTrackPath =
    "SELECT file_path FROM track\n"
    "          WHERE id = ? AND " LARKSPIN_DLNA_SERVED;
constexpr std::string_view kTransferMode = "Streaming";

// Only visible ASCII and tabs; any other value counts as no range asked.
std::optional<std::string_view> usable_range(const Request& request) {
    auto value = request.header("range");
    if (!value) return std::nullopt;
    const bool printable = std::all_of(value->begin(), value->end(), [](unsigned char c) {
        return c == '\t' || (c >= 32 && c <= 126);
    });
    if (!printable) return std::nullopt;
    return value;
}

// The served track's file, read by column name: a stored path of another type is
// a failed look-up ("db error"), never a file opened at whatever its bytes spell.
struct ServedTrackRow {
    std::string file_path;
};
// The name given here must stay equal to the column that kServedTrackPath selects.
constexpr auto describe(wire::Tag<ServedTrackRow>) {
    return wire::record<ServedTrackRow>("ServedTrackRow", wire::field("file_path", &ServedTrackRow::file_path));
}

// Three outcomes that the caller answers differently: an error when binding, stepping or reading
// fails (500), an empty optional when no row fits (404), and otherwise the path.
tl::expected<std::optional<std::string>, DatabaseError> served_path(db::Pool& pool, std::int64_t track_id) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
        auto stmt = conn.bound(kServedTrackPath, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::nullopt;
        auto served = db::read_row<ServedTrackRow>(**stmt);
        if (!served) return tl::unexpected(std::move(served.error()));
        return std::move(served->file_path);
    });
}

}  // namespace

Response range_not_satisfiable(std::uint64_t size) {
    Response r;
    r.status = 416;
    r.headers.emplace_back("accept-ranges", "bytes");
    // Tells the client the full size, so that it can ask again within it. No content-length is
    // set; head_text adds one from the body.
    r.headers.emplace_back("content-range", byte_range::unsatisfied_content_range(size));
    return r;
}

Response stream_track(const RouteCall& call) {
    const auto track_id = base::parse_signed_decimal<std::int64_t>(call.param);
    if (!track_id) return plain(400, "invalid track id");
    auto path = served_path(*call.state.pool, *track_id);
    if (!path) {
        log::warn(kMediaLogTarget, "stream lookup failed", {{"err", path.error().message}, {"track_id", *track_id}});
        return plain(500, "db error");
    }
    if (!*path) return plain(404, "track not found");

    FileBody body;
    // The "e" opens the file close-on-exec, so a child process started meanwhile does not inherit
    // the descriptor. Whatever the reason for a failed open, the client gets 404 and the log keeps
    // the cause.
    body.file.reset(std::fopen(path->value().c_str(), "rbe"));
    if (!body.file) {
        log::warn(kMediaLogTarget, "stream open failed", {{"err", std::strerror(errno)}, {"path", **path}});
        return plain(404, "file missing");
    }
    struct stat info {};
    // Asks the open handle, not the path, so the size belongs to the file that will be sent even
    // if the path is replaced in between.
    if (::fstat(::fileno(body.file.get()), &info) != 0) {
        log::warn(kMediaLogTarget, "stream metadata failed", {{"err", std::strerror(errno)}, {"path", **path}});
        return plain(500, "stat error");
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::string_view type = audio_content_type(**path);

    unsigned status = 200;
    std::uint64_t first = 0;
    std::uint64_t length = size;
    const auto range = byte_range::parse(usable_range(call.request), size);
    if (std::holds_alternative<byte_range::NotSatisfiable>(range)) return range_not_satisfiable(size);
    // A span includes its last byte, hence the + 1: bytes 200 to 499 of a 1000-byte file give
    // first 200 and length 300. With no span the defaults above stand and the whole file goes out
    // with 200.
    if (const auto* span = std::get_if<byte_range::Span>(&range)) {
        status = 206;
        first = span->first;
        length = span->last - span->first + 1;
    }
    // send_file never seeks, it reads from the handle's current position, so the start must be set
    // before the body is handed over.
    if (::fseeko(body.file.get(), static_cast<off_t>(first), SEEK_SET) != 0) {
        log::warn(kMediaLogTarget, "range read failed",
                  {{"err", std::strerror(errno)}, {"path", **path}, {"start", first}, {"length", length}});
        return plain(500, "read error");
    }
    // Must equal the content-length sent below: send_file counts down from this number, and the
    // client waits for that many bytes.
    body.length = length;

    Response r;
    r.status = status;
    r.headers.emplace_back("content-type", type);
    r.headers.emplace_back("accept-ranges", "bytes");
    r.headers.emplace_back("content-length", std::to_string(length));
    // Kept to 206 because an empty file sent whole has length 0, and first + length - 1 would wrap
    // around. For the span above it gives back 200 + 300 - 1 = 499.
    if (status == 206) {
        const byte_range::Span sent{first, first + length - 1};
        r.headers.emplace_back("content-range", byte_range::content_range(sent, size));
    }
    r.headers.emplace_back("transfermode.dlna.org", kTransferMode);
    r.headers.emplace_back("contentfeatures.dlna.org", kDlnaContentFeatures);
    // The response now owns the handle, which has to stay open after this return while the
    // connection sends from it.
    r.file = std::make_shared<FileBody>(std::move(body));
    return r;
}

Response serve_art(const RouteCall& call) {
    // The router decodes the segment after its own test for slashes, so a decoded name may contain
    // one; the name is checked before it is joined to a folder.
    if (!is_valid_art_name(call.param)) return plain(400, "bad hash");
    for (const auto* folder : {&call.state.artwork_dir, &call.state.metadata_artwork_dir}) {
        const std::filesystem::path candidate = *folder / std::string(call.param);
        std::error_code ec;
        // With an error code this call does not throw for a folder it cannot look into; it gives
        // false and the next folder is tried.
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        // The first file found is the answer, even when it cannot be read.
        auto bytes = io::read_file_bytes(candidate);
        if (!bytes) {
            log::warn(kMediaLogTarget, "art read failed",
                      {{"err", bytes.error().message()}, {"candidate", candidate.string()}});
            return plain(500, "read error");
        }
        Response r;
        r.headers.emplace_back("content-type", image_content_type(call.param, *bytes));
        // Unlike a track, a cover is copied whole into the response and leaves in the same write
        // as the head.
        r.body.assign(bytes->begin(), bytes->end());
        return r;
    }
    return plain(404, "art missing");
}

}  // namespace larkspin::dlna::http
