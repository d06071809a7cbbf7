// wasi:clocks and wasi:random, on the system's clocks and random source.
#include <cstring>
#include <random>

#include "core/base/system_random.hpp"
#include "core/wasm/component/type_builders.hpp"
#include "core/wasm/wasi/wasi_types.hpp"

namespace larkspin::wasm::wasi {

namespace types = component::types;

namespace {

using Result = tl::expected<std::optional<Value>, std::string>;

// The most random bytes one call may ask for: the answer is built in host memory
// before the component's allocator is asked for room.
constexpr std::uint64_t kMaxRandomBytes = std::uint64_t{64} << 20;

// Splits a time into whole seconds and the nanoseconds left over: 1,500,000,000 ns gives 1 and
// 500,000,000. The order of the two fields is the order the record type declares. It expects a
// time at or after the epoch, because both parts are converted to unsigned numbers.
Value datetime_value(std::chrono::nanoseconds since_epoch)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    return Value::record({Value::unsigned_integer(static_cast<std::uint64_t>(seconds.count())),
                          Value::unsigned_integer(static_cast<std::uint64_t>((since_epoch - seconds).count()))});
}

// Reads the clock that `is_ready` and `wait_until` compare against, so an instant a plug-in gets
// from `now` can be handed back to `subscribe-instant` and means the same moment there.
std::uint64_t monotonic_now()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(WasiState::Clock::now().time_since_epoch()).count());
}

// Returns `length` random bytes held in a string, or a text saying why not. Both the secure and
// the insecure byte functions reach it through `random_bytes`, so the limit holds for both.
tl::expected<std::string, std::string> system_random(std::uint64_t length)
{
    // The check has to come before the string is allocated, because `length` is the plug-in's own
    // number. Exactly 67,108,864 bytes are still allowed; one more is refused.
    if (length > kMaxRandomBytes)
        return tl::unexpected("random bytes asked for: " + std::to_string(length) + ", at most " +
                              std::to_string(kMaxRandomBytes));
    std::string out(length, '\0');
    // The source writes straight into the string's buffer, so no second copy of up to 64 MiB is
    // needed.
    if (!base::fill_system_random({reinterpret_cast<unsigned char*>(out.data()), out.size()}))
        return tl::unexpected(std::string("the system's random source failed"));
    return out;
}

std::uint64_t random_u64()
{
    auto bytes = system_random(8);
    std::uint64_t v = 0;
    // Copying with memcpy avoids reading the string's characters through a pointer to a wider
    // type, which the language's aliasing rules forbid. Which byte ends up where does not matter
    // for random bits.
    if (bytes)
        std::memcpy(&v, bytes->data(), sizeof v);
    return v;
}

// An `unexpected` result here ends the plug-in's call, since the function's type is a plain list
// and has no error side to report a refused length through.
Result random_bytes(std::span<const Value> args)
{
    auto bytes = system_random(args[0].bits);
    if (!bytes)
        return tl::unexpected(bytes.error());
    return Value::bytes(std::move(*bytes));
}

}  // namespace

// Builds the two clock interfaces. The wall clock needs no state; the monotonic clock captures
// `state` because each subscription becomes an entry in its pollables, which wasi:io/poll later
// reads.
std::vector<HostInterface> clock_interfaces(const WasiTypes& t, const std::shared_ptr<WasiState>& state)
{
    HostInterface wall{wasi_name("wasi:clocks/wall-clock"),
                       {},
                       {host_fn("now", {}, t.datetime,
                                [](std::span<const Value>) -> Result {
                                    return datetime_value(std::chrono::system_clock::now().time_since_epoch());
                                }),
                        host_fn("resolution", {}, t.datetime,
                                [](std::span<const Value>) -> Result {
                                    return datetime_value(std::chrono::nanoseconds(1));
                                })},
                       {type_def("datetime", t.datetime)}};

    // Shared by both subscribe functions: turns nanoseconds on the monotonic clock into a time
    // point and registers a pollable that becomes ready then. The lambda holds the shared pointer
    // by value, and so do the host functions that copy it, which keeps the state alive as long as
    // they are.
    auto subscribe_at = [state](std::uint64_t instant_ns) {
        const auto when = WasiState::Clock::time_point(std::chrono::nanoseconds(instant_ns));
        return Value::handle(state->new_pollable(when));
    };
    HostInterface monotonic{
        wasi_name("wasi:clocks/monotonic-clock"),
        {resource_def("pollable", t.pollable)},
        {host_fn("now", {}, types::u64(),
                 [](std::span<const Value>) -> Result { return Value::unsigned_integer(monotonic_now()); }),
         host_fn("resolution", {}, types::u64(),
                 [](std::span<const Value>) -> Result { return Value::unsigned_integer(1); }),
         host_fn("subscribe-instant", {{"when", types::u64()}}, types::own(t.pollable),
                 [subscribe_at](std::span<const Value> args) -> Result { return subscribe_at(args[0].bits); }),
         host_fn("subscribe-duration", {{"when", types::u64()}}, types::own(t.pollable),
                 [subscribe_at](std::span<const Value> args) -> Result {
                     const std::uint64_t now = monotonic_now();
                     // Adds without wrapping. With a clock at 1000, a duration of 500 gives 1500;
                     // a duration of UINT64_MAX exceeds UINT64_MAX - 1000 and is held at
                     // UINT64_MAX. A wrapped sum would lie in the past and be ready at once.
                     const std::uint64_t when = args[0].bits > UINT64_MAX - now ? UINT64_MAX : now + args[0].bits;
                     // The time point counts in signed nanoseconds, so the sum is also held to
                     // INT64_MAX; anything larger would turn negative.
                     return subscribe_at(std::min<std::uint64_t>(when, INT64_MAX));
                 })},
        {type_def("instant", types::u64()), type_def("duration", types::u64())}};
    return {wall, monotonic};
}

std::vector<HostInterface> random_interfaces()
{
    // One generator for each call of this function, seeded once from the system source. It sits
    // behind a shared pointer so that copies of the host function, such as those made when the
    // interfaces are put in the returned vector, go on drawing from one sequence instead of each
    // repeating it.
    auto insecure = std::make_shared<std::mt19937_64>(random_u64());
    HostInterface secure{wasi_name("wasi:random/random"),
                         {},
                         {host_fn("get-random-bytes", {{"len", types::u64()}}, types::list(types::u8()), random_bytes),
                          host_fn("get-random-u64", {}, types::u64(),
                                  [](std::span<const Value>) -> Result { return Value::unsigned_integer(random_u64()); })},
                         {}};
    // Only the 64-bit function uses the seeded generator. The byte function is the same one the
    // secure interface uses, with the same limit on length.
    HostInterface fast{wasi_name("wasi:random/insecure"),
                       {},
                       {host_fn("get-insecure-random-bytes", {{"len", types::u64()}}, types::list(types::u8()),
                                random_bytes),
                        host_fn("get-insecure-random-u64", {}, types::u64(),
                                [insecure](std::span<const Value>) -> Result {
                                    return Value::unsigned_integer((*insecure)());
                                })},
                       {}};
    HostInterface seed{wasi_name("wasi:random/insecure-seed"),
                       {},
                       {host_fn("insecure-seed", {}, types::tuple({types::u64(), types::u64()}),
                                [](std::span<const Value>) -> Result {
                                    return Value::tuple(
                                        {Value::unsigned_integer(random_u64()), Value::unsigned_integer(random_u64())});
                                })},
                       {}};
    return {secure, fast, seed};
}

}  // namespace larkspin::wasm::wasi
