// Core modules from anywhere through the metering rewrite: any bytes are rewritten
// or refused with a text, and what was rewritten can be walked again (the rewrite
// writes only structure it can read back).
#include <cstdint>
#include <cstdlib>

#include "core/wasm/engine/metering.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin::wasm;
    const auto metered = instrument_module(data, size, 1024);
    if (!metered) {
        if (metered.error().empty()) std::abort();
        return 0;
    }
    const auto again = instrument_module(metered->bytes.data(), metered->bytes.size(), 1024);
    if (!again || again->own_imports != metered->own_imports + 2) std::abort();
    return 0;
}
