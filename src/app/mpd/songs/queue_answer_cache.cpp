#include "app/mpd/songs/queue_answer_cache.hpp"

#include "app/mpd/songs/song_info.hpp"
#include "app/mpd/songs/song_queries.hpp"
#include "core/db/data_version.hpp"
#include "core/db/pool.hpp"

namespace larkspin::mpd::songs {

// The watch belongs to one pool's file: a profile switch brings another pool,
// and the watch is opened again on its file. Each answer carries the version of
// the database it was read from.
struct QueueAnswerCache::Kept {
    std::weak_ptr<db::Pool> pool;
    std::unique_ptr<db::CommitWatch> watch;
    std::optional<std::int64_t> blocks_version;
    std::shared_ptr<const std::string> blocks;
    std::optional<std::int64_t> summary_version;
    queue::QueueSummary summary;
};

QueueAnswerCache::QueueAnswerCache() : kept_(std::make_unique<Kept>()) {}

QueueAnswerCache::~QueueAnswerCache() = default;

std::optional<std::int64_t> QueueAnswerCache::version_now(const std::shared_ptr<db::Pool>& pool) {
    Kept& kept = *kept_;
    if (kept.pool.lock() != pool || !kept.watch) {
        kept = Kept{};
        kept.pool = pool;
        if (auto watch = db::CommitWatch::open(pool->database_path())) kept.watch = std::move(*watch);
        if (!kept.watch) return std::nullopt;
    }
    auto now = kept.watch->version();
    if (!now) {
        // A watch that cannot read tells nothing: read afresh and keep nothing.
        kept = Kept{};
        return std::nullopt;
    }
    return *now;
}

// Each answer reads the version before its rows: a commit in between makes the
// kept answer newer than its version, so the next request reads again.

tl::expected<void, AppError> QueueAnswerCache::write_whole_queue(const std::shared_ptr<db::Pool>& pool,
                                                                 connection::AnswerWriter& out) {
    std::optional<std::int64_t> version;
    {
        const std::lock_guard lock(mutex_);
        version = version_now(pool);
        if (version && kept_->blocks && kept_->blocks_version == version) {
            out.text() += *kept_->blocks;
            out.send_full_piece();
            return {};
        }
    }
    std::string blocks;
    auto read = each_in_queue(*pool, [&out, &blocks](const MpdQueueSongRow& song) {
        const std::size_t at = out.text().size();
        append_song_block(song, out.text());
        blocks.append(out.text(), at);
        out.send_full_piece();
    });
    if (!read) return read;
    const std::lock_guard lock(mutex_);
    if (version && kept_->pool.lock() == pool && kept_->watch) {
        kept_->blocks_version = version;
        kept_->blocks = std::make_shared<const std::string>(std::move(blocks));
    }
    return {};
}

queue::QueueSummary QueueAnswerCache::queue_summary(const std::shared_ptr<db::Pool>& pool) {
    std::optional<std::int64_t> version;
    {
        const std::lock_guard lock(mutex_);
        version = version_now(pool);
        if (version && kept_->summary_version == version) return kept_->summary;
    }
    auto read = queue::read_queue_summary(*pool);
    if (!read) return queue::load_queue_summary(*pool);
    const std::lock_guard lock(mutex_);
    if (version && kept_->pool.lock() == pool && kept_->watch) {
        kept_->summary_version = version;
        kept_->summary = *read;
    }
    return *read;
}

}  // namespace larkspin::mpd::songs
