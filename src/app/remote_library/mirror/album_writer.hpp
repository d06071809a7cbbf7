#pragma once
// The commits of the album pass, on a thread of their own: while one album's
// songs are written in their transaction, the walk already waits for the next
// album's answer and decodes it. Albums commit one transaction each, in the
// order they were handed over; no transaction waits on the network, since an
// album is handed over only once its answer has been read.
//
// The writer keeps one connection of the pool for the pass and lets its
// write-ahead log grow further between automatic checkpoints: every album
// rewrites pages all over the digest index, and checkpointing after every few
// albums copied most of that index back each time. The connection gets its
// usual interval back before it returns to the pool.
//
// One writer per album pass, used from the walk's thread only.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/song_records.hpp"
#include "app/remote_library/mirror/view_records.hpp"
#include "core/db/pool.hpp"

namespace larkspin::remote_library::mirror {

inline constexpr std::string_view kAlbumWriterThreadName = "larkspin-mirror-writer";

class AlbumWriter {
public:
    // Adds each committed album to `report`'s albums_walked and its songs to
    // tracks_mirrored; read those only after `drain()`.
    AlbumWriter(db::Pool& pool, CatalogueMirrorReport& report);
    // Commits what was handed over and not yet written, then joins the thread.
    ~AlbumWriter();
    AlbumWriter(const AlbumWriter&) = delete;
    AlbumWriter& operator=(const AlbumWriter&) = delete;

    // Hands over one album's answer; waits while a few albums are already
    // waiting. After a failed commit nothing more is taken and that failure is
    // answered instead.
    tl::expected<void, AppError> submit(std::string album_id, std::vector<remote::SongItem> songs);
    // Waits until every album handed over has committed; the first failure.
    tl::expected<void, AppError> drain();

private:
    struct Fetched {
        std::string album_id;
        std::vector<remote::SongItem> songs;
    };

    void run(const std::stop_token& stop);
    void commit(const Fetched& album);
    tl::expected<void, AppError> write(const Fetched& album);
    tl::expected<void, AppError> keep_connection();
    void give_back_connection() noexcept;

    db::Pool& pool_;
    CatalogueMirrorReport& report_;                 // its album counts under mutex_
    std::optional<db::PooledConnection> kept_;  // writer thread only
    std::optional<std::int64_t> usual_interval_;  // writer thread only: kept_'s own checkpoint interval
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Fetched> waiting_;       // under mutex_
    bool writing_ = false;              // under mutex_: an album taken from waiting_ is being committed
    std::optional<AppError> failure_;  // under mutex_
    std::jthread worker_;               // last: joined before the state above goes
};

}  // namespace larkspin::remote_library::mirror
