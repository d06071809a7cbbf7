// The checks between a component and its host that no toolchain lets a component
// fail, so the components here are written by hand in the text format: a borrowed
// handle kept past the end of a call, core signatures that do not fit the flattened
// component types, and an imported function whose type differs from the host's.
#include <gtest/gtest.h>

#include "core/wasm/component/instance.hpp"
#include "core/wasm/component/type_builders.hpp"
#include "support/plugin_log.hpp"
#include "support/wasm_modules.hpp"

namespace larkspin::wasm::component {
namespace {

// The store is built from the engine, and the instance is destroyed before both, as members go in
// reverse order. Tests hold this through a unique_ptr, so the engine and store keep their
// addresses when it is returned.
struct Made {
    wasm::Engine engine{RuntimeLimits{}, {}};
    wasm::Store store{engine};
    std::unique_ptr<ComponentInstance> instance;
    std::string error;
};

// Assembles the text and instantiates it, leaving either an instance or an error text. Text that
// does not assemble fails the test at once and returns with neither, so a typo in a component
// cannot pass for the refusal a test expects: the error would be empty where a message is
// compared.
std::unique_ptr<Made> instantiate_wat(std::string_view wat, const Linker& linker)
{
    auto made = std::make_unique<Made>();
    auto bytes = test::component_wat(wat);
    if (!bytes) {
        ADD_FAILURE() << bytes.error();
        return made;
    }
    auto instance = instantiate_component(made->store, made->engine, std::move(*bytes), linker);
    if (instance)
        made->instance = std::move(*instance);
    else
        made->error = call_failure_text(instance.error());
    return made;
}

// A component that lends nothing back: "keep" returns with the borrowed handle
// still in its table, "give-back" drops it first, as the canonical ABI requires.
constexpr std::string_view kLender = R"((component
  (import "larkspin:test/things@1.0.0" (instance $host
    (export "thing" (type (sub resource)))))
  (alias export $host "thing" (type $thing))
  (core func $drop (canon resource.drop $thing))
  (core module $plugin
    (import "host" "drop" (func $drop (param i32)))
    (func (export "keep") (param i32))
    (func (export "give-back") (param i32) (call $drop (local.get 0))))
  (core instance $host_core (export "drop" (func $drop)))
  (core instance $i (instantiate $plugin (with "host" (instance $host_core))))
  (type $lend (func (param "t" (borrow $thing))))
  (func $keep (type $lend) (canon lift (core func $i "keep")))
  (func $give_back (type $lend) (canon lift (core func $i "give-back")))
  (instance $out (export "keep" (func $keep)) (export "give-back" (func $give_back)))
  (export "larkspin:test/lender@1.0.0" (instance $out))
))";

TEST(ComponentLinkChecks, ABorrowStillHeldWhenTheCallReturnsTrapsTheCall)
{
    auto thing = std::make_shared<const ResourceType>(ResourceType{"thing"});
    int drops = 0;
    // The callback counts how often the host is told to drop a thing. It has to stay at 0
    // throughout, since the component is only lent the handle and does not own it.
    const Linker linker{HostInterface{
        "larkspin:test/things@1.0.0", {{"thing", thing, [&drops](std::uint32_t) { ++drops; }}}, {}, {}}};
    auto made = instantiate_wat(kLender, linker);
    ASSERT_TRUE(made->instance) << made->error;
    constexpr std::string_view kLenderName = "larkspin:test/lender@1.0.0";
    const std::vector<Value> lent{Value::handle(7)};

    auto give_back = made->instance->function(kLenderName, "give-back");
    ASSERT_TRUE(give_back);
    // Repeated to show that each loan is settled with its own call: a borrow left over from one
    // round would make that round trap.
    for (int i = 0; i < 3; ++i) {
        auto returned = made->instance->call(*give_back, lent);
        ASSERT_TRUE(returned) << call_failure_text(returned.error());
    }
    // Dropping a borrow ends the loan, never the host's resource.
    EXPECT_EQ(drops, 0);

    // This has to come after give-back, because an instance cannot be entered again once it has
    // trapped. The core function has an empty body, so the borrow it was given is still in the
    // table when it returns.
    auto keep = made->instance->function(kLenderName, "keep");
    ASSERT_TRUE(keep);
    auto kept = made->instance->call(*keep, lent);
    ASSERT_FALSE(kept);
    EXPECT_EQ(call_failure_text(kept.error()), "trap: borrowed resources still remain at the end of the call");
    // The trap does not release the host's resource either.
    EXPECT_EQ(drops, 0);
}

// The log interface as the host serves it, imported with the host's own types.
constexpr std::string_view kLogImport = R"(
  (import "larkspin:host/log@1.0.0" (instance $log
    (type $level (enum "trace" "debug" "info" "warn" "error"))
    (export "level" (type $l (eq $level)))
    (export "emit" (func (param "level" $l) (param "message" string)))))
  (alias export $log "emit" (func $emit))
  (core module $memory (memory (export "memory") 1))
  (core instance $mem (instantiate $memory))
  (alias core export $mem "memory" (core memory $m))
)";

TEST(ComponentLinkChecks, CoreSignaturesThatDoNotFitTheFlattenedTypesFailInstantiation)
{
    // An enum flattens to one i32 and a string to two, pointer and length, so emit lowers to three
    // i32 parameters. A string result would need two values where only one may be returned, so the
    // core function returns a single i32 that points to the pair. For imports, "expects" is what
    // the core module declares and "given" is what lowering supplies; for lifted exports, "has
    // type" is the core function and "expected" is the flattened component type.
    const struct {
        const char* what;
        std::string wat;
        std::string error;
    } cases[] = {
        {"a lowered import taken with too few parameters",
         std::string("(component") + std::string(kLogImport) + R"(
  (core func $emit_lowered (canon lower (func $emit) (memory $m)))
  (core module $plugin (import "log" "emit" (func (param i32 i32))))
  (core instance $log_core (export "emit" (func $emit_lowered)))
  (core instance (instantiate $plugin (with "log" (instance $log_core)))))
)",
         "instantiate: core module import `log`.`emit` expects [i32 i32] -> [], given [i32 i32 i32] -> []"},
        {"a lowered import taken with a result it does not have",
         std::string("(component") + std::string(kLogImport) + R"(
  (core func $emit_lowered (canon lower (func $emit) (memory $m)))
  (core module $plugin (import "log" "emit" (func (param i32 i32 i32) (result i32))))
  (core instance $log_core (export "emit" (func $emit_lowered)))
  (core instance (instantiate $plugin (with "log" (instance $log_core)))))
)",
         "instantiate: core module import `log`.`emit` expects [i32 i32 i32] -> [i32], given [i32 i32 i32] -> []"},
        {"a lifted export whose core function takes one u32 of two",
         R"((component
  (core module $plugin (func (export "add") (param i32) (result i32) (local.get 0)))
  (core instance $i (instantiate $plugin))
  (func $add (param "a" u32) (param "b" u32) (result u32) (canon lift (core func $i "add")))
  (instance $out (export "add" (func $add)))
  (export "larkspin:bench/calls@1.0.0" (instance $out)))
)",
         "instantiate: lifted core function has type [i32] -> [i32], expected [i32 i32] -> [i32]"},
        {"a lifted export answering a string in one value instead of a pointer to two",
         R"((component
  (core module $plugin
    (memory (export "memory") 1)
    (func (export "realloc") (param i32 i32 i32 i32) (result i32) (i32.const 0))
    (func (export "greet") (param i32 i32) (result i32 i32) (local.get 0) (local.get 1)))
  (core instance $i (instantiate $plugin))
  (alias core export $i "memory" (core memory $m))
  (alias core export $i "realloc" (core func $realloc))
  (func $greet (param "name" string) (result string)
    (canon lift (core func $i "greet") (memory $m) (realloc $realloc)))
  (instance $out (export "greet" (func $greet)))
  (export "larkspin:bench/calls@1.0.0" (instance $out)))
)",
         "instantiate: lifted core function has type [i32 i32] -> [i32 i32], expected [i32 i32] -> [i32]"},
    };
    for (const auto& c : cases) {
        // Declared before the instance whose linker writes to it, so it is destroyed after it.
        std::vector<test::LogLine> log;
        auto made = instantiate_wat(c.wat, Linker{test::log_interface(log)});
        EXPECT_FALSE(made->instance) << c.what;
        EXPECT_EQ(made->error, c.error) << c.what;
    }
}

// The core signatures agree (an enum and a u32 are both one i32), so only the
// component types tell the two apart.
TEST(ComponentLinkChecks, AnImportedFunctionOfAnotherTypeThanTheHostsFailsInstantiation)
{
    // Each emit text is spliced into the import's function type. Parameter names may differ, but
    // types, results and the order of enum cases may not. The order counts because an enum crosses
    // the boundary as its index: 0 is trace to the host but would be debug to a component that
    // lists debug first. In the messages, "has type" is the host's function and "expected" is what
    // the component imports.
    const struct {
        const char* what;
        const char* emit;
        std::string error;
    } cases[] = {
        {"the host's type", R"((param "level" $l) (param "message" string))", ""},
        {"other parameter names", R"((param "severity" $l) (param "text" string))", ""},
        {"a u32 for the enum", R"((param "level" u32) (param "message" string))",
         "instantiate: export `emit` of instance `larkspin:host/log@1.0.0` has type func(level: "
         "enum { trace, debug, info, warn, error }, message: string), expected func(level: u32, message: string)"},
        {"a result the host does not give", R"((param "level" $l) (param "message" string) (result u32))",
         "instantiate: export `emit` of instance `larkspin:host/log@1.0.0` has type func(level: "
         "enum { trace, debug, info, warn, error }, message: string), expected func(level: enum { trace, debug, "
         "info, warn, error }, message: string) -> u32"},
        {"the enum's cases in another order",
         R"((param "level" $other) (param "message" string))",
         "instantiate: export `emit` of instance `larkspin:host/log@1.0.0` has type func(level: "
         "enum { trace, debug, info, warn, error }, message: string), expected func(level: enum { debug, trace, "
         "info, warn, error }, message: string)"},
    };
    for (const auto& c : cases) {
        // Both enums are declared ahead of emit, so a case can name $l or $other; only the last
        // case uses $other. The five closing brackets at the end close func, export, instance,
        // import and component.
        const std::string wat = std::string(R"((component
  (import "larkspin:host/log@1.0.0" (instance
    (type $level (enum "trace" "debug" "info" "warn" "error"))
    (export "level" (type $l (eq $level)))
    (type $other (enum "debug" "trace" "info" "warn" "error"))
    (export "emit" (func )") + c.emit + ")))))";
        std::vector<test::LogLine> log;
        auto made = instantiate_wat(wat, Linker{test::log_interface(log)});
        // No error text means that the import must be accepted.
        if (c.error.empty()) {
            EXPECT_TRUE(made->instance) << c.what << ": " << made->error;
            continue;
        }
        EXPECT_FALSE(made->instance) << c.what;
        EXPECT_EQ(made->error, c.error) << c.what;
    }
}

// A host resource reached through the import's own abstract resource type is the
// same resource, and one of another interface is not.
TEST(ComponentLinkChecks, AnImportsAbstractResourceStandsForTheHostsResource)
{
    // Each resource type is one shared object. The interface lists it under a name and the
    // function's borrow points to the same object, which is how the two are tied together.
    auto thing = std::make_shared<const ResourceType>(ResourceType{"thing"});
    auto other = std::make_shared<const ResourceType>(ResourceType{"other"});
    // A null result type means no result, so the function answers with an empty optional.
    const HostFunctionDef use{"use", types::func({{"t", types::borrow(thing)}}, nullptr),
                              [](std::span<const Value>) -> tl::expected<std::optional<Value>, std::string> {
                                  return std::nullopt;
                              }};
    // Shares its name and body with use and differs only in the resource it borrows, so a refusal
    // can come only from the type.
    const HostFunctionDef mistyped{"use", types::func({{"t", types::borrow(other)}}, nullptr), use.call};
    // The component only imports and calls nothing, so instantiating it tests the matching alone.
    // Its $thing is abstract, (sub resource), and gets its identity from whatever the host exports
    // as "thing"; the borrow in use is then compared with that.
    const std::string wat = R"((component
  (import "larkspin:test/things@1.0.0" (instance
    (export "thing" (type $thing (sub resource)))
    (export "use" (func (param "t" (borrow $thing)))))))
)";
    // The drop callback is left empty, as nothing in this component takes or drops a handle.
    const Linker served{HostInterface{"larkspin:test/things@1.0.0", {{"thing", thing, {}}}, {use}, {}}};
    auto made = instantiate_wat(wat, served);
    EXPECT_TRUE(made->instance) << made->error;

    // The interface offers both resources, so "thing" is still found and bound. What fails is use,
    // which borrows other where the component's type, now bound to the host's thing, asks for
    // thing.
    const Linker crossed{
        HostInterface{"larkspin:test/things@1.0.0", {{"thing", thing, {}}, {"other", other, {}}}, {mistyped}, {}}};
    auto refused = instantiate_wat(wat, crossed);
    EXPECT_FALSE(refused->instance);
    EXPECT_EQ(refused->error, "instantiate: export `use` of instance `larkspin:test/things@1.0.0` has type "
                              "func(t: borrow<other>), expected func(t: borrow<thing>)");
}

}  // namespace
}  // namespace larkspin::wasm::component
