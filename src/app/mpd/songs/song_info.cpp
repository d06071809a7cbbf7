#include "app/mpd/songs/song_info.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "core/base/netlib_uri.hpp"

namespace larkspin::mpd {
namespace {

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

// `digits` decimal digits of `value`, zero-padded, at `at`.
void song_put_digits(char* at, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// A four-digit year: every queue row has a date, and formatting by hand keeps
// whole-queue answers off the printf machinery.
std::size_t song_plain_date_text(int year, const std::chrono::year_month_day& date, std::int64_t of_day,
                                 char (&text)[40]) {
    song_put_digits(text, static_cast<unsigned>(year), 4);
    text[4] = '-';
    song_put_digits(text + 5, static_cast<unsigned>(date.month()), 2);
    text[7] = '-';
    song_put_digits(text + 8, static_cast<unsigned>(date.day()), 2);
    text[10] = 'T';
    song_put_digits(text + 11, static_cast<unsigned>(of_day / 3600), 2);
    text[13] = ':';
    song_put_digits(text + 14, static_cast<unsigned>(of_day / 60 % 60), 2);
    text[16] = ':';
    song_put_digits(text + 17, static_cast<unsigned>(of_day % 60), 2);
    text[19] = 'Z';
    return 20;
}

// Fills `text` and answers the length written.
std::size_t song_last_modified_text(std::int64_t epoch_ms, char (&text)[40]) {
    using namespace std::chrono;
    const std::int64_t seconds = song_floor_div(epoch_ms, kSongMsPerSecond);
    std::int64_t days = song_floor_div(seconds, kSongSecondsPerDay);
    std::int64_t of_day = seconds - days * kSongSecondsPerDay;
    if (!song_day_in_calendar(days)) {
        days = 0;
        of_day = 0;
    }
    const year_month_day date{sys_days(std::chrono::days(days))};
    const int year = static_cast<int>(date.year());
    if (year >= 0 && year <= 9999) return song_plain_date_text(year, date, of_day, text);
    const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", year,
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                static_cast<long long>(of_day / 3600), static_cast<long long>(of_day / 60 % 60),
                                static_cast<long long>(of_day % 60));
    return static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1));
}

std::size_t seconds_with_millis_text(std::int64_t ms, char (&text)[32]) {
    const std::int64_t clamped = std::max<std::int64_t>(ms, 0);
    char* end = std::to_chars(std::begin(text), std::end(text) - 4, clamped / kSongMsPerSecond).ptr;
    *end++ = '.';
    song_put_digits(end, static_cast<unsigned>(clamped % kSongMsPerSecond), 3);
    return static_cast<std::size_t>(end + 3 - text);
}

void song_line_start(std::string& out, std::string_view key) {
    out += key;
    out += ": ";
}

// Line breaks inside the value written from `value_at` become spaces, so the
// value keeps to its line; then the line ends.
void song_line_end_value(std::string& out, std::size_t value_at) {
    for (std::size_t i = value_at; i < out.size(); ++i) {
        if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
    }
    out += '\n';
}

// A text value: line breaks inside become spaces so the value keeps to its line.
void song_text_line(std::string& out, std::string_view key, std::string_view value) {
    song_line_start(out, key);
    const std::size_t value_at = out.size();
    out += value;
    song_line_end_value(out, value_at);
}

void song_number_line(std::string& out, std::string_view key, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    song_line_start(out, key);
    out.append(digits, end);
    out += '\n';
}

void song_path_line(std::string& out, std::string_view stored) {
    song_line_start(out, "file");
    const std::size_t value_at = out.size();
    netlib_uri::append_display_path(out, stored);
    song_line_end_value(out, value_at);
}

}  // namespace

std::string song_display_path(std::string_view stored) { return netlib_uri::display_path(stored); }

std::string song_last_modified(std::int64_t epoch_ms) {
    char text[40];
    return std::string(text, song_last_modified_text(epoch_ms, text));
}

std::string seconds_with_millis(std::int64_t ms) {
    char text[32];
    return std::string(text, seconds_with_millis_text(ms, text));
}

void write_song_info(const MpdQueueSongRow& song, std::vector<ResponsePair>& out) {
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

void append_song_block(const MpdQueueSongRow& song, std::string& out) {
    const std::int64_t duration = std::max<std::int64_t>(song.duration_ms, 0);
    song_path_line(out, song.file_path);
    char modified[40];
    song_line_start(out, "Last-Modified");
    out.append(modified, song_last_modified_text(song.file_modified, modified));
    out += '\n';
    song_number_line(out, "Time", duration / kSongMsPerSecond);
    char seconds[32];
    song_line_start(out, "duration");
    out.append(seconds, seconds_with_millis_text(duration, seconds));
    out += '\n';
    song_text_line(out, "Title", song.title);
    if (song.artist_name) song_text_line(out, "Artist", *song.artist_name);
    if (song.album_title) song_text_line(out, "Album", *song.album_title);
    if (song.album_artist_name) song_text_line(out, "AlbumArtist", *song.album_artist_name);
    if (song.track_number) song_number_line(out, "Track", *song.track_number);
    if (song.disc_number) song_number_line(out, "Disc", *song.disc_number);
    if (song.year) song_number_line(out, "Date", *song.year);
    song_number_line(out, "Pos", song.position);
    song_number_line(out, "Id", song.queue_id);
}

}  // namespace larkspin::mpd
