// The plug-in call benchmark's component side: the same add as the core module's,
// and a string round trip, called through a component instance (canonical ABI,
// lifting, post-return) in an engine store; and a whole call of the JavaScript
// plug-in as the host makes every call (read the file, load, link, instantiate,
// call once). Compiled as C++20 beside the C++17 main file, whose bare
// interpreter call and load are the yardsticks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <variant>

#include "core/wasm/component/decoder.hpp"
#include "core/wasm/component/instance.hpp"
#include "core/wasm/wasi/wasi.hpp"
#include "support/byte_files.hpp"
#include "support/js_plugin_files.hpp"
#include "support/plugin_log.hpp"
#include "support/plugin_toolchain.hpp"

namespace larkspin::bench {
namespace {

// The largest core module of a component and the components nested in it.
void largest_module(const wasm::component::Component& component, wasm::component::CoreModuleRange& best)
{
    for (const auto& d : component.definitions) {
        const auto* range = std::get_if<wasm::component::CoreModuleRange>(&d.value);
        if (range && range->size > best.size)
            best = *range;
        if (const auto* nested = std::get_if<std::shared_ptr<const wasm::component::Component>>(&d.value))
            largest_module(**nested, best);
    }
}

JsPluginFiles make_js_plugin_files()
{
    auto plugin = test::js_source_plugin();
    if (!plugin)
        throw std::runtime_error(plugin.error());
    JsPluginFiles files{plugin->component.string(), (plugin->component.parent_path() / "engine.core.wasm").string(),
                        plugin->transpiled.string()};
    const auto bytes = test::read_file(plugin->component);
    auto decoded = wasm::component::decode_component(bytes);
    if (!decoded)
        throw std::runtime_error(decoded.error().text());
    wasm::component::CoreModuleRange core;
    largest_module(*decoded, core);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(core.offset);
    test::write_file(files.core_module,
                     std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(core.size)));
    return files;
}

}  // namespace

const JsPluginFiles& js_plugin_files()
{
    static const JsPluginFiles files = make_js_plugin_files();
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

// One call as the host makes each: the file read afresh, decoded, checked, its
// core modules rewritten for fuel and loaded, WASI and the log linked, a new store
// under the default limits, instantiation, and `resolve` once.
void BM_JsPluginWholeCall(benchmark::State& state)
{
    const auto& files = larkspin::bench::js_plugin_files();
    const Engine engine(RuntimeLimits{}, [] { return std::uint64_t{0}; });
    for (auto _ : state) {
        std::vector<larkspin::test::LogLine> log;
        component::Linker linker = wasi::wasi_interfaces();
        linker.push_back(larkspin::test::log_interface(log));
        Store store(engine);
        auto instance =
            component::instantiate_component(store, engine, larkspin::test::read_file(files.component), linker);
        if (!instance) {
            state.SkipWithError(call_failure_text(instance.error()).c_str());
            return;
        }
        auto resolve = (*instance)->function("larkspin:source/provider@1.0.0", "resolve");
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
