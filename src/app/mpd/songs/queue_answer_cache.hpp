#pragma once
// What the queue reads answer, kept between requests: the whole-queue song
// blocks (playlistinfo and playlistid without arguments) and the queue summary
// that every status reads. Both depend on the profile database alone, so a copy
// serves every later request until any connection commits to that file (a
// queue edit, a tag edit, a scan, a setting), which a connection of the cache's
// own notices; a long queue is then read once per change instead of once per
// client request.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/mpd/connection/answer_writer.hpp"
#include "app/queue/store.hpp"

namespace larkspin::db {
class Pool;
}  // namespace larkspin::db

namespace larkspin::mpd::songs {

// One per server start, shared by its connections; every member is safe to call
// from any connection thread.
class QueueAnswerCache {
public:
    QueueAnswerCache();
    ~QueueAnswerCache();
    QueueAnswerCache(const QueueAnswerCache&) = delete;
    QueueAnswerCache& operator=(const QueueAnswerCache&) = delete;

    // Appends the song blocks of every entry in queue order to `out`, sending
    // full pieces as they collect: the kept copy when nothing was committed to
    // the pool's database since it was made, else read afresh through `pool`,
    // each block as its row is read, and kept. A failed read may come after some
    // blocks were appended; nothing is kept then. Blocking.
    tl::expected<void, AppError> write_whole_queue(const std::shared_ptr<db::Pool>& pool,
                                                   connection::AnswerWriter& out);

    // The queue's modes and length as queue::load_queue_summary gives them, kept
    // the same way (a failed read is answered but not kept). Kept for speed, as
    // clients poll "status" several times a second: an unchanged data version
    // means no connection or process has committed to the file since, so the copy
    // is what a fresh read would give. Blocking.
    queue::QueueSummary queue_summary(const std::shared_ptr<db::Pool>& pool);

private:
    struct Kept;
    // The data version of `pool`'s file now, the watch first opened on it when
    // the kept answers belong to another pool (they are dropped then); none when
    // changes cannot be told. Under mutex_.
    std::optional<std::int64_t> version_now(const std::shared_ptr<db::Pool>& pool);

    std::mutex mutex_;
    std::unique_ptr<Kept> kept_;  // guarded by mutex_
};

}  // namespace larkspin::mpd::songs
