#include "app/mpd/songs/queue_answer_cache.hpp"

#include "app/mpd/songs/song_info.hpp"
#include "app/mpd/songs/song_queries.hpp"
#include "core/db/data_version.hpp"
#include "core/db/pool.hpp"

namespace larkspin::mpd::songs {

// The watch belongs to one pool's file: a profile switch brings another pool,
// and the watch is opened again on its file.
struct QueueAnswerCache::Kept {
    std::weak_ptr<db::Pool> pool;
    std::unique_ptr<db::CommitWatch> watch;
    std::optional<std::int64_t> version;  // of the database the blocks were read from
    std::shared_ptr<const std::string> blocks;
};

QueueAnswerCache::QueueAnswerCache() : kept_(std::make_unique<Kept>()) {}

QueueAnswerCache::~QueueAnswerCache() = default;

std::shared_ptr<const std::string> QueueAnswerCache::kept_for(const std::shared_ptr<db::Pool>& pool,
                                                              std::optional<std::int64_t>& version) {
    const std::lock_guard lock(mutex_);
    Kept& kept = *kept_;
    if (kept.pool.lock() != pool || !kept.watch) {
        kept = Kept{pool, nullptr, std::nullopt, nullptr};
        if (auto watch = db::CommitWatch::open(pool->database_path())) kept.watch = std::move(*watch);
        if (!kept.watch) return nullptr;
    }
    auto now = kept.watch->version();
    if (!now) {
        // A watch that cannot read tells nothing: read afresh and keep nothing.
        kept = Kept{};
        return nullptr;
    }
    version = *now;
    if (kept.blocks && kept.version == *now) return kept.blocks;
    return nullptr;
}

void QueueAnswerCache::keep(const std::shared_ptr<db::Pool>& pool, std::int64_t version, std::string blocks) {
    const std::lock_guard lock(mutex_);
    Kept& kept = *kept_;
    if (kept.pool.lock() != pool || !kept.watch) return;
    kept.version = version;
    kept.blocks = std::make_shared<const std::string>(std::move(blocks));
}

tl::expected<void, AppError> QueueAnswerCache::write_whole_queue(const std::shared_ptr<db::Pool>& pool,
                                                                 connection::AnswerWriter& out) {
    std::optional<std::int64_t> version;
    if (auto blocks = kept_for(pool, version)) {
        out.text() += *blocks;
        out.send_full_piece();
        return {};
    }
    // The version was read before the rows: a commit in between makes the kept
    // blocks newer than their version, so the next request reads again.
    std::string blocks;
    auto read = each_in_queue(*pool, [&out, &blocks](const MpdSong& song) {
        const std::size_t at = out.text().size();
        append_song_block(song, out.text());
        blocks.append(out.text(), at);
        out.send_full_piece();
    });
    if (!read) return read;
    if (version) keep(pool, *version, std::move(blocks));
    return {};
}

}  // namespace larkspin::mpd::songs
