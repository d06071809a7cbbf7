/*
 * Matches pugixml elements and attributes by the part of their name after the prefix, and loads a
 * document with any parse failure turned into text.
 */
#include "core/text/xml_names.hpp"

namespace larkspin::xml_names {

std::string_view local_name(std::string_view qualified) noexcept {
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool has_name(const pugi::xml_node& node, std::string_view local) noexcept {
    return node.type() == pugi::node_element && same_name(local_name_of(node.name()), local);
}

pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view local) noexcept {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (same_name(local_name_of(a.name()), local)) return a;
    return {};
}

std::optional<std::string> load(pugi::xml_document& doc, std::string_view text) {
    // `parse_ws_pcdata` keeps white-space-only text, which the default flags drop, and naming
    // UTF-8 stops pugixml guessing the encoding. The bytes are copied, so `text` need not outlive
    // `doc`.
    const auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                        pugi::encoding_utf8);
    if (result) return std::nullopt;
    return std::string(result.description()) + " at offset " + std::to_string(result.offset);
}

}  // namespace larkspin::xml_names
