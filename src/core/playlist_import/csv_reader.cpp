/*
 * Reads a delimited text table into playlist entries. parse_csv picks the delimiter from the first
 * line, splits the whole text into records, matches the first non-blank record against known
 * header names, and builds one entry from each later record that has a title. Columns are found by
 * header name alone, so their order is free and unknown ones are ignored. The helpers treat a
 * missing cell as an absent value, which lets short records through.
 */
#include <array>

#include "core/repository/placeholders.hpp"
#include "core/playlist_import/readers.hpp"
#include "core/text/clock_text.hpp"
#include "core/text/fold.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::playlist_import {
namespace {

using Record = std::vector<std::string>;

// Semicolons or tabs outside quotes in the first line win over commas only when
// there are more of them; semicolons win a tie with tabs.
char sniff_delimiter(std::string_view text) {
    const auto feed = text.find('\n');
    std::string_view first = text.substr(0, feed);
    if (first.ends_with('\r')) first.remove_suffix(1);
    bool quoted = false;
    std::size_t semicolons = 0, commas = 0, tabs = 0;
    for (const char c : first) {
        // A doubled quote flips the state twice and so leaves it unchanged, which is why no
        // look-ahead is needed here.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        semicolons += c == ';';
        commas += c == ',';
        tabs += c == '\t';
    }
    const std::size_t most = std::max(semicolons, tabs);
    // The first line "a;b;c,d" has two semicolons against one comma and gives ';', while "a,b;c"
    // is a draw and stays with the comma.
    if (commas < most) return semicolons < tabs ? '\t' : ';';
    return ',';
}

bool blank_so_far(const std::string& field) { return text::trim_white_space(field).empty(); }

// Walks the text once with a single quoted flag. Inside quotes, delimiters and line breaks are
// ordinary text and "" stands for one quote, so the line "a ""b"", c",d gives the two cells a "b",
// c and d. A quote that is never closed takes in the rest of the text as one cell.
std::vector<Record> split_records(std::string_view text, char delimiter) {
    std::vector<Record> records;
    Record record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        // A quote opens a quoted cell only while nothing but white space has been read, and that
        // white space is dropped. Later quotes are kept as text, so 12" mix stays whole.
        if (c == '"' && blank_so_far(field)) {
            field.clear();
            quoted = true;
        } else if (c == delimiter) {
            record.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next cell.
            field.clear();
        } else if (c == '\n') {
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
        } else if (c != '\r') {
            // A carriage return outside quotes is dropped wherever it stands, so CRLF files split
            // like LF ones.
            field += c;
        }
    }
    // Saves a last line without a line break. After a final line break both are empty and no extra
    // record appears, while a text ending in "a," still gets its empty second cell.
    if (!field.empty() || !record.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

// Matches only records of a single cell. A line made of delimiters alone has several cells and is
// kept; as a data row it is skipped later for lack of a title.
bool blank_record(const Record& record) {
    return record.size() == 1 && text::trim_white_space(record.front()).empty();
}

// Trimmed, BOMs off both ends, inner white-space runs as one space, lower-cased.
std::string header_key(std::string_view cell) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // Repeats because trimming white space can uncover a BOM and removing a BOM can uncover more
    // white space; it ends with the first pass that leaves the length as it was.
    for (;;) {
        const auto before = cell.size();
        cell = text::trim_white_space(cell);
        while (cell.starts_with(kBom)) cell.remove_prefix(kBom.size());
        while (cell.ends_with(kBom)) cell.remove_suffix(kBom.size());
        if (cell.size() == before) break;
    }
    std::string key;
    bool in_space = false;
    std::size_t at = 0;
    while (at < cell.size()) {
        const char32_t c = text::next_code_point(cell, at);
        if (text::is_white_space(c)) {
            in_space = true;
            continue;
        }
        // The space is added only once another character follows, so a run of any length between
        // two words becomes one space.
        if (in_space) key += ' ';
        in_space = false;
        unicode::append_lower(key, c);
    }
    return key;
}

// Gives null both when the header lacks the column and when this record is too short to reach it.
// The pointer refers into the record and lasts only as long as the record does.
const std::string* cell_of(const Record& record, std::optional<std::size_t> column) {
    if (!column || *column >= record.size()) return nullptr;
    return &record[*column];
}

std::optional<std::string> trimmed_cell(const Record& record, std::optional<std::size_t> column) {
    const std::string* cell = cell_of(record, column);
    if (!cell) return std::nullopt;
    const auto trimmed = text::trim_white_space(*cell);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

std::optional<CsvColumn> csv_column_kind(std::string_view cell) {
    struct Alias {
        std::string_view text;
        CsvColumn kind;
    };
    // Compared with the output of header_key, so each text must be lower-case with single spaces
    // or it can never match.
    static constexpr std::array<Alias, 24> kAliases = {{
        {"title", CsvColumn::Title},           {"name", CsvColumn::Title},
        {"song", CsvColumn::Title},            {"track", CsvColumn::Title},
        {"song name", CsvColumn::Title},       {"track name", CsvColumn::Title},
        {"track title", CsvColumn::Title},     {"artist", CsvColumn::Artist},
        {"artists", CsvColumn::Artist},        {"artist(s)", CsvColumn::Artist},
        {"artist name", CsvColumn::Artist},    {"artist names", CsvColumn::Artist},
        {"artist name(s)", CsvColumn::Artist}, {"album", CsvColumn::Album},
        {"release", CsvColumn::Album},         {"album name", CsvColumn::Album},
        {"album title", CsvColumn::Album},     {"duration_ms", CsvColumn::DurationMs},
        {"duration ms", CsvColumn::DurationMs}, {"duration (ms)", CsvColumn::DurationMs},
        {"duration", CsvColumn::Duration},     {"time", CsvColumn::Duration},
        {"length", CsvColumn::Duration},       {"duration (s)", CsvColumn::Duration},
    }};
    const std::string key = header_key(cell);
    if (key == "isrc") return CsvColumn::Isrc;
    for (const auto& alias : kAliases)
        if (alias.text == key) return alias.kind;
    return std::nullopt;
}

ReadEntries parse_csv(std::string_view text) {
    text = without_leading_boms(text);
    auto records = split_records(text, sniff_delimiter(text));
    std::erase_if(records, blank_record);
    if (records.empty()) return tl::unexpected(PlaylistFileError{PlaylistFileError::Kind::Empty, {}});

    // Indexed by the numeric value of CsvColumn, so every kind has to stay below the array's size
    // of 6.
    std::array<std::optional<std::size_t>, 6> columns{};
    for (std::size_t i = 0; i < records.front().size(); ++i) {
        const auto kind = csv_column_kind(records.front()[i]);
        // The first column of a kind wins: with the header "Name,Title" titles come from column 0
        // and the second column is ignored.
        if (kind && !columns[static_cast<std::size_t>(*kind)]) columns[static_cast<std::size_t>(*kind)] = i;
    }
    const auto column = [&](CsvColumn kind) { return columns[static_cast<std::size_t>(kind)]; };
    if (!column(CsvColumn::Title))
        return tl::unexpected(PlaylistFileError{PlaylistFileError::Kind::NoTitleColumn, {}});

    ParsedPlaylist read;
    std::vector<ImportEntry>& entries = read.entries;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const Record& record = records[r];
        auto title = trimmed_cell(record, column(CsvColumn::Title));
        // Tested before the limit, so rows without a title are not counted in left_out.
        if (!title) continue;
        if (entries.size() == kMaxImportEntries) {
            ++read.left_out;
            continue;
        }
        ImportEntry entry;
        entry.title = std::move(*title);
        if (const auto* ms = cell_of(record, column(CsvColumn::DurationMs))) entry.duration_ms = text::parse_clock_ms(*ms, true);
        // The plain duration column is a fallback for when the millisecond column is absent or its
        // cell gives no value.
        if (!entry.duration_ms)
            if (const auto* plain = cell_of(record, column(CsvColumn::Duration)))
                entry.duration_ms = text::parse_clock_ms(*plain, false);
        entry.artist = trimmed_cell(record, column(CsvColumn::Artist));
        entry.album = trimmed_cell(record, column(CsvColumn::Album));
        if (const auto* isrc = cell_of(record, column(CsvColumn::Isrc)))
            entry.isrc = playlist_placeholder::normalize_isrc(*isrc);
        entries.push_back(std::move(entry));
    }
    // A header with no titled row below it gives the same error as a text with no records.
    if (entries.empty()) return tl::unexpected(PlaylistFileError{PlaylistFileError::Kind::Empty, {}});
    return read;
}

}  // namespace larkspin::playlist_import
