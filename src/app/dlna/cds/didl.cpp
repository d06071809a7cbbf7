/*
 * Writes DIDL-Lite text for containers, items and whole pages, either as the document itself or
 * already escaped for a SOAP Result. Both forms come from the same templates: write_container()
 * and write_item() issue a sequence of pieces to a Writer, whose form parameter decides how each
 * piece is escaped. Fixed markup is escaped at compile time, variable text while it is appended,
 * so no second pass over a page of items is needed. A page is opened, filled through one
 * ItemWriter and closed, all in the same form and on the same string.
 */
#include "app/dlna/cds/didl.hpp"

#include <algorithm>
#include <charconv>

#include "app/dlna/http/content_types.hpp"

namespace larkspin::dlna::didl {

namespace {

constexpr std::string_view kDocumentOpen =
    "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
constexpr std::string_view kDocumentClose = "</DIDL-Lite>";
// About what one item takes, so that a page is written without regrowing; the
// escaped form is about a fifth longer (every tag's angle brackets and quotes).
constexpr std::size_t kItemSizeGuess = 900;
constexpr std::size_t kEscapedItemSizeGuess = 1100;

// An empty view means the character stands for itself; escaped_size() and kEscapedMarkup rely on
// that to tell plain characters from special ones.
constexpr std::string_view entity_of(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        default: return {};
    }
}

// The entity of the entity: what a special character of a text becomes when the
// document holding it is escaped once more.
constexpr std::string_view entity_of_entity(char c) {
    switch (c) {
        case '&': return "&amp;amp;";
        case '<': return "&amp;lt;";
        case '>': return "&amp;gt;";
        case '"': return "&amp;quot;";
        case '\'': return "&amp;apos;";
        default: return {};
    }
}

// Must list exactly the characters that entity_of() and entity_of_entity() have a case for. One
// listed here without a case would vanish from the output, and one with a case but not listed
// would be copied unescaped.
constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : std::string_view("&<>\"'")) special[c] = true;
    return special;
}();

// Runs without a special character are copied whole.
template <std::string_view (*Entity)(char)>
void append_replacing(std::string& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps the index within 0 to 255: bytes of multi-byte UTF-8 characters are
        // negative where char is signed.
        if (!kSpecial[static_cast<unsigned char>(text[i])]) continue;
        // For a, &, b the special character is met at i = 1: the run of one byte from 0 is copied,
        // the entity follows, and the next run starts at 2. Two special characters side by side
        // give an empty run between them, which appends nothing.
        out.append(text.data() + run, i - run);
        out += Entity(text[i]);
        run = i + 1;
    }
    // The tail after the last special character, or the whole text when there was none.
    out.append(text.data() + run, text.size() - run);
}

// A fixed piece of markup, given as a string literal.
template <std::size_t N>
struct Markup {
    // Public and a plain array so that a Markup can serve as a template argument, which is what
    // lets each literal have its own escaped form made at compile time.
    char text[N]{};
    constexpr Markup() = default;
    constexpr Markup(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    // N counts the literal's terminating null, which must not reach the output.
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// The same made from a constant text of `N` bytes.
template <std::size_t N>
constexpr Markup<N + 1> markup_of(std::string_view text) {
    // The array starts zeroed and N bytes are copied, so the last byte stays the null that view()
    // leaves out.
    Markup<N + 1> out;
    std::copy_n(text.data(), N, out.text);
    return out;
}

// Made into a Markup so that it too is escaped at compile time rather than for every item.
constexpr auto kContentFeatures = markup_of<http::kDlnaContentFeatures.size()>(http::kDlnaContentFeatures);

// The exact length kEscapedMarkup needs for its array. A double quote followed by a closing angle
// bracket, for instance, counts 6 + 4 = 10 bytes.
template <Markup M>
constexpr std::size_t escaped_size() {
    std::size_t n = 0;
    for (char c : M.view()) n += entity_of(c).empty() ? 1 : entity_of(c).size();
    return n;
}

// The escaped form of a fixed piece of markup, made when compiled.
template <Markup M>
constexpr auto kEscapedMarkup = [] {
    std::array<char, escaped_size<M>()> out{};
    std::size_t at = 0;
    for (char c : M.view()) {
        const std::string_view entity = entity_of(c);
        if (entity.empty()) {
            out[at++] = c;
        } else {
            for (char e : entity) out[at++] = e;
        }
    }
    return out;
}();

// Writes a document in one of the two forms: fixed markup, texts that the
// document escapes, values it holds as they stand, and numbers.
template <Form F>
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    template <Markup M>
    void markup() {
        if constexpr (F == Form::Document) {
            out_ += M.view();
        } else {
            out_.append(kEscapedMarkup<M>.data(), kEscapedMarkup<M>.size());
        }
    }
    // For raw text such as titles, which the document itself must escape. An ampersand becomes
    // &amp; in the document and &amp;amp; in the escaped form, the same bytes that escaping the
    // finished document would give.
    void text(std::string_view text) {
        if constexpr (F == Form::Document) {
            append_replacing<entity_of>(out_, text);
        } else {
            append_replacing<entity_of_entity>(out_, text);
        }
    }
    // Escaped one level less than text(): unchanged in the document, once in the escaped form. A
    // value passed here must therefore already be fit to stand inside an XML attribute or element.
    void verbatim(std::string_view value) {
        if constexpr (F == Form::Document) {
            out_ += value;
        } else {
            append_replacing<entity_of>(out_, value);
        }
    }
    // A value already written in this form.
    void formed(std::string_view value) { out_ += value; }
    void number(std::int64_t value) {
        // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out
        // of room and its error code needs no check.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        // By length: the iterator pair takes the string's general replace.
        out_.append(digits, static_cast<std::size_t>(end - digits));
    }
    void two_digits(std::int64_t value) {
        if (value < 10) out_ += '0';
        number(value);
    }
    // Takes milliseconds and drops the part below a second; the fraction is constant. 3723456
    // gives 3723 seconds, hence 1 hour, 123 / 60 = 2 minutes and 3 seconds: 1:02:03.000. Hours are
    // neither padded nor wrapped at 24.
    void duration(std::int64_t d) {
        const std::int64_t hours = d / 3'600'000;
        const std::int64_t minutes = (d / 1000 % 3600) / 60;
        const std::int64_t seconds = d / 1000 % 60;
        number(hours);
        out_ += ':';
        two_digits(minutes);
        out_ += ':';
        two_digits(seconds);
        out_ += ".000";
    }

private:
    // Held by reference, so the string must outlive the writer; the writer keeps no other state
    // and can be made afresh for each entry.
    std::string& out_;
};

template <Form F>
void write_container(std::string& out, std::string_view id, std::string_view parent_id, std::string_view title,
                     std::optional<std::int64_t> child_count) {
    Writer<F> w(out);
    w.template markup<"<container id=\"">();
    w.verbatim(id);
    w.template markup<"\" parentID=\"">();
    w.verbatim(parent_id);
    w.template markup<"\" restricted=\"1\"">();
    // Tests whether a count was given, not its value: a count of 0 is still written as childCount
    // 0.
    if (child_count) {
        w.template markup<" childCount=\"">();
        w.number(*child_count);
        w.template markup<"\"">();
    }
    w.template markup<"><dc:title>">();
    w.text(title);
    w.template markup<"</dc:title><upnp:class>object.container.storageFolder</upnp:class></container>">();
}

// `base_url` and `parent_id` come already in the form F.
template <Form F>
void write_item(std::string& out, std::string_view base_url, const cds::DlnaTrackRow& row,
                std::string_view parent_id) {
    Writer<F> w(out);
    w.template markup<"<item id=\"0/track/">();
    w.number(row.id);
    w.template markup<"\" parentID=\"">();
    w.formed(parent_id);
    w.template markup<"\" restricted=\"1\"><dc:title>">();
    w.text(row.title);
    w.template markup<"</dc:title>">();
    // One name fills both the creator and the artist element; without it neither is written.
    if (row.artist_name) {
        w.template markup<"<dc:creator>">();
        w.text(*row.artist_name);
        w.template markup<"</dc:creator><upnp:artist>">();
        w.text(*row.artist_name);
        w.template markup<"</upnp:artist>">();
    }
    if (row.album_title) {
        w.template markup<"<upnp:album>">();
        w.text(*row.album_title);
        w.template markup<"</upnp:album>">();
    }
    // The hash alone decides whether there is an artwork address. A missing format falls back to
    // the jpg extension.
    if (row.artwork_hash) {
        w.template markup<"<upnp:albumArtURI dlna:profileID=\"JPEG_TN\" "
                          "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\">">();
        w.formed(base_url);
        w.template markup<"/art/">();
        w.verbatim(*row.artwork_hash);
        w.template markup<".">();
        w.verbatim(row.artwork_format ? std::string_view(*row.artwork_format) : std::string_view("jpg"));
        w.template markup<"</upnp:albumArtURI>">();
    }
    w.template markup<"<upnp:class>object.item.audioItem.musicTrack</upnp:class><res protocolInfo=\"http-get:*:">();
    w.verbatim(http::audio_content_type(row.file_path));
    w.template markup<":">();
    w.template markup<kContentFeatures>();
    w.template markup<"\" duration=\"">();
    w.duration(row.duration_ms);
    // From here each attribute's markup first closes the quote of the one before it, and the
    // closing piece after the optional attributes ends whichever came last. An attribute added in
    // between has to leave its own quote open in the same way.
    w.template markup<"\" size=\"">();
    w.number(row.file_size);
    if (row.bitrate) {
        w.template markup<"\" bitrate=\"">();
        // DIDL-Lite gives the bitrate in bytes per second, and 1000 / 8 = 125 of them make one
        // kilobit per second: a stored 320 is written as 40000.
        w.number(*row.bitrate * 125);
    }
    if (row.sample_rate) {
        w.template markup<"\" sampleFrequency=\"">();
        w.number(*row.sample_rate);
    }
    if (row.channels) {
        w.template markup<"\" nrAudioChannels=\"">();
        w.number(*row.channels);
    }
    w.template markup<"\">">();
    w.formed(base_url);
    w.template markup<"/stream/">();
    w.number(row.id);
    w.template markup<"</res></item>">();
}

// The order in which renderers see the root's entries. RootCounts is indexed by the same
// positions, so reordering this array means reordering the counts too.
constexpr std::array<cds::ObjectKind, 5> kTopKinds = {cds::ObjectKind::Artists, cds::ObjectKind::Albums,
                                                      cds::ObjectKind::Genres, cds::ObjectKind::Playlists,
                                                      cds::ObjectKind::Folders};

}  // namespace

void append_escaped(std::string& out, std::string_view text) { append_replacing<entity_of>(out, text); }

// The input has to be in the document form still, since escaping is applied without looking at
// what the text holds. The counts pass through unchanged.
cds::BrowseResult in_form(cds::BrowseResult document, Form form) {
    if (form == Form::Escaped) document.result = escape_xml(document.result);
    return document;
}

// The lead is joined as it stands, so it must already be in its final form. The text is appended
// to the lead's own buffer, which makes use of any room reserved there.
cds::BrowseResult led(std::string lead, cds::BrowseResult result) {
    if (lead.empty()) return result;
    lead += result.result;
    result.result = std::move(lead);
    return result;
}

std::string escape_xml(std::string_view text) {
    std::string out;
    // An eighth on top is only an estimate; a text with many special characters makes the string
    // grow further.
    out.reserve(text.size() + text.size() / 8);
    append_escaped(out, text);
    return out;
}

void append_container(std::string& out, std::string_view id, std::string_view parent_id, std::string_view title,
                      std::optional<std::int64_t> child_count, Form form) {
    // The runtime form is turned into a template argument once here, so the writer does not test
    // it again for every piece. append() of ItemWriter does the same.
    if (form == Form::Document) {
        write_container<Form::Document>(out, id, parent_id, title, child_count);
    } else {
        write_container<Form::Escaped>(out, id, parent_id, title, child_count);
    }
}

std::string container_element(std::string_view id, std::string_view parent_id, std::string_view title,
                              std::optional<std::int64_t> child_count) {
    std::string out;
    append_container(out, id, parent_id, title, child_count);
    return out;
}

std::string duration_text(std::int64_t d) {
    std::string out;
    Writer<Form::Document>(out).duration(d);
    return out;
}

// Keeps its own copies, so the views given need not outlive the constructor. They are escaped here
// because write_item() appends both as already formed; passing them unescaped in the escaped form
// would break the enclosing Result.
ItemWriter::ItemWriter(std::string_view base_url, std::string_view parent_id, Form form)
    : base_url_(form == Form::Document ? std::string(base_url) : escape_xml(base_url)),
      parent_id_(form == Form::Document ? std::string(parent_id) : escape_xml(parent_id)),
      form_(form) {}

void ItemWriter::append(std::string& out, const cds::DlnaTrackRow& row) const {
    if (form_ == Form::Document) {
        write_item<Form::Document>(out, base_url_, row, parent_id_);
    } else {
        write_item<Form::Escaped>(out, base_url_, row, parent_id_);
    }
}

// Prepares the base URL and parent again at every call, so a loop over many rows is better served
// by one ItemWriter, as in items_result().
void append_item(std::string& out, std::string_view base_url, const cds::DlnaTrackRow& row,
                 std::string_view parent_id, Form form) {
    ItemWriter(base_url, parent_id, form).append(out, row);
}

std::string item_element(std::string_view base_url, const cds::DlnaTrackRow& row, std::string_view parent_id) {
    std::string out;
    append_item(out, base_url, row, parent_id);
    return out;
}

void open_document(std::string& out, std::size_t expected_entries, Form form) {
    const std::size_t per_entry = form == Form::Document ? kItemSizeGuess : kEscapedItemSizeGuess;
    // Counts what the string already holds, such as a lead, because reserve() takes the total
    // capacity. Twice the tags' length covers their entities in the escaped form; 500 escaped
    // entries add 500 * 1100 = 550000 bytes.
    out.reserve(out.size() + 2 * (kDocumentOpen.size() + kDocumentClose.size()) + expected_entries * per_entry);
    if (form == Form::Document) {
        out += kDocumentOpen;
    } else {
        append_escaped(out, kDocumentOpen);
    }
}

void close_document(std::string& out, Form form) {
    if (form == Form::Document) {
        out += kDocumentClose;
    } else {
        append_escaped(out, kDocumentClose);
    }
}

// Takes entries in the document form and copies them unchanged; the three lengths are exact, so
// the string is allocated at its final size.
std::string document(std::string_view entries) {
    std::string out;
    out.reserve(kDocumentOpen.size() + entries.size() + kDocumentClose.size());
    out += kDocumentOpen;
    out += entries;
    out += kDocumentClose;
    return out;
}

std::optional<std::string> container_for(cds::ObjectKind kind, const RootLabels& labels, std::int64_t child_count) {
    // Points into the caller's labels and is set by every case that does not return, so it is
    // never null when read below.
    const std::string* title = nullptr;
    switch (kind) {
        case cds::ObjectKind::Artists: title = &labels.artists; break;
        case cds::ObjectKind::Albums: title = &labels.albums; break;
        case cds::ObjectKind::Genres: title = &labels.genres; break;
        case cds::ObjectKind::Playlists: title = &labels.playlists; break;
        case cds::ObjectKind::Folders: title = &labels.folders; break;
        default: return std::nullopt;
    }
    const cds::ObjectId id{kind, 0, {}};
    return container_element(id.format(), id.parent(), *title, child_count);
}

// The lead comes first in the returned text, outside the DIDL-Lite element, and is not escaped or
// counted. The number returned is the number of rows given, while the total is the caller's and is
// passed on unchecked. No rows still give a complete, empty document.
cds::BrowseResult items_result(std::string_view base_url, std::string_view parent_id,
                               std::span<const cds::DlnaTrackRow> rows, std::int64_t total, Form form,
                               std::string lead) {
    std::string out = std::move(lead);
    open_document(out, rows.size(), form);
    const ItemWriter items(base_url, parent_id, form);
    for (const auto& row : rows) items.append(out, row);
    close_document(out, form);
    return cds::BrowseResult{std::move(out), static_cast<std::int64_t>(rows.size()), total};
}
// Built in the document form only; in_form() can escape it afterwards. An offset of 1 and a limit
// of 2 write Albums and Genres and return 2 of 5. A limit of zero or less, or an offset of 5 or
// more, gives an empty document whose total is still 5.
cds::BrowseResult root_children_result(const RootLabels& labels, const cds::RootCounts& counts, std::int64_t limit,
                                       std::int64_t offset) {
    std::string entries;
    std::int64_t written = 0;
    // A negative offset skips all five.
    const std::int64_t skip = offset < 0 ? static_cast<std::int64_t>(kTopKinds.size()) : offset;
    for (std::size_t i = 0; i < kTopKinds.size(); ++i) {
        if (static_cast<std::int64_t>(i) < skip) continue;
        if (written >= limit) break;
        // The dereference relies on container_for() having a case for each kind in kTopKinds; a
        // kind added to the array needs its case and label there as well.
        entries += *container_for(kTopKinds[i], labels, counts[i]);
        ++written;
    }
    return cds::BrowseResult{document(entries), written, static_cast<std::int64_t>(kTopKinds.size())};
}

// An absent entry is a valid, empty answer here, not an error; a caller that wants a fault for an
// unknown object has to decide that before.
cds::BrowseResult single_result(std::optional<std::string> entry) {
    if (!entry) return cds::BrowseResult{document(""), 0, 0};
    return cds::BrowseResult{document(*entry), 1, 1};
}

}  // namespace larkspin::dlna::didl
