// The cost of calling into a plug-in: a direct C++ call, a bare call
// through wabt's interpreter, and the same call through the engine (its store, its
// fuel counter and checks), and through a component (plugin_call_component.cpp).
// A loop shows what the fuel charges at loop headers cost. For the 12 MB
// JavaScript plug-in, the host's whole call (plugin_call_component.cpp) stands
// beside wabt's bare load of its core module, the bulk of that call, and beside
// node running the same component as jco transpiles it.
//
// Compiled as C++17: the bare side includes the interpreter's headers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/wasm/engine/engine.hpp"
#include "support/child_process.hpp"
#include "support/js_plugin_files.hpp"
#include "support/wasm_sum_loop.hpp"
#include "wabt/binary-reader.h"
#include "wabt/error.h"
#include "wabt/interp/binary-reader-interp.h"
#include "wabt/interp/interp.h"

namespace {

namespace interp = wabt::interp;

constexpr std::int32_t kLoopSteps = 1'000'000;

const std::vector<std::uint8_t>& module_bytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        char dir[] = "/tmp/plugin-call-bench-XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
        const std::string wat = std::string(dir) + "/m.wat";
        const std::string wasm = std::string(dir) + "/m.wasm";
        std::ofstream(wat) << larkspin::test::kSumLoopModule;
        if (std::system(("wat2wasm " + wat + " -o " + wasm).c_str()) != 0) throw std::runtime_error("wat2wasm");
        std::ifstream in(wasm, std::ios::binary);
        std::vector<std::uint8_t> out((std::istreambuf_iterator<char>(in)), {});
        std::remove(wat.c_str());
        std::remove(wasm.c_str());
        std::remove(dir);
        return out;
    }();
    return bytes;
}

__attribute__((noinline)) std::int32_t direct_add(std::int32_t a, std::int32_t b) { return a + b; }

void BM_DirectCall(benchmark::State& state) {
    std::int32_t a = 1;
    for (auto _ : state) {
        a = direct_add(a, 2);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_DirectCall);

// wabt alone: the module as compiled, no rewrite, no limits.
struct BareInstance {
    interp::Store store;
    interp::Instance::Ptr instance;
    interp::Func::Ptr add;
    interp::Func::Ptr sum_to;

    BareInstance() {
        interp::ModuleDesc desc;
        wabt::Errors errors;
        const auto& bytes = module_bytes();
        if (wabt::Failed(interp::ReadBinaryInterp("bench", bytes.data(), bytes.size(), wabt::ReadBinaryOptions(),
                                                  &errors, &desc)))
            throw std::runtime_error("bare load");
        auto module = interp::Module::New(store, desc);
        interp::Trap::Ptr trap;
        instance = interp::Instance::Instantiate(store, module.ref(), {}, &trap);
        add = store.UnsafeGet<interp::Func>(instance->exports()[0]);
        sum_to = store.UnsafeGet<interp::Func>(instance->exports()[1]);
    }
};

void bare_call(benchmark::State& state, bool loop) {
    BareInstance bare;
    interp::Values params = loop ? interp::Values{interp::Value::Make(kLoopSteps)}
                                 : interp::Values{interp::Value::Make(std::int32_t{1}), interp::Value::Make(std::int32_t{2})};
    interp::Values results;
    interp::Trap::Ptr trap;
    for (auto _ : state) {
        results.clear();
        if (wabt::Failed((loop ? bare.sum_to : bare.add)->Call(bare.store, params, results, &trap)))
            state.SkipWithError("trap");
        benchmark::DoNotOptimize(results);
    }
}

void BM_BareCoreCall(benchmark::State& state) { bare_call(state, false); }
BENCHMARK(BM_BareCoreCall);

void BM_BareCoreLoop(benchmark::State& state) { bare_call(state, true); }
BENCHMARK(BM_BareCoreLoop)->Unit(benchmark::kMillisecond);

// Through the engine: the rewritten module in a limited store.
void metered_call(benchmark::State& state, bool loop) {
    using namespace larkspin::wasm;
    RuntimeLimits limits;
    limits.fuel = ~std::uint64_t{0};
    const Engine engine(limits, [] { return std::uint64_t{0}; });
    const auto& bytes = module_bytes();
    auto module = engine.load_module(bytes.data(), bytes.size());
    if (!module) {
        state.SkipWithError(module.error().message.c_str());
        return;
    }
    Store store(engine);
    const InstanceHandle instance = *store.instantiate(*module, {});
    const Extern func = *store.export_of(instance, loop ? "sum_to" : "add");
    const std::vector<Value> args = loop ? std::vector<Value>{Value{kLoopSteps}} : std::vector<Value>{Value{1}, Value{2}};
    for (auto _ : state) {
        auto result = store.call(func, args);
        if (!result) state.SkipWithError(result.error().message.c_str());
        benchmark::DoNotOptimize(result);
    }
}

void BM_MeteredCoreCall(benchmark::State& state) { metered_call(state, false); }
BENCHMARK(BM_MeteredCoreCall);

void BM_MeteredCoreLoop(benchmark::State& state) { metered_call(state, true); }
BENCHMARK(BM_MeteredCoreLoop)->Unit(benchmark::kMillisecond);

// wabt alone on the JavaScript plug-in's engine module: read the file, decode and
// validate it, make the module. No rewrite, no instance.
void BM_JsPluginBareCoreLoad(benchmark::State& state) {
    const std::string path = larkspin::bench::js_plugin_files().core_module;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        interp::Store store;
        interp::ModuleDesc desc;
        wabt::Errors errors;
        if (wabt::Failed(interp::ReadBinaryInterp("plugin", bytes.data(), bytes.size(), wabt::ReadBinaryOptions(),
                                                  &errors, &desc))) {
            state.SkipWithError("bare load");
            return;
        }
        auto module = interp::Module::New(store, desc);
        benchmark::DoNotOptimize(module);
    }
}
BENCHMARK(BM_JsPluginBareCoreLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// node on the same component: one process per call, as the host builds everything
// per call. The time is what the script measures inside node (import, which
// compiles and instantiates the core modules, and one `resolve`); process_ms adds
// node's own start.
void BM_JsPluginNodeWholeCall(benchmark::State& state) {
    const auto& files = larkspin::bench::js_plugin_files();
    const std::vector<std::string> argv{"node", std::string(LARKSPIN_BENCH_TOOLS) + "/plugin_call_node.mjs",
                                        files.transpiled};
    double process_ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto printed = larkspin::bench::program_output(argv);
        process_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!printed) {
            state.SkipWithError("node failed");
            return;
        }
        state.SetIterationTime(std::stod(*printed) / 1000.0);
    }
    state.counters["process_ms"] = benchmark::Counter(process_ms / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_JsPluginNodeWholeCall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
