/*
 * Runs real plug-in components end to end and compares their answers with those recorded from a
 * reference host. Running builds an engine, a store and a linker serving WASI and the log
 * interface, then instantiates one fixture; a failure leaves its instance null and its error set,
 * so tests assert on the instance before they call. Results pass through as_js, which turns a
 * component value into the reference's JSON-like form, and both sides are compared as dumped text.
 * The later tests cover what must fail: unserved imports, wrong exports and traps.
 */
#include "core/wasm/component/instance.hpp"

#include <gtest/gtest.h>

#include "core/wasm/component/type_builders.hpp"
#include "core/wasm/wasi/wasi.hpp"
#include "core/wire/value.hpp"
#include "fixture_bytes.hpp"
#include "source_world_types.hpp"
#include "support/byte_files.hpp"
#include "support/plugin_log.hpp"
#include "support/plugin_toolchain.hpp"

namespace larkspin::wasm::component {
namespace {

// A value in the form the reference host's JavaScript gives it: records as objects
// with camel-case keys, none as null, results as {"ok": ...} or {"err": ...}.
wire::Value as_js(const Value& v, const ValType& type)
{
    // The walk is led by the type, because the value alone is ambiguous: bits of 1 may be the
    // number 1, true, the second label of an enum, a some or an err.
    switch (type.kind) {
    case TypeKind::String: return wire::Value(v.text);
    case TypeKind::U32: return wire::Value(v.bits);
    case TypeKind::Bool: return wire::Value(v.bits != 0);
    case TypeKind::Enum: return wire::Value(type.labels.at(v.bits));
    case TypeKind::Record: {
        wire::Value out = wire::Value::object();
        // Fields and items pair up by position, since the value carries no field names; at()
        // throws if the value has fewer items than the type has fields.
        for (std::size_t i = 0; i < type.fields.size(); ++i)
            out.set(test::camel_case(type.fields[i].name), as_js(v.items.at(i), *type.fields[i].type));
        return out;
    }
    case TypeKind::List: {
        wire::Value out = wire::Value::array();
        for (const Value& e : v.items)
            out.push_back(as_js(e, *type.element));
        return out;
    }
    // Bits of 0 mean none, and items is read only for some. An option within an option loses a
    // level here: some(none) and none both become null.
    case TypeKind::Option: return v.bits == 0 ? wire::Value() : as_js(v.items.at(0), *type.element);
    case TypeKind::Result: {
        // Bits of 0 choose ok, anything else err. For result<string, string>, bits of 1 with an
        // item "gone" give {"err": "gone"}; a side without a payload type gives null under its
        // key, and items is not touched.
        const ValTypeRef& payload = v.bits == 0 ? type.ok : type.err;
        wire::Value out = wire::Value::object();
        out.set(v.bits == 0 ? "ok" : "err", payload ? as_js(v.items.at(0), *payload) : wire::Value());
        return out;
    }
    // The failure is recorded but does not stop the test, so the caller goes on with an empty
    // value.
    default: ADD_FAILURE() << "no JavaScript form for " << type_text(type); return {};
    }
}

using test::log_interface;
using test::LogLine;

constexpr std::string_view kSource = "larkspin:source/provider@1.0.0";

// The source world's functions with their types, as the host checks them.
const std::vector<ExpectedFunction>& source_functions()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<ExpectedFunction> functions{
        {"list-entries", types::func({}, types::result(types::list(test::source_entry()), types::string()))},
        {"resolve", types::func({{"query", types::string()}},
                                types::result(types::list(test::source_track()), types::string()))},
        {"stream-url", types::func({{"track-id", types::string()}}, types::result(types::string(), types::string()))},
    };
    return functions;
}

// One store and one instance of a fixture, as one plug-in call has them.
struct Running {
    explicit Running(const std::string& fixture, RuntimeLimits limits = {})
        : Running(test::plugin_fixture(fixture), limits)
    {
    }

    explicit Running(std::vector<std::uint8_t> component, RuntimeLimits limits = {},
                     std::optional<WorldExport> world = std::nullopt)
        : engine(limits, {}), store(engine)
    {
        // The linker must be complete before instantiation, which fails on an import that nothing
        // serves. The log interface is tied to this object's own log member, where the plug-in's
        // lines arrive for the tests to read.
        linker = wasi::wasi_interfaces();
        linker.push_back(log_interface(log));
        auto made = instantiate_component(store, engine, std::move(component), linker, world);
        if (made)
            instance = std::move(*made);
        else
            error = call_failure_text(made.error());
    }

    // Flattens both kinds of failure, a function that is not found and a call that fails, into one
    // text. On success the optional is empty for a function that has no result. The instance must
    // not be null.
    tl::expected<std::optional<Value>, std::string> call(std::string_view interface_name, std::string_view name,
                                                         std::vector<Value> args)
    {
        auto func = instance->function(interface_name, name);
        if (!func)
            return tl::unexpected(call_failure_text(func.error()));
        auto result = instance->call(*func, args);
        if (!result)
            return tl::unexpected(call_failure_text(result.error()));
        return *result;
    }

    wire::Value call_js(std::string_view interface_name, std::string_view name, std::vector<Value> args)
    {
        // Looked up here as well as in call, because call hands back only the value and as_js also
        // needs the function's result type.
        auto func = instance->function(interface_name, name);
        EXPECT_TRUE(func);
        auto result = call(interface_name, name, std::move(args));
        EXPECT_TRUE(result) << result.error();
        if (!result || !*result)
            return {};
        // The result type is dereferenced only after a value has come back, so a function without
        // a result ends in the empty value above.
        return as_js(**result, *(*func)->type->result);
    }

    // The order matters: the store is built from the engine, and members are destroyed in reverse,
    // so the instance goes first, while the linker, log, store and engine it was made with still
    // exist.
    wasm::Engine engine;
    wasm::Store store;
    std::vector<LogLine> log;
    Linker linker;
    std::unique_ptr<ComponentInstance> instance;
    std::string error;
};

// The source world's table of calls, against a reference host's answers.
void expect_source_answers(Running& run, const wire::Value& answers)
{
    // These calls fill the log as they run, and the log is compared in order at the end. The run
    // must therefore be fresh, and adding or reordering calls here can change the lines that are
    // expected.
    EXPECT_EQ(run.call_js(kSource, "list-entries", {}).dump(), answers["source"]["list-entries"].dump());
    for (const auto& [query, expected] : answers["source"]["resolve"].members())
        EXPECT_EQ(run.call_js(kSource, "resolve", {Value::string(query)}).dump(), expected.dump()) << query;
    for (const auto& [id, expected] : answers["source"]["stream-url"].members())
        EXPECT_EQ(run.call_js(kSource, "stream-url", {Value::string(id)}).dump(), expected.dump()) << id;

    wire::Value logged = wire::Value::array();
    for (const LogLine& line : run.log)
        logged.push_back(wire::Value::object({{"level", line.level}, {"message", line.message}}));
    EXPECT_EQ(logged.dump(), answers["log"].dump());
}

TEST(ComponentInstance, TheSourceFixtureAnswersAsTheReferenceHostDoes)
{
    Running run("source");
    ASSERT_TRUE(run.instance) << run.error;
    expect_source_answers(run, test::plugin_reference_answers());
}

// The same plug-in in JavaScript, componentized for this build: a 12 MB component of
// nested components over most of WASI, checked against the source world's types and
// run under the default limits.
TEST(ComponentInstance, TheJavaScriptSourcePluginAnswersAsTheReferenceHostDoes)
{
    auto plugin = test::js_source_plugin();
    ASSERT_TRUE(plugin) << plugin.error();
    // These answers are checked against the C fixture's before the component runs, so a difference
    // between the two plug-ins shows up apart from a fault in running one.
    const wire::Value answers = test::plugin_answers_in(plugin->answers);
    // What node answers for the JavaScript plug-in is what it answers for the C one.
    EXPECT_EQ(answers.dump(), [] {
        // Only the parts the JavaScript plug-in also has are kept; the reference holds answers for
        // the bench, counter and canvas fixtures too.
        wire::Value c = test::plugin_reference_answers();
        return wire::Value::object({{"source", c["source"]}, {"log", c["log"]}}).dump();
    }());
    // Passing the world makes instantiation check the three source functions and their types as
    // well.
    Running run(test::read_file(plugin->component), {}, WorldExport{kSource, source_functions()});
    ASSERT_TRUE(run.instance) << run.error;
    expect_source_answers(run, answers);
}

TEST(ComponentInstance, TheFixtureOnTheCLibraryPrintsIntoNothingFailsToOpenAFileAndGoesOn)
{
    const wire::Value answers = test::plugin_reference_answers();
    Running run("source_wasi");
    ASSERT_TRUE(run.instance) << run.error;
    for (const auto& [query, expected] : answers["source"]["resolve"].members())
        EXPECT_EQ(run.call_js(kSource, "resolve", {Value::string(query)}).dump(), expected.dump()) << query;
    // Called after the whole resolve table, to show that the same instance still answers.
    EXPECT_EQ(run.call_js(kSource, "stream-url", {Value::string("t1")}).dump(),
              answers["source"]["stream-url"]["t1"].dump());
}

TEST(ComponentInstance, TheBenchFixtureAnswersAsTheReferenceHostAndPostReturnGivesEachCallsMemoryBack)
{
    const wire::Value answers = test::plugin_reference_answers();
    Running run("bench");
    ASSERT_TRUE(run.instance) << run.error;
    constexpr std::string_view kCalls = "larkspin:bench/calls@1.0.0";
    // The true sum is 4,294,967,297, which does not fit in a u32; modulo 2^32 it is 1.
    EXPECT_EQ(run.call_js(kCalls, "add", {Value::unsigned_integer(0xFFFF'FFFF), Value::unsigned_integer(2)}).dump(),
              answers["bench"]["add"].dump());
    // The ó takes two bytes in UTF-8, so the name has 9 characters but 10 bytes, and mixing up the
    // two lengths would cut it short.
    EXPECT_EQ(run.call_js(kCalls, "greet", {Value::string("Sigur Rós")}).dump(), answers["bench"]["greet"].dump());
    // The plug-in's heap holds 64 KiB: without post-return the calls would exhaust it.
    const std::string name(200, 'x');
    // Each round passes 200 bytes in and 207 out. If nothing were freed, 64 KiB would last about
    // 161 rounds; if only the results leaked, about 316. A thousand rounds exceed both.
    for (int i = 0; i < 1'000; ++i) {
        auto greeting = run.call(kCalls, "greet", {Value::string(name)});
        ASSERT_TRUE(greeting) << i << ": " << greeting.error();
        ASSERT_EQ((*greeting)->text, "Hello, " + name);
    }
}

// The resource a component exports: made by its constructor, lent to a method as
// the counter itself, handed back to `take`, whose drop runs the destructor.
TEST(ComponentInstance, AResourceTheComponentExportsLivesThroughConstructorMethodAndDrop)
{
    const wire::Value answers = test::plugin_reference_answers();
    Running run("counter");
    ASSERT_TRUE(run.instance) << run.error;
    constexpr std::string_view kCounters = "larkspin:counter/counters@1.0.0";
    auto counter = run.call(kCounters, "[constructor]counter", {Value::unsigned_integer(5)});
    ASSERT_TRUE(counter) << counter.error();
    wire::Value added = wire::Value::array();
    // Both calls go to the counter made with 5, so one that keeps its sum between calls answers 8
    // and then 12. The handle goes first in the arguments, as the method's self.
    for (std::uint64_t n : {3, 4}) {
        auto sum = run.call(kCounters, "[method]counter.add", {**counter, Value::unsigned_integer(n)});
        ASSERT_TRUE(sum) << sum.error();
        added.push_back(wire::Value((*sum)->bits));
    }
    EXPECT_EQ(added.dump(), answers["counter"]["added"].dump());

    // A second counter is handed over, so the first is still alive when drops is asked. That
    // question has to come after take, or there would be no drop to report.
    auto other = run.call(kCounters, "[constructor]counter", {Value::unsigned_integer(40)});
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(run.call_js(kCounters, "take", {**other}).dump(), answers["counter"]["taken"].dump());
    EXPECT_EQ(run.call_js(kCounters, "drops", {}).dump(), answers["counter"]["drops"].dump());
}

TEST(ComponentInstance, TheCanvasFixtureAnswersSomeAndNone)
{
    const wire::Value answers = test::plugin_reference_answers();
    Running run("canvas");
    ASSERT_TRUE(run.instance) << run.error;
    constexpr std::string_view kCanvas = "larkspin:canvas/provider@1.0.0";
    EXPECT_EQ(run.call_js(kCanvas, "track-canvas",
                          {Value::string("A"), Value::string("B"), Value::some(Value::string("C")),
                           Value::some(Value::unsigned_integer(1000))})
                  .dump(),
              answers["canvas"]["with duration"].dump());
    EXPECT_EQ(run.call_js(kCanvas, "track-canvas", {Value::string("A"), Value::string("B"), Value::none(), Value::none()})
                  .dump(),
              answers["canvas"]["without duration"].dump());
}

TEST(ComponentInstance, AnImportTheLinkerDoesNotServeFailsInstantiation)
{
    // The linker in Running serves WASI and the log, but not this HTTP interface.
    Running run("source_http");
    EXPECT_FALSE(run.instance);
    EXPECT_EQ(run.error, "instantiate: component imports instance `wasi:http/outgoing-handler@0.2.10`, but a "
                         "matching implementation was not found in the linker");
}

TEST(ComponentInstance, AMissingOrMistypedWorldFunctionFailsBeforeAnythingRuns)
{
    const std::vector<ExpectedFunction>& functions = source_functions();
    // An empty error marks the case that must instantiate. The others are a missing function, a
    // missing interface and two functions of the wrong type.
    const struct {
        const char* fixture;
        std::string_view interface_name;
        std::string error;
    } cases[] = {
        {"source", kSource, ""},
        {"source_no_stream_url", kSource,
         "instantiate: instance export `larkspin:source/provider@1.0.0` does not have export `stream-url`"},
        {"source", "larkspin:metadata/enricher@3.0.0",
         "instantiate: no exported instance named `larkspin:metadata/enricher@3.0.0`"},
        {"source_u64", kSource, "instantiate: type mismatch for function `resolve`"},
        {"source_swapped", kSource, "instantiate: type mismatch for function `resolve`"},
    };
    for (const auto& c : cases) {
        wasm::Engine engine({}, {});
        wasm::Store store(engine);
        std::vector<LogLine> log;
        // Only the log is served here, without WASI, so a fixture added to this table must need
        // nothing more.
        Linker linker{log_interface(log)};
        auto made = instantiate_component(store, engine, test::plugin_fixture(c.fixture), linker,
                                          WorldExport{c.interface_name, functions});
        if (c.error.empty()) {
            EXPECT_TRUE(made) << c.fixture << ": " << call_failure_text(made.error());
            continue;
        }
        ASSERT_FALSE(made) << c.fixture;
        // Only the start of the message is compared, so a case may leave out whatever detail
        // follows.
        EXPECT_EQ(call_failure_text(made.error()).substr(0, c.error.size()), c.error) << c.fixture;
    }
}

TEST(ComponentInstance, ATrapFailsItsCallAndTheInstanceButNotTheNextStore)
{
    RuntimeLimits starved;
    // Enough fuel to instantiate, but too little for many calls. The loop below does not pin down
    // which call runs out: it repeats resolve up to 100 more times and stops at the first failure.
    starved.fuel = 2'000;
    Running hungry("source", starved);
    ASSERT_TRUE(hungry.instance) << hungry.error;
    auto first = hungry.call(kSource, "resolve", {Value::string("Sigur Rós")});
    for (int i = 0; first && i < 100; ++i)
        first = hungry.call(kSource, "resolve", {Value::string("Sigur Rós")});
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().substr(0, 6), "trap: ") << first.error();
    // Another function is tried on purpose: the trap closes the whole instance, not just the
    // function that trapped.
    auto again = hungry.call(kSource, "stream-url", {Value::string("t1")});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "trap: cannot enter a component instance after it trapped");

    // A new engine, store and instance under default limits, which the trap above must not affect.
    Running fed("source");
    ASSERT_TRUE(fed.instance) << fed.error;
    auto answered = fed.call(kSource, "stream-url", {Value::string("t1")});
    ASSERT_TRUE(answered) << answered.error();
    // Item 0 is the payload of the result, here the URL in its ok case.
    EXPECT_EQ((*answered)->items.at(0).text, "https://cdn.example.org/t1.ogg");
}

}  // namespace
}  // namespace larkspin::wasm::component
