// The plug-in call benchmark's component side: the same add as the core module's,
// and a string round trip, called through a component instance (canonical ABI,
// lifting, post-return) in an engine store. Compiled as C++20 beside the C++17
// main file, whose bare interpreter call is the yardstick.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "core/wasm/component/instance.hpp"

namespace {

using namespace larkspin::wasm;

std::vector<std::uint8_t> bench_component()
{
    std::ifstream in(std::string(LARKSPIN_SOURCE_DIR) + "/tests/fixtures/plugins/bench.wasm", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void component_call(benchmark::State& state, const char* function, std::vector<component::Value> args)
{
    RuntimeLimits limits;
    limits.fuel = ~std::uint64_t{0};
    const Engine engine(limits, [] { return std::uint64_t{0}; });
    Store store(engine);
    auto instance = component::instantiate_component(store, engine, bench_component(), {});
    if (!instance) {
        state.SkipWithError(instance.error().message.c_str());
        return;
    }
    auto func = (*instance)->function("larkspin:bench/calls@1.0.0", function);
    if (!func) {
        state.SkipWithError(func.error().message.c_str());
        return;
    }
    for (auto _ : state) {
        auto result = (*instance)->call(*func, args);
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}

void BM_ComponentAdd(benchmark::State& state)
{
    component_call(state, "add",
                   {component::Value::unsigned_integer(1), component::Value::unsigned_integer(2)});
}
BENCHMARK(BM_ComponentAdd);

void BM_ComponentGreet(benchmark::State& state)
{
    component_call(state, "greet", {component::Value::string("Sigur Rós")});
}
BENCHMARK(BM_ComponentGreet);

}  // namespace
