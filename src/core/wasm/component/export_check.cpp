#include "core/wasm/component/export_check.hpp"

namespace larkspin::wasm::component {
namespace {

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

}  // namespace

tl::expected<void, std::string> check_exported_interface(const ComponentShape& component,
                                                         std::string_view interface_name,
                                                         std::span<const ExpectedFunction> functions)
{
    const Item* exported = nullptr;
    for (const NamedItem& e : component.exports) {
        if (e.name == interface_name && e.item.kind == Item::Kind::Instance)
            exported = &e.item;
    }
    if (!exported)
        return tl::unexpected("no exported instance named " + quoted(interface_name));
    std::vector<const Item*> found;
    for (const ExpectedFunction& f : functions) {
        const Item* item = exported->instance->find(f.name);
        if (!item || item->kind != Item::Kind::Func)
            return tl::unexpected("instance export " + quoted(interface_name) + " does not have export " +
                                  quoted(f.name));
        found.push_back(item);
    }
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (!same_func_type(*found[i]->func, functions[i].type))
            return tl::unexpected("type mismatch for function " + quoted(functions[i].name) + " of " +
                                  quoted(interface_name) + ": expected " + func_type_text(functions[i].type) +
                                  ", found " + func_type_text(*found[i]->func));
    }
    return {};
}

}  // namespace larkspin::wasm::component
