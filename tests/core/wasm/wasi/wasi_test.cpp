/*
 * Checks the host functions returned by wasi_interfaces() directly, with no guest module involved.
 * Each test builds its own linker, looks functions up by interface and function name, and calls
 * them with hand-made component values. An outcome has two layers: an expected that carries an
 * error text on failure and, inside it, an optional value, which is why some checks dereference
 * twice.
 */
#include "core/wasm/wasi/wasi.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace larkspin::wasm::wasi {
namespace {

using component::Value;

// Scans linearly and returns the first match, or null when the interface or the function is
// absent. The pointer leads into `linker`, so the linker must be a named object that outlives it;
// a temporary would leave it dangling.
const component::HostFunctionDef* find_function(const component::Linker& linker, std::string_view interface_name,
                                                std::string_view name)
{
    for (const auto& i : linker) {
        if (i.name != interface_name)
            continue;
        for (const auto& f : i.functions) {
            if (f.name == name)
                return &f;
        }
    }
    return nullptr;
}

TEST(Wasi, ProvidesEveryInterfaceOfTheReleaseUnderItsVersionedName)
{
    // Names are listed without the version, which is appended once below, so a move to another
    // release changes a single string here; the lookups in the other tests spell the version out.
    const char* expected[] = {
        "wasi:clocks/wall-clock", "wasi:clocks/monotonic-clock", "wasi:filesystem/types", "wasi:filesystem/preopens",
        "wasi:io/error", "wasi:io/poll", "wasi:io/streams", "wasi:random/random", "wasi:random/insecure",
        "wasi:random/insecure-seed", "wasi:cli/exit", "wasi:cli/environment", "wasi:cli/stdin", "wasi:cli/stdout",
        "wasi:cli/stderr", "wasi:cli/terminal-input", "wasi:cli/terminal-output", "wasi:cli/terminal-stdin",
        "wasi:cli/terminal-stdout", "wasi:cli/terminal-stderr", "wasi:sockets/network",
        "wasi:sockets/instance-network", "wasi:sockets/tcp", "wasi:sockets/tcp-create-socket", "wasi:sockets/udp",
        "wasi:sockets/udp-create-socket", "wasi:sockets/ip-name-lookup"};
    const auto linker = wasi_interfaces();
    std::vector<std::string> names;
    for (const auto& i : linker)
        names.push_back(i.name);
    std::vector<std::string> wanted;
    for (const char* e : expected)
        wanted.push_back(std::string(e) + "@0.2.12");
    // Both lists are sorted because registration order is not part of the contract. Comparing
    // whole vectors catches a missing, an extra and a doubly registered interface alike.
    std::sort(names.begin(), names.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted);
}

// What the empty context answers, function by function.
TEST(Wasi, TheEmptyContextGrantsNothingButClocksAndRandomness)
{
    const auto linker = wasi_interfaces();
    const auto stdin_handle = Value::handle(0);
    const struct {
        const char* interface_name;
        const char* function;
        std::vector<Value> args;
        // Optional to match what call() yields once its expected is unwrapped, so the two compare
        // directly.
        std::optional<Value> expected;
    } cases[] = {
        {"wasi:filesystem/preopens@0.2.12", "get-directories", {}, Value::list({})},
        {"wasi:cli/environment@0.2.12", "get-environment", {}, Value::list({})},
        {"wasi:cli/environment@0.2.12", "get-arguments", {}, Value::list({})},
        {"wasi:cli/environment@0.2.12", "initial-cwd", {}, Value::none()},
        {"wasi:cli/terminal-stdout@0.2.12", "get-terminal-stdout", {}, Value::none()},
        {"wasi:io/streams@0.2.12", "[method]input-stream.read", {stdin_handle, Value::unsigned_integer(10)},
         Value::err(Value::case_of(1))},
        {"wasi:io/streams@0.2.12", "[method]output-stream.blocking-write-and-flush",
         {Value::handle(1), Value::bytes("printed into nothing")}, Value::ok()},
        // access-denied is case 1 of the sockets' error code.
        {"wasi:sockets/tcp-create-socket@0.2.12", "create-tcp-socket", {Value::enum_case(0)},
         Value::err(Value::enum_case(1))},
        {"wasi:sockets/udp-create-socket@0.2.12", "create-udp-socket", {Value::enum_case(1)},
         Value::err(Value::enum_case(1))},
        {"wasi:sockets/ip-name-lookup@0.2.12", "resolve-addresses", {Value::handle(1), Value::string("example.org")},
         Value::err(Value::enum_case(1))},
    };
    for (const auto& c : cases) {
        const auto* f = find_function(linker, c.interface_name, c.function);
        // The message names the function, since the failing line is the same for all rows. A
        // failed ASSERT also leaves the test, so later rows do not run.
        ASSERT_NE(f, nullptr) << c.function;
        auto answer = f->call(c.args);
        ASSERT_TRUE(answer) << c.function << ": " << answer.error();
        EXPECT_EQ(*answer, c.expected) << c.function;
    }

    const auto* random = find_function(linker, "wasi:random/random@0.2.12", "get-random-bytes");
    auto bytes = random->call(std::vector{Value::unsigned_integer(32)});
    ASSERT_TRUE(bytes);
    EXPECT_EQ((*bytes)->text.size(), 32u);
    // 2^40 bytes is one tebibyte: the call has to answer with an error instead of trying to fill
    // such a buffer.
    EXPECT_FALSE(random->call(std::vector{Value::unsigned_integer(std::uint64_t{1} << 40)}));

    const auto* now = find_function(linker, "wasi:clocks/wall-clock@0.2.12", "now");
    auto time = now->call({});
    ASSERT_TRUE(time);
    // Item 0 of the returned record is the seconds since the Unix epoch. The bound lies in
    // November 2023, so a zero or a time since boot fails, as does a machine whose clock is set
    // earlier.
    EXPECT_GT((*time)->items.at(0).bits, 1'700'000'000u);

    const auto* exit = find_function(linker, "wasi:cli/exit@0.2.12", "exit");
    auto exited = exit->call(std::vector{Value::ok()});
    // Exit is reported through the error channel even for a successful status, so a caller has to
    // tell it from a real failure by its text.
    ASSERT_FALSE(exited);
    EXPECT_EQ(exited.error(), "the plug-in exited with success");
}

TEST(Wasi, APollableOfTheMonotonicClockBecomesReadyWhenItsTimeHasCome)
{
    const auto linker = wasi_interfaces();
    const auto* subscribe = find_function(linker, "wasi:clocks/monotonic-clock@0.2.12", "subscribe-duration");
    const auto* ready = find_function(linker, "wasi:io/poll@0.2.12", "[method]pollable.ready");
    const auto* block = find_function(linker, "wasi:io/poll@0.2.12", "[method]pollable.block");
    // Durations are in nanoseconds: this one is 20 ms, the next one an hour, far longer than the
    // test can take.
    auto soon = subscribe->call(std::vector{Value::unsigned_integer(20'000'000)});
    auto late = subscribe->call(std::vector{Value::unsigned_integer(3'600'000'000'000)});
    ASSERT_TRUE(soon && late);
    // Only the long timer is asked before the wait. Asking whether the short one is still unready
    // would race with its 20 ms on a slow machine.
    EXPECT_EQ(**ready->call(std::vector{**late}), Value::boolean(false));
    ASSERT_TRUE(block->call(std::vector{**soon}));
    EXPECT_EQ(**ready->call(std::vector{**soon}), Value::boolean(true));
    // Checked again after the block, to show that waiting on one pollable does not make another
    // one ready.
    EXPECT_EQ(**ready->call(std::vector{**late}), Value::boolean(false));
}

}  // namespace
}  // namespace larkspin::wasm::wasi
