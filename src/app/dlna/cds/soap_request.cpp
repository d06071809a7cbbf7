#include "app/dlna/cds/soap_request.hpp"

#include <array>

#include "core/base/decimal.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::dlna::cds {

namespace {

constexpr std::array<std::string_view, 3> kBrowseMarks = {":Browse>", "<Browse ", "<u:Browse"};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::int64_t number_arg(std::string_view body, std::string_view name) {
    const auto value = soap_arg(body, name);
    if (!value) return 0;
    return base::parse_signed_decimal<std::int64_t>(*value).value_or(0);
}

}  // namespace

std::optional<std::string> soap_arg(std::string_view body, std::string_view name) {
    const std::string open = std::string(name) + ">";
    const std::size_t at = body.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + open.size();
    const std::size_t end = body.find("</", start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string value(text::trim_white_space(body.substr(start, end - start)));
    // "&amp;" last, so that an escaped entity stays one entity.
    replace_all(value, "&lt;", "<");
    replace_all(value, "&gt;", ">");
    replace_all(value, "&quot;", "\"");
    replace_all(value, "&apos;", "'");
    replace_all(value, "&amp;", "&");
    return value;
}

std::optional<CdsAction> parse_action(std::string_view body) {
    for (std::string_view mark : kBrowseMarks) {
        if (body.find(mark) == std::string_view::npos) continue;
        BrowseRequest request;
        if (auto id = soap_arg(body, "ObjectID")) request.object_id = std::move(*id);
        if (auto flag = soap_arg(body, "BrowseFlag")) request.browse_flag = std::move(*flag);
        request.starting_index = number_arg(body, "StartingIndex");
        request.requested_count = number_arg(body, "RequestedCount");
        return request;
    }
    if (body.find("GetSearchCapabilities") != std::string_view::npos) return GetSearchCapabilities{};
    if (body.find("GetSortCapabilities") != std::string_view::npos) return GetSortCapabilities{};
    if (body.find("GetSystemUpdateID") != std::string_view::npos) return GetSystemUpdateID{};
    return std::nullopt;
}

}  // namespace larkspin::dlna::cds
