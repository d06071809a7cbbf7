#include "app/dlna/cds/didl.hpp"

#include <charconv>

#include "app/dlna/http/content_types.hpp"

namespace larkspin::dlna::didl {

namespace {

constexpr std::string_view kDocumentOpen =
    "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
constexpr std::string_view kDocumentClose = "</DIDL-Lite>";
// About what one item takes, so that a page is written without regrowing.
constexpr std::size_t kItemSizeGuess = 900;

void append_number(std::string& out, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_two_digits(std::string& out, std::int64_t value) {
    if (value < 10) out += '0';
    append_number(out, value);
}

void append_element(std::string& out, std::string_view name, std::string_view escaped_text) {
    out += '<';
    out += name;
    out += '>';
    out += escaped_text;
    out += "</";
    out += name;
    out += '>';
}

void append_escaped_element(std::string& out, std::string_view name, std::string_view text) {
    out += '<';
    out += name;
    out += '>';
    append_escaped(out, text);
    out += "</";
    out += name;
    out += '>';
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

void append_number_attribute(std::string& out, std::string_view name, std::int64_t value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_number(out, value);
    out += '"';
}

void append_duration(std::string& out, std::int64_t d) {
    const std::int64_t hours = d / 3'600'000;
    const std::int64_t minutes = (d / 1000 % 3600) / 60;
    const std::int64_t seconds = d / 1000 % 60;
    append_number(out, hours);
    out += ':';
    append_two_digits(out, minutes);
    out += ':';
    append_two_digits(out, seconds);
    out += ".000";
}

std::string_view entity_of(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        default: return {};
    }
}

constexpr std::array<cds::ObjectKind, 5> kTopKinds = {cds::ObjectKind::Artists, cds::ObjectKind::Albums,
                                                      cds::ObjectKind::Genres, cds::ObjectKind::Playlists,
                                                      cds::ObjectKind::Folders};

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
    // Runs without a special character are copied whole.
    static constexpr auto kSpecial = [] {
        std::array<bool, 256> special{};
        for (unsigned char c : std::string_view("&<>\"'")) special[c] = true;
        return special;
    }();
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!kSpecial[static_cast<unsigned char>(text[i])]) continue;
        const std::string_view entity = entity_of(text[i]);
        out.append(text.data() + run, i - run);
        out += entity;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string escape_xml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    append_escaped(out, text);
    return out;
}

void append_container(std::string& out, std::string_view id, std::string_view parent_id, std::string_view title,
                      std::optional<std::int64_t> child_count) {
    out += "<container";
    append_attribute(out, "id", id);
    append_attribute(out, "parentID", parent_id);
    append_attribute(out, "restricted", "1");
    if (child_count) append_number_attribute(out, "childCount", *child_count);
    out += '>';
    append_escaped_element(out, "dc:title", title);
    append_element(out, "upnp:class", "object.container.storageFolder");
    out += "</container>";
}

std::string container_element(std::string_view id, std::string_view parent_id, std::string_view title,
                              std::optional<std::int64_t> child_count) {
    std::string out;
    append_container(out, id, parent_id, title, child_count);
    return out;
}

std::string duration_text(std::int64_t d) {
    std::string out;
    append_duration(out, d);
    return out;
}

void append_item(std::string& out, std::string_view base_url, const cds::DlnaTrackRow& row,
                 std::string_view parent_id) {
    out += "<item id=\"0/track/";
    append_number(out, row.id);
    out += '"';
    append_attribute(out, "parentID", parent_id);
    append_attribute(out, "restricted", "1");
    out += '>';
    append_escaped_element(out, "dc:title", row.title);
    if (row.artist_name) {
        append_escaped_element(out, "dc:creator", *row.artist_name);
        append_escaped_element(out, "upnp:artist", *row.artist_name);
    }
    if (row.album_title) append_escaped_element(out, "upnp:album", *row.album_title);
    if (row.artwork_hash) {
        out += "<upnp:albumArtURI";
        append_attribute(out, "dlna:profileID", "JPEG_TN");
        append_attribute(out, "xmlns:dlna", "urn:schemas-dlna-org:metadata-1-0/");
        out += '>';
        out += base_url;
        out += "/art/";
        out += *row.artwork_hash;
        out += '.';
        out += row.artwork_format ? std::string_view(*row.artwork_format) : std::string_view("jpg");
        out += "</upnp:albumArtURI>";
    }
    append_element(out, "upnp:class", "object.item.audioItem.musicTrack");
    out += "<res protocolInfo=\"http-get:*:";
    out += http::audio_content_type(row.file_path);
    out += ':';
    out += http::kDlnaContentFeatures;
    out += "\" duration=\"";
    append_duration(out, row.duration_ms);
    out += '"';
    append_number_attribute(out, "size", row.file_size);
    if (row.bitrate) append_number_attribute(out, "bitrate", *row.bitrate * 125);
    if (row.sample_rate) append_number_attribute(out, "sampleFrequency", *row.sample_rate);
    if (row.channels) append_number_attribute(out, "nrAudioChannels", *row.channels);
    out += '>';
    out += base_url;
    out += "/stream/";
    append_number(out, row.id);
    out += "</res></item>";
}

std::string item_element(std::string_view base_url, const cds::DlnaTrackRow& row, std::string_view parent_id) {
    std::string out;
    append_item(out, base_url, row, parent_id);
    return out;
}

void open_document(std::string& out, std::size_t expected_entries) {
    out.reserve(out.size() + kDocumentOpen.size() + kDocumentClose.size() + expected_entries * kItemSizeGuess);
    out += kDocumentOpen;
}

void close_document(std::string& out) { out += kDocumentClose; }

std::string document(std::string_view entries) {
    std::string out;
    out.reserve(kDocumentOpen.size() + entries.size() + kDocumentClose.size());
    out += kDocumentOpen;
    out += entries;
    out += kDocumentClose;
    return out;
}

std::optional<std::string> container_for(cds::ObjectKind kind, const RootLabels& labels, std::int64_t child_count) {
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

cds::BrowseResult items_result(std::string_view base_url, std::string_view parent_id,
                               std::span<const cds::DlnaTrackRow> rows, std::int64_t total) {
    std::string out;
    open_document(out, rows.size());
    for (const auto& row : rows) append_item(out, base_url, row, parent_id);
    close_document(out);
    return cds::BrowseResult{std::move(out), static_cast<std::int64_t>(rows.size()), total};
}
cds::BrowseResult root_children_result(const RootLabels& labels, const cds::RootCounts& counts, std::int64_t limit,
                                       std::int64_t offset) {
    std::string entries;
    std::int64_t written = 0;
    // A negative offset skips all five.
    const std::int64_t skip = offset < 0 ? static_cast<std::int64_t>(kTopKinds.size()) : offset;
    for (std::size_t i = 0; i < kTopKinds.size(); ++i) {
        if (static_cast<std::int64_t>(i) < skip) continue;
        if (written >= limit) break;
        entries += *container_for(kTopKinds[i], labels, counts[i]);
        ++written;
    }
    return cds::BrowseResult{document(entries), written, static_cast<std::int64_t>(kTopKinds.size())};
}

cds::BrowseResult single_result(std::optional<std::string> entry) {
    if (!entry) return cds::BrowseResult{document(""), 0, 0};
    return cds::BrowseResult{document(*entry), 1, 1};
}

}  // namespace larkspin::dlna::didl
