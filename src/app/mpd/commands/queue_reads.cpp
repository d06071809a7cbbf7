#include "app/mpd/commands/queue_reads.hpp"

#include "app/mpd/commands/range_rule.hpp"
#include "app/mpd/commands/status.hpp"
#include "app/mpd/songs/queue_answer_cache.hpp"
#include "app/mpd/songs/song_info.hpp"
#include "app/mpd/songs/song_queries.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::mpd::commands {
namespace {

Pairs reads_song_blocks(const std::vector<MpdQueueSongRow>& songs, AnswerWriter& out) {
    for (const auto& song : songs) {
        append_song_block(song, out.text());
        out.send_full_piece();
    }
    return {};
}

// The kept answer while the database is unchanged; else each block is formatted
// as its row is read, so the client gets the first pieces of a long queue while
// the rest is still being read. A failed read answers nothing while none of this
// answer has left; once some has, the answer ends in an ACK instead, so no client
// takes part of the queue for all of it.
CommandAnswer reads_whole_queue(const CommandScope& scope, const std::shared_ptr<db::Pool>& pool, AnswerWriter& out,
                                std::string_view command) {
    const std::size_t sent_before = out.sent_bytes();
    const std::size_t pending_before = out.text().size();
    auto read = scope.context.queue_answers->write_whole_queue(pool, out);
    if (read) return Pairs{};
    if (out.sent_bytes() == sent_before) {
        out.text().resize(pending_before);
        return Pairs{};
    }
    return tl::make_unexpected(queue_read_failed(command));
}

}  // namespace

CommandAnswer playlist_info(const CommandScope& scope, const protocol::PlaylistInfo& command, AnswerWriter& out) {
    auto leased = scope.state.profile_pool();
    if (!leased) return Pairs{};
    db::Pool& pool = *leased->pool;
    if (!command.range) return reads_whole_queue(scope, leased->pool, out, "playlistinfo");
    const auto span = resolve_range(*command.range, queue::count_items(pool).value_or(0));
    if (!span) return tl::make_unexpected(bad_song_index("playlistinfo"));
    auto songs = songs::in_range(pool, span->first, span->end);
    if (!songs) return tl::make_unexpected(queue_read_failed("playlistinfo"));
    return reads_song_blocks(*songs, out);
}

CommandAnswer playlist_id(const CommandScope& scope, const protocol::PlaylistId& command, AnswerWriter& out) {
    auto leased = scope.state.profile_pool();
    if (!leased) return Pairs{};
    db::Pool& pool = *leased->pool;
    if (!command.id) return reads_whole_queue(scope, leased->pool, out, "playlistid");
    auto song = songs::by_id(pool, *command.id);
    if (!song || !*song) return tl::make_unexpected(no_such_song("playlistid"));
    Pairs pairs;
    write_song_info(**song, pairs);
    return pairs;
}

Pairs current_song(const CommandScope& scope) {
    if (!has_current_track(scope.engine.state())) return {};
    auto leased = scope.state.profile_pool();
    if (!leased) return {};
    db::Pool& pool = *leased->pool;
    auto song = songs::at_position(pool, queue::current_index(pool));
    if (!song || !*song) return {};
    Pairs out;
    write_song_info(**song, out);
    return out;
}

}  // namespace larkspin::mpd::commands
