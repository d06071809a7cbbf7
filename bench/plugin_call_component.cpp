// The plug-in call benchmark's component side: the same add as the core module's,
// and a string round trip, called through a component instance (canonical ABI,
// lifting, post-return) in an engine store; and a whole call of the JavaScript
// plug-in as the host makes every call (read the file, load, link, instantiate,
// call once). Compiled as C++20 beside the C++17 main file, whose bare
// interpreter call and load are the yardsticks.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/plugins/world_types.hpp"
#include "core/wasm/component/instance.hpp"
#include "core/wasm/wasi/wasi.hpp"
#include "support/byte_files.hpp"
#include "support/js_plugin_files.hpp"
#include "support/plugin_log.hpp"
#include "support/plugin_toolchain.hpp"

namespace larkspin::bench {

const JsPluginFiles& js_plugin_files()
{
    static const JsPluginFiles files = [] {
        auto plugin = test::js_source_plugin();
        if (!plugin)
            throw std::runtime_error(plugin.error());
        return JsPluginFiles{plugin->component.string(), plugin->core_module.string(), plugin->transpiled.string()};
    }();
    return files;
}

}  // namespace larkspin::bench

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

// One call as the host makes each: the file read afresh, decoded, checked against
// the source world, its core modules rewritten for fuel and loaded, WASI and the log
// linked, a new store under the default limits, instantiation, and `resolve` once.
void BM_JsPluginWholeCall(benchmark::State& state)
{
    const auto& files = larkspin::bench::js_plugin_files();
    const auto* world = larkspin::plugins::find_world_types(larkspin::plugins::kSourceWorld);
    const Engine engine(RuntimeLimits{}, [] { return std::uint64_t{0}; });
    for (auto _ : state) {
        std::vector<larkspin::test::LogLine> log;
        component::Linker linker = wasi::wasi_interfaces();
        linker.push_back(larkspin::test::log_interface(log));
        Store store(engine);
        auto instance = component::instantiate_component(store, engine, larkspin::test::read_file(files.component),
                                                         linker,
                                                         component::WorldExport{world->interface_name, world->functions});
        if (!instance) {
            state.SkipWithError(call_failure_text(instance.error()).c_str());
            return;
        }
        auto resolve = (*instance)->function(world->interface_name, "resolve");
        if (!resolve) {
            state.SkipWithError(call_failure_text(resolve.error()).c_str());
            return;
        }
        const std::vector<component::Value> args{component::Value::string("Sigur Rós")};
        auto result = (*instance)->call(*resolve, args);
        if (!result) {
            state.SkipWithError(call_failure_text(result.error()).c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_JsPluginWholeCall)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
