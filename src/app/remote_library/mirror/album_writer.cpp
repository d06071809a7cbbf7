#include "app/remote_library/mirror/album_writer.hpp"

#include <string>

#include "app/remote_library/mirror/mirror_rows.hpp"
#include "core/base/clock.hpp"
#include "core/base/thread_name.hpp"
#include "core/db/checkpoint_interval.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::remote_library::mirror {

namespace {
// Enough to ride out one slow commit or one slow answer; each waiting album
// is one decoded answer in memory.
constexpr std::size_t kWaitingAlbums = 4;

// Pages in the log before a commit checkpoints it: about 40 MiB of 4 KiB pages,
// a few hundred albums of a large catalogue.
constexpr std::int64_t kPassCheckpointPages = 10'000;

}  // namespace

AlbumWriter::AlbumWriter(db::Pool& pool, CatalogueMirrorReport& report)
    : pool_(pool), report_(report), worker_([this](const std::stop_token& stop) { run(stop); }) {}

AlbumWriter::~AlbumWriter() {
    worker_.request_stop();
    changed_.notify_all();
    worker_.join();
}

tl::expected<void, AppError> AlbumWriter::submit(std::string album_id, std::vector<remote::SongItem> songs) {
    {
        std::unique_lock hold(mutex_);
        changed_.wait(hold, [&] { return failure_ || waiting_.size() < kWaitingAlbums; });
        if (failure_) return tl::unexpected(*failure_);
        waiting_.push_back(Fetched{std::move(album_id), std::move(songs)});
    }
    changed_.notify_all();
    return {};
}

tl::expected<void, AppError> AlbumWriter::drain() {
    std::unique_lock hold(mutex_);
    changed_.wait(hold, [&] { return waiting_.empty() && !writing_; });
    if (failure_) return tl::unexpected(*failure_);
    return {};
}

void AlbumWriter::run(const std::stop_token& stop) {
    base::set_current_thread_name(kAlbumWriterThreadName);
    std::unique_lock hold(mutex_);
    while (true) {
        // A stop lets the albums already handed over commit first: each was
        // fetched, and a fetched album commits.
        changed_.wait(hold, [&] { return !waiting_.empty() || stop.stop_requested(); });
        if (waiting_.empty()) break;
        Fetched album = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        hold.unlock();
        commit(album);
        hold.lock();
        writing_ = false;
        changed_.notify_all();
    }
    hold.unlock();
    give_back_connection();
}

tl::expected<void, AppError> AlbumWriter::keep_connection() {
    if (!kept_) {
        auto conn = pool_.acquire();
        if (!conn) return tl::unexpected(AppError(conn.error()));
        kept_ = std::move(*conn);
        // A connection whose interval cannot be read or widened still writes;
        // it only checkpoints as often as any other.
        if (auto usual = db::checkpoint_interval(**kept_);
            usual && db::set_checkpoint_interval(**kept_, kPassCheckpointPages))
            usual_interval_ = *usual;
    }
    return {};
}

void AlbumWriter::give_back_connection() noexcept {
    if (!kept_) return;
    if (usual_interval_ && !db::set_checkpoint_interval(**kept_, *usual_interval_)) kept_->discard();
    kept_.reset();
    usual_interval_.reset();
}

tl::expected<void, AppError> AlbumWriter::write(const Fetched& album) {
    if (auto kept = keep_connection(); !kept) return kept;
    auto tx = db::Transaction::begin(std::move(*kept_));
    if (!tx) return tl::unexpected(AppError(tx.error()));
    kept_.reset();
    auto written = write_album_songs(**tx, album.album_id, album.songs, clock::now_ms());
    if (written) {
        if (auto done = tx->commit(); !done) written = tl::unexpected(AppError(done.error()));
    }
    kept_ = std::move(*tx).into_connection();
    return written;
}

void AlbumWriter::commit(const Fetched& album) {
    auto stored = write(album);
    std::lock_guard hold(mutex_);
    if (!stored) {
        failure_ = stored.error();
        waiting_.clear();
        return;
    }
    ++report_.albums_walked;
    report_.tracks_mirrored += static_cast<std::int64_t>(album.songs.size());
}

}  // namespace larkspin::remote_library::mirror
