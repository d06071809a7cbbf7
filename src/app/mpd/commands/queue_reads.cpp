#include "app/mpd/commands/queue_reads.hpp"

#include "app/mpd/commands/range_rule.hpp"
#include "app/mpd/commands/status.hpp"
#include "app/mpd/songs/song_info.hpp"
#include "app/mpd/songs/song_queries.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::mpd::commands {
namespace {

// All rows are read in one transaction before the first byte goes out, so a
// database failure answers nothing rather than half a queue; the blocks are then
// formatted straight into the connection's answer, which sends them piece by piece.
void write_song_blocks(const std::vector<MpdSong>& songs, AnswerWriter& out) {
    for (const auto& song : songs) {
        append_song_block(song, out.text());
        out.send_full_piece();
    }
}

Pairs reads_song_blocks(const std::vector<MpdSong>& songs, AnswerWriter& out) {
    write_song_blocks(songs, out);
    return {};
}

// A failed whole-queue read answers nothing.
Pairs reads_whole_queue(db::Pool& pool, AnswerWriter& out) {
    auto songs = songs::all(pool);
    return songs ? reads_song_blocks(*songs, out) : Pairs{};
}

}  // namespace

CommandAnswer playlist_info(const CommandScope& scope, const protocol::PlaylistInfo& command, AnswerWriter& out) {
    auto leased = scope.state.profile_pool();
    if (!leased) return Pairs{};
    db::Pool& pool = *leased->pool;
    if (!command.range) return reads_whole_queue(pool, out);
    const auto span = resolve_range(*command.range, queue::count_items(pool).value_or(0));
    if (!span) return tl::make_unexpected(bad_song_index("playlistinfo"));
    auto songs = songs::in_range(pool, span->first, span->end);
    if (!songs) return tl::make_unexpected(AckError(2, "playlistinfo", "queue read failed"));
    return reads_song_blocks(*songs, out);
}

CommandAnswer playlist_id(const CommandScope& scope, const protocol::PlaylistId& command, AnswerWriter& out) {
    auto leased = scope.state.profile_pool();
    if (!leased) return Pairs{};
    db::Pool& pool = *leased->pool;
    if (!command.id) return reads_whole_queue(pool, out);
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
