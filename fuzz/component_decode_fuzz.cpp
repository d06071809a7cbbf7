// Component files from anywhere: any bytes decode to a component or to a refusal with
// a text; a decoded component elaborates to its imports and exports or to a refusal;
// the checks against every plug-in world and the import check then answer too.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/plugins/world_types.hpp"
#include "core/wasm/component/decoder.hpp"
#include "core/wasm/component/elaborate.hpp"
#include "core/wasm/component/import_names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin::wasm::component;
    const auto decoded = decode_component(std::span(data, size));
    if (!decoded) {
        if (decoded.error().text().empty() || decoded.error().offset > size)
            std::abort();
        return 0;
    }
    for (const Definition& d : decoded->definitions) {
        if (const auto* m = std::get_if<CoreModuleRange>(&d.value); m && m->offset + m->size > size)
            std::abort();
    }
    const auto shape = elaborate(*decoded);
    if (!shape) {
        if (shape.error().text.empty())
            std::abort();
        return 0;
    }
    for (const auto& world : larkspin::plugins::world_types()) {
        const auto checked = check_exported_interface(*shape, world.interface_name, world.functions);
        if (!checked && checked.error().empty())
            std::abort();
    }
    const std::vector<std::string> host = {"larkspin:host/log@1.0.0", "wasi:io/streams@0.2.12"};
    (void)check_imports_provided(*shape, host);
    for (const NamedItem& e : shape->exports) {
        if (e.item.kind == Item::Kind::Instance) {
            for (const NamedItem& f : e.item.instance->exports) {
                if (f.item.kind == Item::Kind::Func)
                    (void)func_type_text(*f.item.func);
            }
        }
    }
    return 0;
}
