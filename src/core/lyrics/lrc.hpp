#pragma once
// LRC and enhanced LRC (LRC with word stamps): the stamps, the reader and the
// writer. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/lyrics/document.hpp"
#include "core/lyrics/write_outcome.hpp"

namespace larkspin::lyrics::lrc {

// The inside of a line stamp "[mm:ss.xx]" or a word stamp "<mm:ss.xx>" as a time
// in ms: minutes (any number of digits, one optional '+'), ':', seconds 0-59,
// optionally '.' or ':' and one to three fraction digits (tenths, hundredths or
// thousandths); white space around each part is allowed. None when it is not a
// stamp or the time leaves the 64-bit range.
std::optional<std::uint64_t> parse_stamp(std::string_view inside);

// The same as a flag and the time in `ms` (left alone when false): the form the
// reader calls once per word, without an optional to pass back.
bool read_stamp(std::string_view inside, std::uint64_t& ms);

// Whether `text` holds an enhanced-LRC word stamp somewhere: '<', digits, ':',
// digits, optionally '.' or ':' and more digits, '>' with nothing else between.
bool has_word_stamps(std::string_view text);

// Reads LRC or enhanced LRC. Never fails: lines it cannot use are skipped. A
// line with several stamps becomes one line per stamp (a repeated chorus keeps
// its word rhythm); a line whose stamp and words equal the line before becomes
// its translation; an empty stamped line ends the line before it; the ti, ar,
// al, au, la/lang headers fill the metadata and [offset:] moves every time.
Document parse(std::string_view text);

struct LrcWriteOptions {
    bool enhanced = false;            // word stamps; every word must then be timed
    bool millisecond_stamps = false;  // three fraction digits instead of two
    bool translations = false;        // each translation as its own stamped line
    bool headers = true;              // ti, ar, al and au header tags
};

// The stamp text of `ms`: "mm:ss.xx" rounded half up to hundredths, or
// "mm:ss.xxx"; minutes take as many digits as they need (100:00.00).
std::string stamp_text(std::uint64_t ms, bool millisecond_stamps);

// Writes the document as LRC, or as enhanced LRC with a word stamp before every
// word and after the last. Fails with the first line (and word) whose time cannot
// be derived. Lines without words are not written; a line that ends before the
// next begins is followed by an empty stamped line at its end, which parse()
// reads back as that end.
tl::expected<std::string, write_outcome::Unsynced> write(const Document& document, const LrcWriteOptions& options);

}  // namespace larkspin::lyrics::lrc
