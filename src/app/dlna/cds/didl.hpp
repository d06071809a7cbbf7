#pragma once
// The DIDL-Lite text of Browse answers: containers renderers open and items they
// play, written as the exact run of text renderers parse (no whitespace between
// elements, attributes in a fixed order). Pure formatting; cannot fail.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/dlna/cds/object_id.hpp"
#include "app/dlna/cds/track_row.hpp"
#include "app/dlna/root_labels.hpp"

namespace larkspin::dlna::cds {

// One Browse answer: the document unescaped, the entries in it and the total.
struct BrowseResult {
    std::string result;
    std::int64_t number_returned = 0;
    std::int64_t total_matches = 0;
};

// The child counts of the five top containers, in their fixed order.
using RootCounts = std::array<std::int64_t, 5>;

}  // namespace larkspin::dlna::cds

namespace larkspin::dlna::didl {

// How a document is written: as the DIDL-Lite text itself, or escaped once more
// as the text of a SOAP Result element, the form every Browse answer carries. The
// escaped form is byte for byte escape_xml of the document, written in one pass.
enum class Form : std::uint8_t { Document, Escaped };

// Escapes & < > " ' as entities; everything else is copied, so escaping twice
// escapes the ampersands again.
std::string escape_xml(std::string_view text);
// The same, written onto the end of `out`.
void append_escaped(std::string& out, std::string_view text);
// The document form of a small result turned into `form`.
cds::BrowseResult in_form(cds::BrowseResult document, Form form);
// The result with `lead` written before its text (see cds::browse()).
cds::BrowseResult led(std::string lead, cds::BrowseResult result);

// A storage-folder container; no childCount attribute without a count.
void append_container(std::string& out, std::string_view id, std::string_view parent_id, std::string_view title,
                      std::optional<std::int64_t> child_count, Form form = Form::Document);
std::string container_element(std::string_view id, std::string_view parent_id, std::string_view title,
                              std::optional<std::int64_t> child_count);
// A music-track item pointing at the stream and artwork routes under `base_url`.
void append_item(std::string& out, std::string_view base_url, const cds::DlnaTrackRow& row,
                 std::string_view parent_id, Form form = Form::Document);
std::string item_element(std::string_view base_url, const cds::DlnaTrackRow& row, std::string_view parent_id);
// The items of one page, whose base URL and parent it writes in the page's form
// once rather than for every item.
class ItemWriter {
public:
    ItemWriter(std::string_view base_url, std::string_view parent_id, Form form);
    void append(std::string& out, const cds::DlnaTrackRow& row) const;

private:
    std::string base_url_;
    std::string parent_id_;
    Form form_;
};
// The "H:MM:SS.000" form of a duration.
std::string duration_text(std::int64_t duration_ms);
// Wraps entries into the DIDL-Lite element.
std::string document(std::string_view entries);
// The same, written in place: the start tag (room reserved for about
// `expected_entries` entries), the entries appended, then the end tag.
void open_document(std::string& out, std::size_t expected_entries, Form form = Form::Document);
void close_document(std::string& out, Form form = Form::Document);

// The entry of one of the five top containers; none for every other kind.
std::optional<std::string> container_for(cds::ObjectKind kind, const RootLabels& labels, std::int64_t child_count);

cds::BrowseResult items_result(std::string_view base_url, std::string_view parent_id,
                               std::span<const cds::DlnaTrackRow> rows, std::int64_t total,
                               Form form = Form::Document, std::string lead = {});
// The five top containers, `offset` skipped and at most `limit` taken; total 5.
cds::BrowseResult root_children_result(const RootLabels& labels, const cds::RootCounts& counts, std::int64_t limit,
                                       std::int64_t offset);
// One entry (1 and 1), or the empty document (0 and 0).
cds::BrowseResult single_result(std::optional<std::string> entry);

}  // namespace larkspin::dlna::didl
