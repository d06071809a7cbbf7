#include "app/mpd/songs/song_info.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/base/netlib_uri.hpp"

namespace larkspin::mpd {
namespace {

constexpr std::string_view kSongUnknownSourceName = "?";
constexpr std::int64_t kSongMsPerSecond = 1000;
constexpr std::int64_t kSongSecondsPerDay = 86'400;

std::int64_t song_floor_div(std::int64_t value, std::int64_t divisor) {
    const std::int64_t q = value / divisor;
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

// The limits of std::chrono::year, in days from 1970-01-01.
bool song_day_in_calendar(std::int64_t days) {
    using namespace std::chrono;
    const auto first = sys_days(year::min() / January / 1).time_since_epoch().count();
    const auto last = sys_days(year::max() / December / 31).time_since_epoch().count();
    return days >= first && days <= last;
}

}  // namespace

std::string song_display_path(std::string_view stored) {
    const auto parsed = netlib_uri::parse(stored);
    if (!parsed) return std::string(stored);
    std::string shown(kSongUnknownSourceName);
    if (!parsed->path.empty()) {
        shown += '/';
        shown += parsed->path;
    }
    return shown;
}

std::string song_last_modified(std::int64_t epoch_ms) {
    using namespace std::chrono;
    const std::int64_t seconds = song_floor_div(epoch_ms, kSongMsPerSecond);
    std::int64_t days = song_floor_div(seconds, kSongSecondsPerDay);
    std::int64_t of_day = seconds - days * kSongSecondsPerDay;
    if (!song_day_in_calendar(days)) {
        days = 0;
        of_day = 0;
    }
    const year_month_day date{sys_days(std::chrono::days(days))};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(of_day / 3600), static_cast<long long>(of_day / 60 % 60),
                  static_cast<long long>(of_day % 60));
    return text;
}

std::string seconds_with_millis(std::int64_t ms) {
    const std::int64_t clamped = std::max<std::int64_t>(ms, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(clamped / kSongMsPerSecond),
                  static_cast<long long>(clamped % kSongMsPerSecond));
    return text;
}

void write_song_info(const MpdSong& song, std::vector<ResponsePair>& out) {
    const std::int64_t duration = std::max<std::int64_t>(song.duration_ms, 0);
    out.emplace_back("file", song_display_path(song.file_path));
    out.emplace_back("Last-Modified", song_last_modified(song.file_modified));
    out.emplace_back("Time", std::to_string(duration / kSongMsPerSecond));
    out.emplace_back("duration", seconds_with_millis(duration));
    out.emplace_back("Title", song.title);
    if (song.artist_name) out.emplace_back("Artist", *song.artist_name);
    if (song.album_title) out.emplace_back("Album", *song.album_title);
    if (song.album_artist_name) out.emplace_back("AlbumArtist", *song.album_artist_name);
    if (song.track_number) out.emplace_back("Track", std::to_string(*song.track_number));
    if (song.disc_number) out.emplace_back("Disc", std::to_string(*song.disc_number));
    if (song.year) out.emplace_back("Date", std::to_string(*song.year));
    out.emplace_back("Pos", std::to_string(song.position));
    out.emplace_back("Id", std::to_string(song.queue_id));
}

}  // namespace larkspin::mpd
