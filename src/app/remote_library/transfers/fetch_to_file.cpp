#include "app/remote_library/transfers/fetch_to_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "core/base/atomic_write.hpp"
#include "core/hash/blake3.hpp"
#include "core/http/client.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote_library::transfers {

namespace {

constexpr std::uint64_t kProgressStep = 1'048'576;
// Large pieces keep the per-read overhead small next to the copy and the hash.
constexpr std::size_t kPieceBytes = 1U << 20;

tl::expected<atomic_write::PartialFile, AppError> open_truncated(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return tl::unexpected(AppError(IoError::from_errno(errno, path.string())));
    return atomic_write::PartialFile(path, fd);
}

// Starts writing the piece to disk without waiting for it, so the flush at the
// end finds little left to do. A refusal only leaves that work to the flush.
void start_writeback(int fd, std::uint64_t offset, std::size_t length) {
    (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

AppError transfer_error(const http::Error& error) { return AppError::other("download: " + error.display()); }

}  // namespace

tl::expected<FetchedFile, AppError> fetch_to_file(const framework::AppHandle& app, std::string_view track_id,
                                                  const std::string& url, const std::filesystem::path& partial,
                                                  std::string_view event_name) {
    auto client = http::Client::create({});
    if (!client) return tl::unexpected(AppError::other("download client: " + client.error().display()));
    http::Request request;
    request.url = url;
    auto response = client->send(request);
    if (!response) return tl::unexpected(transfer_error(response.error()));
    if (response->status() < 200 || response->status() > 299)
        return tl::unexpected(AppError::other("download refused: HTTP " + std::to_string(response->status())));
    const std::optional<std::uint64_t> declared = response->content_length();

    auto file = open_truncated(partial);
    if (!file) return tl::unexpected(std::move(file.error()));
    blake3::Hasher hasher;
    std::uint64_t received = 0;
    std::uint64_t reported = 0;
    std::vector<std::uint8_t> piece(kPieceBytes);
    for (;;) {
        auto got = response->read(piece);
        if (!got) return tl::unexpected(transfer_error(got.error()));
        if (*got == 0) break;
        const std::span<const std::uint8_t> bytes(piece.data(), *got);
        if (auto written = file->write_all(bytes); !written) return tl::unexpected(AppError(written.error()));
        start_writeback(file->fd(), received, bytes.size());
        hasher.update(bytes);
        received += *got;
        if (received - reported >= kProgressStep) {
            app.emit(event_name, wire::to_json(DownloadProgress{std::string(track_id), received, declared}));
            reported = received;
        }
    }
    if (auto synced = file->sync(); !synced) return tl::unexpected(AppError(synced.error()));
    if (auto closed = file->close(); !closed) return tl::unexpected(AppError(closed.error()));
    if (received == 0) return tl::unexpected(AppError::other("download: server sent no audio"));
    if (declared && *declared != received)
        return tl::unexpected(AppError::other("download: " + std::to_string(received) + " bytes received, " +
                                              std::to_string(*declared) + " declared"));
    return FetchedFile{blake3::hex(hasher.finish()), received};
}

}  // namespace larkspin::remote_library::transfers
