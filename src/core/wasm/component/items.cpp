/*
 * Finds an instance type's export by name and gives item kinds their wording for messages.
 */
#include "core/wasm/component/items.hpp"

namespace larkspin::wasm::component {

const Item* InstanceType::find(std::string_view name) const noexcept
{
    // Searches in declaration order, so the first of two equal names wins. The pointer is good
    // while `exports` is unchanged.
    for (const NamedItem& e : exports) {
        if (e.name == name)
            return &e.item;
    }
    return nullptr;
}

std::string_view item_kind_text(Item::Kind kind) noexcept
{
    switch (kind) {
    case Item::Kind::Func: return "function";
    case Item::Kind::Type: return "type";
    case Item::Kind::Instance: return "instance";
    case Item::Kind::Component: return "component";
    case Item::Kind::CoreModule: return "core module";
    }
    return "item";
}

}  // namespace larkspin::wasm::component
