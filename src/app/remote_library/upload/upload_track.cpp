/*
 * Takes one track from its database row to a confirmed copy on the server. `upload_track` first
 * runs the local checks (row, extension, digest), then offers the digest and acts on the server's
 * decision; only "accepted" leads into `transfer_accepted`, which runs `send_chunks`, the commit
 * and the digest comparison in that order. The position comes from the server: each answer carries
 * the next chunk to send, and the loop follows it after checking it. The cancel request shared
 * through the upload switches is read between chunks, so a stop takes effect before a chunk and
 * not during one.
 */
#include "app/remote_library/upload/upload_track.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "app/remote/json_body.hpp"
#include "app/remote/path_segment.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/import/transfer_formats.hpp"
#include "app/remote_library/profile_rows.hpp"
#include "app/remote_library/reconcile/full_hash_cache.hpp"
#include "app/remote_library/reconcile/track_links.hpp"
#include "app/remote_library/transfers/stream_url.hpp"
#include "app/remote_library/upload/upload_switches.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/strings.hpp"
#include "core/base/unique_fd.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/clips/path_keys.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote_library::upload {

namespace {

constexpr std::string_view kUploadLogTarget = "larkspin::remote_library::upload";
constexpr std::string_view kUploadProgressEvent = "remote:upload-progress";
// An unknown id and a track marked unavailable both give no row, and `upload_track` reports them
// with the same error.
constexpr std::string_view kUploadTrackQuery =
    "SELECT file_path, file_size, file_modified FROM track\n          WHERE id = ? AND is_available = 1";

// The size and time are those stored in the row, not read from the file here. The size is what the
// server is offered and where the transfer ends, so the file must still hold that many bytes.
struct UploadSource {
    std::string file_path;
    std::int64_t file_size = 0;
    std::int64_t file_modified = 0;
};
constexpr auto describe(wire::Tag<UploadSource>) {
    using T = UploadSource;
    return wire::record<T>("UploadSource", wire::field("file_path", &T::file_path),
                           wire::field("file_size", &T::file_size), wire::field("file_modified", &T::file_modified));
}

AppError upload_failure(std::string message) { return AppError::other(std::move(message)); }

// The byte offset of chunk `index`: none when the server's numbers are negative
// or their product leaves the 64-bit range, so a hostile session can never make
// us seek to a position it chose by wrapping around.
std::optional<std::int64_t> chunk_offset(std::int64_t index, std::int64_t chunk_bytes) {
    // A chunk size of 0 would put each index at offset 0 and the end of the file would never be
    // reached. With usable numbers, index 3 and chunks of 1000 bytes give 3000.
    if (index < 0 || chunk_bytes <= 0) return std::nullopt;
    std::int64_t offset = 0;
    // Index 2^62 with chunks of 4 bytes would wrap to offset 0; the overflow check answers none
    // instead.
    if (__builtin_mul_overflow(index, chunk_bytes, &offset)) return std::nullopt;
    return offset;
}

AppError unusable_position(std::int64_t index) {
    return upload_failure(fmt::format("upload: server sent an unusable chunk position {}", index));
}

// Returns exactly `length` bytes or an error, never a shorter chunk. The file is opened anew for
// each chunk, so no descriptor stays open while a request is on the network.
tl::expected<std::string, AppError> read_chunk(const std::string& path, std::int64_t offset, std::int64_t length) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return tl::unexpected(AppError(IoError::from_errno(errno, path)));
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One read may return less than asked. For 1000 bytes at offset 3000, a first read of 600
        // is followed by one for 400 at 3600.
        const ssize_t got = ::pread(fd.get(), bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        // An interrupted read delivered nothing, so `done` is unchanged and the same range is
        // asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return tl::unexpected(AppError(IoError::from_errno(errno, path)));
        // End of file before the chunk is full. Without this exit `done` would stop growing and
        // the loop would not end.
        if (got == 0) {
            return tl::unexpected(AppError(
                IoError::explained(std::make_error_code(std::errc::io_error), "file shorter than its row", path)));
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// None covers "present" and "accepted" as well as unknown words; `upload_track` tells those apart
// itself.
std::optional<UploadSkipReason> refusal_reason(std::string_view decision) {
    if (decision == "unsupported_format") return UploadSkipReason::UnsupportedFormat;
    if (decision == "too_large") return UploadSkipReason::TooLarge;
    if (decision == "quota_exceeded") return UploadSkipReason::QuotaExceeded;
    if (decision == "library_closed") return UploadSkipReason::LibraryClosed;
    if (decision == "too_many_sessions") return UploadSkipReason::TooManySessions;
    return std::nullopt;
}

// A link that cannot be stored is only logged: the server holds the file by then, so the track's
// outcome does not change.
void link_or_warn(db::Pool& pool, std::int64_t track_id, std::string_view remote_id, std::string_view digest,
                  std::string_view warning) {
    if (auto done = links::record_exact_link(pool, track_id, remote_id, digest); !done)
        log::warn(kUploadLogTarget, warning, {{"track", track_id}, {"err", done.error().to_string()}});
}

// Borrows the client and the source row by reference, so both must outlive the whole transfer;
// `upload_track` keeps them as locals until it returns.
struct ChunkContext {
    const framework::AppHandle* app = nullptr;
    // A cancel never cuts a request short: the server's session expects the
    // chunk in flight to arrive whole.
    const remote::RemoteClient& client;
    std::int64_t track_id = 0;
    const UploadSource& source;
    std::string session_path;  // "/api/v2/uploads/<encoded id>"
};

// Sends chunks from the session's next chunk until the server holds the whole
// file; true when they were all sent, false when a cancel was seen at a chunk
// boundary.
tl::expected<bool, AppError> send_chunks(const ChunkContext& ctx, WireSession session) {
    // Fixed for the whole transfer, because an index means a byte position only together with this
    // size.
    const std::int64_t chunk_bytes = session.chunk_bytes;
    const std::int64_t size = ctx.source.file_size;
    for (;;) {
        const auto offset = chunk_offset(session.next_chunk, chunk_bytes);
        if (!offset) return tl::unexpected(unusable_position(session.next_chunk));
        // With 2500 bytes in chunks of 1000, indexes 0, 1 and 2 send 1000, 1000 and 500 bytes;
        // next chunk 3 stands at 3000 and ends the loop. A session that starts at 2 sends only the
        // last 500, and an empty file sends nothing.
        if (*offset >= size) return true;
        // Tested after the end of the file, so a cancel that arrives once the last chunk is
        // accepted no longer holds back the commit.
        if (cancel_requested()) return false;
        const std::int64_t index = session.next_chunk;
        // The read runs as a blocking task; one that throws did not complete.
        auto read = base::run_blocking_task(
            [&] { return read_chunk(ctx.source.file_path, *offset, std::min(chunk_bytes, size - *offset)); });
        // Two results are nested here: the outer one fails when the task itself did not complete,
        // the inner one when the file could not be read.
        if (!read) return tl::unexpected(upload_failure("upload read task failed: " + read.error()));
        auto& bytes = *read;
        if (!bytes) return tl::unexpected(std::move(bytes.error()));
        auto request = ctx.client.request("PUT", ctx.session_path + "/chunks/" + std::to_string(index));
        request.headers.push_back({"Content-Type", "application/octet-stream"});
        request.body = std::move(*bytes);
        auto answer = ctx.client.fetch_json<WireSession>(std::move(request));
        if (!answer) return tl::unexpected(upload_failure(fmt::format("upload chunk {}: {}", index, answer.error().text())));
        // The position must grow with each answer, or the same chunk would be sent without end. A
        // jump is accepted: an answer of 4 after chunk 1 continues at 4.
        if (answer->next_chunk <= index)
            return tl::unexpected(upload_failure(fmt::format("upload: session stalled at chunk {}", index)));
        if (answer->chunk_bytes != chunk_bytes)
            return tl::unexpected(upload_failure("upload: server changed the fragment size mid-transfer"));
        session = std::move(*answer);
        // The new position is checked before it is reported. Progress is what the server holds,
        // not what this run sent, and it is capped at the file size: 3000 becomes 2500 for a file
        // of 2500 bytes.
        const auto held = chunk_offset(session.next_chunk, chunk_bytes);
        if (!held) return tl::unexpected(unusable_position(session.next_chunk));
        if (ctx.app)
            ctx.app->emit(kUploadProgressEvent, wire::to_json(UploadProgress{ctx.track_id, std::min(*held, size), size}));
    }
}

tl::expected<TrackUploadOutcome, AppError> transfer_accepted(const ChunkContext& ctx, db::Pool& pool,
                                                             const WireSession& session, const std::string& digest) {
    // Caught before the first chunk, so the error names the chunk size rather than a position.
    if (session.chunk_bytes <= 0) return tl::unexpected(upload_failure("upload: server asked for empty chunks"));
    auto sent = send_chunks(ctx, session);
    if (!sent) return tl::unexpected(std::move(sent.error()));
    // Leaves without a commit and sends the server nothing about the cancel.
    if (!*sent) return TrackCancelled{};
    auto committed = ctx.client.fetch_json<WireCommitted>(ctx.client.request("POST", ctx.session_path + "/commit"));
    if (!committed) return tl::unexpected(upload_failure("upload commit: " + committed.error().text()));
    // Letter case alone is no difference. A mismatch returns before the link is stored, so the two
    // tracks are not recorded as exact copies, although the commit itself has already been
    // answered.
    if (!base::equals_ignore_ascii_case(committed->full_hash, digest))
        return tl::unexpected(upload_failure(fmt::format("upload: server hashed track {} differently", ctx.track_id)));
    // Must come before the return, which moves the remote id out of `committed`.
    link_or_warn(pool, ctx.track_id, committed->track_id, digest, "upload: linking a committed track failed");
    return TrackUploaded{std::move(committed->track_id), digest};
}

}  // namespace

tl::expected<WireSession, AppError> require_session(std::optional<WireSession> session) {
    if (!session) return tl::unexpected(upload_failure("upload: accepted without a session"));
    return std::move(*session);
}

tl::expected<TrackUploadOutcome, AppError> upload_track(const framework::AppHandle* app,
                                                        const remote::RemoteAccess& access, db::Pool& pool,
                                                        std::int64_t profile_id, std::string_view library_id,
                                                        std::int64_t track_id) {
    auto source = first_row<UploadSource>(pool, kUploadTrackQuery, track_id);
    if (!source) return tl::unexpected(std::move(source.error()));
    // The outer result is the database's; the inner one is empty when no row matched.
    if (!*source) return tl::unexpected(upload_failure(fmt::format("upload: track {} is unavailable", track_id)));
    const std::string extension = scanner::paths::lowercase_extension((*source)->file_path).value_or("");
    // Decided before the digest and before any request, so an unsupported file costs neither.
    if (!import::is_transfer_extension(extension)) return TrackSkipped{UploadSkipReason::UnsupportedFormat};
    auto digest = hashing::cached_full_hash(pool, track_id, (*source)->file_path, (*source)->file_size,
                                            (*source)->file_modified);
    if (!digest) return tl::unexpected(std::move(digest.error()));
    // A missing digest without an error skips this track rather than failing it.
    if (!*digest) return TrackSkipped{UploadSkipReason::Failed};

    auto client = transfers::require_client(access, profile_id);
    if (!client) return tl::unexpected(std::move(client.error()));
    // Encoded so that an id containing a slash cannot change the route it is placed in.
    const auto library_segment = remote::client::encode_path_segment(library_id);
    if (!library_segment) return tl::unexpected(upload_failure(std::string(remote::kUnusableIdentifier)));
    auto offer = client->request("POST", "/api/v2/libraries/" + *library_segment + "/uploads");
    remote::set_json_body(offer, wire::to_json(UploadOffers{{{**digest, (*source)->file_size, extension}}}));
    auto negotiated = client->fetch_json<NegotiateResponse>(std::move(offer));
    if (!negotiated) return tl::unexpected(upload_failure("upload negotiation: " + negotiated.error().text()));
    // One file is offered, so only the first verdict is read, and there has to be one.
    if (negotiated->verdicts.empty()) return tl::unexpected(upload_failure("upload negotiation: no verdict"));
    const WireVerdict& verdict = negotiated->verdicts.front();

    if (verdict.decision == "present") {
        if (verdict.track_id)
            link_or_warn(pool, track_id, *verdict.track_id, **digest, "upload: linking a present track failed");
        return TrackSkipped{UploadSkipReason::Present};
    }
    if (auto refused = refusal_reason(verdict.decision)) return TrackSkipped{*refused};
    // A decision this code does not know is a skip, so no transfer starts on it.
    if (verdict.decision != "accepted") return TrackSkipped{UploadSkipReason::UnknownVerdict};
    auto session = require_session(verdict.session);
    if (!session) return tl::unexpected(std::move(session.error()));
    const auto session_segment = remote::client::encode_path_segment(session->session_id);
    if (!session_segment) return tl::unexpected(upload_failure(std::string(remote::kUnusableIdentifier)));
    const ChunkContext ctx{app, *client, track_id, **source, "/api/v2/uploads/" + *session_segment};
    return transfer_accepted(ctx, pool, *session, **digest);
}

}  // namespace larkspin::remote_library::upload
