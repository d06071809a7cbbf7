#include "core/text/xml_names.hpp"

namespace larkspin::xml_names {

std::string_view local_name(std::string_view qualified) noexcept {
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

namespace {

// Whether the qualified name `name` has that local name, in one pass over it:
// readers ask this of every node and attribute they meet.
bool local_name_is(const char* name, std::string_view local) noexcept {
    const char* local_start = name;
    const char* end = name;
    for (; *end != '\0'; ++end)
        if (*end == ':') local_start = end + 1;
    return std::string_view(local_start, static_cast<std::size_t>(end - local_start)) == local;
}

}  // namespace

bool has_name(const pugi::xml_node& node, std::string_view local) noexcept {
    return node.type() == pugi::node_element && local_name_is(node.name(), local);
}

pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view local) noexcept {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (local_name_is(a.name(), local)) return a;
    return {};
}

std::optional<std::string> load(pugi::xml_document& doc, std::string_view text) {
    const auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                        pugi::encoding_utf8);
    if (result) return std::nullopt;
    return std::string(result.description()) + " at offset " + std::to_string(result.offset);
}

}  // namespace larkspin::xml_names
