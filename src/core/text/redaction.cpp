/*
 * Builds one-line error messages and cuts URLs down to what a message may show. The redacted
 * variants join the text and its causes first and redact the finished line last, so URLs in the
 * causes are covered too. Redaction splits the line at white space and hands each piece to
 * redact_word, which puts an origin in place of the URL. redact_url works apart from this and
 * keeps the path.
 */
#include "core/text/redaction.hpp"

#include "core/text/unicode_space.hpp"
#include "core/text/url_origin.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::error {
namespace {

constexpr std::size_t kRedactionMaxCauses = 8;
constexpr std::string_view kRedactionEllipsis = ": \u2026";
constexpr std::string_view kRedactionUnparsed = "<url>";
constexpr std::string_view kRedactionTrailing = "!\"'),.:;>?]";

bool is_scheme_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// One piece of text without its trailing white space: the part before its URL,
// the URL reduced to its origin, and the part after.
void redact_word(std::string_view w, std::string& out) {
    const std::size_t sep = w.find("://");
    if (sep == std::string_view::npos) {
        out.append(w);
        return;
    }
    std::size_t start = sep;
    while (start > 0 && is_scheme_char(w[start - 1])) --start;
    std::size_t end = w.size();
    while (end > sep + 3 && kRedactionTrailing.find(w[end - 1]) != std::string_view::npos) --end;
    out.append(w.substr(0, start));
    const auto origin = text::url_origin(w.substr(start, end - start));
    out.append(origin ? std::string_view(*origin) : kRedactionUnparsed);
    out.append(w.substr(end));
}

// Appends the causes to `message` by the chain rules, `previous` being the text
// the first cause is compared with.
void append_causes(std::string& message, std::string previous, const std::vector<std::string>& causes) {
    for (std::size_t i = 0; i < causes.size(); ++i) {
        if (i == kRedactionMaxCauses) {
            message.append(kRedactionEllipsis);
            return;
        }
        const std::string& cause = causes[i];
        // The ": " in the second test keeps a text ending in "undenied" from hiding the cause
        // "denied".
        const bool repeats = cause == previous || previous.ends_with(": " + cause);
        if (!repeats) {
            message.append(": ");
            message.append(cause);
        }
        // Updated for skipped causes as well: after "open: denied", two causes "denied" in a row
        // are both dropped.
        previous = cause;
    }
}

}  // namespace

std::string redact_url(std::string_view url) {
    // Cut first, so a "://" or "@" inside a query cannot be mistaken for the URL's own.
    url = url.substr(0, url.find_first_of("?#"));
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    const std::string_view rest = url.substr(scheme_end + 3);
    const auto cut = text::cut_authority(rest, false);
    if (!cut.user_info) return std::string(url);
    std::string out(url.substr(0, scheme_end + 3));
    out.append(rest.substr(cut.user_info->size() + 1));
    return out;
}

std::string redact_urls(std::string_view text) {
    if (text.find("://") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t piece_start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (const std::size_t ws = text::white_space_length_at(text, at)) {
            redact_word(text.substr(piece_start, at - piece_start), out);
            out.append(text.substr(at, ws));
            at += ws;
            piece_start = at;
        } else {
            ++at;
        }
    }
    redact_word(text.substr(piece_start), out);
    return out;
}

std::string full_message(const ErrorChain& error) {
    std::string message = error.text;
    append_causes(message, error.text, error.causes);
    return message;
}

std::string redacted_message(const ErrorChain& error) { return redact_urls(full_message(error)); }

std::string redacted_http_message(const HttpErrorChain& error) {
    std::string text = error.text;
    if (error.url) {
        // Built from the full URL, so it must be removed before redaction shortens that URL in the
        // text.
        const std::string fragment = " for url (" + *error.url + ")";
        for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at))
            text.erase(at, fragment.size());
    }
    std::string message = text;
    // Causes are compared with the shortened text, so "timed out for url (U)" followed by a cause
    // "timed out" gives just "timed out".
    append_causes(message, text, error.causes);
    return redact_urls(message);
}

}  // namespace larkspin::error
