// Values handed back by a component that lies: the input is the component's memory,
// and the core values of every plug-in world's results (and of a table of other
// types) are read from its first bytes. Lifting answers a value or a trap with a
// text; a lifted value lowers again and lifts back equal.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "core/plugins/world_types.hpp"
#include "core/wasm/component/canonical_abi.hpp"
#include "core/wasm/component/type_builders.hpp"

namespace {

using namespace larkspin::wasm::component;

std::uint32_t word(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

const std::vector<ValTypeRef>& other_types()
{
    namespace t = types;
    static const std::vector<ValTypeRef> all = {
        t::list(t::tuple({t::u8(), t::s16(), t::f64()})),
        t::variant({{"a", t::f32()}, {"b", t::u64()}, {"c", nullptr}, {"d", t::string()}}),
        t::flags({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
        t::list(t::list(t::character())),
        t::option(t::result(t::s8(), t::list(t::u8()))),
    };
    return all;
}

void lift_and_relower(std::vector<std::uint8_t>& memory, const ValType& type, StringEncoding encoding,
                      std::span<const CoreValue> results)
{
    AbiContext cx;
    cx.memory.bytes = memory;
    cx.encoding = encoding;
    cx.lift_budget = 1 << 24;
    std::size_t pos = 0;
    const auto lifted = lift_flat(cx, type, results, pos);
    if (!lifted) {
        if (lifted.error().text.empty())
            std::abort();
        return;
    }
    // Lower into a fresh memory of its own and read it back.
    std::vector<std::uint8_t> fresh(16, 0);
    AbiContext out;
    out.encoding = encoding;
    out.memory.bytes = fresh;
    out.memory.realloc = [&fresh](std::uint32_t, std::uint32_t, std::uint32_t align,
                                  std::uint32_t new_size) -> tl::expected<ReallocResult, AbiError> {
        std::size_t at = (fresh.size() + align - 1) / align * align;
        if (at + new_size > (64u << 20))
            return tl::unexpected(AbiError{"out of memory"});
        fresh.resize(at + new_size);
        return ReallocResult{static_cast<std::uint32_t>(at), fresh};
    };
    CoreValues flat;
    if (!lower_flat(out, *lifted, type, flat))
        std::abort();
    std::size_t again = 0;
    const auto back = lift_flat(out, type, flat, again);
    if (!back || !(*back == *lifted))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> memory(data, data + size);
    const StringEncoding encoding = static_cast<StringEncoding>(size > 0 ? data[0] % 3 : 0);
    std::vector<CoreValue> results;
    for (const auto& world : larkspin::plugins::world_types()) {
        for (const auto& f : world.functions) {
            // Every world result spills to memory: one pointer.
            results = {CoreValue::i32(word(memory, 4))};
            AbiContext cx;
            cx.memory.bytes = memory;
            cx.encoding = encoding;
            cx.lift_budget = 1 << 24;
            std::optional<Value> value;
            const auto lifted = lift_call_result(cx, f.type, results, value);
            if (!lifted && lifted.error().text.empty())
                std::abort();
        }
    }
    for (const ValTypeRef& type : other_types()) {
        results.clear();
        std::size_t at = 8;
        for (CoreType core : flatten(*type)) {
            results.push_back(CoreValue{core, word(memory, at)});
            at += 4;
        }
        lift_and_relower(memory, *type, encoding, results);
    }
    return 0;
}
