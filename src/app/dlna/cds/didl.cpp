#include "app/dlna/cds/didl.hpp"

#include "app/dlna/http/content_types.hpp"

namespace larkspin::dlna::didl {

namespace {

std::string two_digits(std::int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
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

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

constexpr std::array<cds::ObjectKind, 5> kTopKinds = {cds::ObjectKind::Artists, cds::ObjectKind::Albums,
                                                      cds::ObjectKind::Genres, cds::ObjectKind::Playlists,
                                                      cds::ObjectKind::Folders};

}  // namespace

std::string escape_xml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string container_element(std::string_view id, std::string_view parent_id, std::string_view title,
                              std::optional<std::int64_t> child_count) {
    std::string out = "<container";
    append_attribute(out, "id", id);
    append_attribute(out, "parentID", parent_id);
    append_attribute(out, "restricted", "1");
    if (child_count) append_attribute(out, "childCount", std::to_string(*child_count));
    out += '>';
    append_element(out, "dc:title", escape_xml(title));
    append_element(out, "upnp:class", "object.container.storageFolder");
    out += "</container>";
    return out;
}

std::string duration_text(std::int64_t d) {
    const std::int64_t hours = d / 3'600'000;
    const std::int64_t minutes = (d / 1000 % 3600) / 60;
    const std::int64_t seconds = d / 1000 % 60;
    return std::to_string(hours) + ":" + two_digits(minutes) + ":" + two_digits(seconds) + ".000";
}

std::string item_element(std::string_view base_url, const cds::DlnaTrackRow& row, std::string_view parent_id) {
    std::string out = "<item";
    append_attribute(out, "id", "0/track/" + std::to_string(row.id));
    append_attribute(out, "parentID", parent_id);
    append_attribute(out, "restricted", "1");
    out += '>';
    append_element(out, "dc:title", escape_xml(row.title));
    if (row.artist_name) {
        const std::string artist = escape_xml(*row.artist_name);
        append_element(out, "dc:creator", artist);
        append_element(out, "upnp:artist", artist);
    }
    if (row.album_title) append_element(out, "upnp:album", escape_xml(*row.album_title));
    if (row.artwork_hash) {
        out += "<upnp:albumArtURI";
        append_attribute(out, "dlna:profileID", "JPEG_TN");
        append_attribute(out, "xmlns:dlna", "urn:schemas-dlna-org:metadata-1-0/");
        out += '>';
        out += base_url;
        out += "/art/" + *row.artwork_hash + "." + row.artwork_format.value_or("jpg");
        out += "</upnp:albumArtURI>";
    }
    append_element(out, "upnp:class", "object.item.audioItem.musicTrack");
    out += "<res";
    append_attribute(out, "protocolInfo",
                     "http-get:*:" + std::string(http::audio_content_type(row.file_path)) + ":" +
                         std::string(http::kDlnaContentFeatures));
    append_attribute(out, "duration", duration_text(row.duration_ms));
    append_attribute(out, "size", std::to_string(row.file_size));
    if (row.bitrate) append_attribute(out, "bitrate", std::to_string(*row.bitrate * 125));
    if (row.sample_rate) append_attribute(out, "sampleFrequency", std::to_string(*row.sample_rate));
    if (row.channels) append_attribute(out, "nrAudioChannels", std::to_string(*row.channels));
    out += '>';
    out += base_url;
    out += "/stream/" + std::to_string(row.id);
    out += "</res></item>";
    return out;
}

std::string document(std::string_view entries) {
    std::string out =
        "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
    out += entries;
    out += "</DIDL-Lite>";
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
    std::string entries;
    for (const auto& row : rows) entries += item_element(base_url, row, parent_id);
    return cds::BrowseResult{document(entries), static_cast<std::int64_t>(rows.size()), total};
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
