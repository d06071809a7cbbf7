// wasi:io: errors, pollables and the three standard streams. Standard input is
// empty (every read answers `closed`); standard output and error take everything
// and keep nothing.
#include <algorithm>
#include <thread>

#include "core/wasm/component/type_builders.hpp"
#include "core/wasm/wasi/wasi_types.hpp"

namespace larkspin::wasm::wasi {

namespace types = component::types;

namespace {

using Result = tl::expected<std::optional<Value>, std::string>;

// The longest a single blocking wait may take: a plug-in's deadline does not reach
// into host code, so a wait longer than a whole call's time could hold the thread.
constexpr auto kLongestWait = std::chrono::seconds(30);

// How much an output stream accepts at once.
constexpr std::uint64_t kWritePermit = 1 << 20;

// The error side of a stream result, holding case 1 of the stream-error variant. Cases count from
// 0 and `closed` is the second, so reordering the variant in `t.stream_error` would change what
// this says. It is an answer to the plug-in and does not end the call.
Value stream_closed() { return Value::err(Value::case_of(1)); }

// Sleeps until the given instant, but never longer than the limit. No instant means ready now, and
// an instant already past returns at once. With an instant two minutes away it returns after 30
// seconds, so coming back does not prove that the instant was reached; `poll` checks each pollable
// again afterwards.
void wait_until(std::optional<WasiState::Clock::time_point> ready_at)
{
    if (!ready_at)
        return;
    const auto limit = WasiState::Clock::now() + kLongestWait;
    std::this_thread::sleep_until(std::min(*ready_at, limit));
}

// Ready if the pollable has no entry, has an entry without an instant, or its instant has come.
// The order of the tests matters: the iterator may be read only after the comparison with `end`,
// and the instant only once it is known to be set.
bool is_ready(const WasiState& state, std::uint32_t rep)
{
    const auto found = state.pollables.find(rep);
    return found == state.pollables.end() || !found->second || WasiState::Clock::now() >= *found->second;
}

// The subscribe function for both kinds of stream. No instant is passed, because these streams
// never make a plug-in wait: input is already closed and output always accepts.
HostFunc new_pollable(const std::shared_ptr<WasiState>& state)
{
    return [state](std::span<const Value>) -> Result { return Value::handle(state->new_pollable()); };
}

}  // namespace

HostInterface io_error(const WasiTypes& t)
{
    return HostInterface{wasi_name("wasi:io/error"),
                         {resource_def("error", t.error)},
                         {host_fn("[method]error.to-debug-string", {{"self", types::borrow(t.error)}},
                                  types::string(), [](std::span<const Value>) -> Result {
                                      return Value::string("stream operation failed");
                                  })},
                         {}};
}

// Owns the waiting side of the shared state. Entries are added by the clock and stream
// subscriptions, read here by representation, and removed when the resource's callback runs.
HostInterface io_poll(const WasiTypes& t, const std::shared_ptr<WasiState>& state)
{
    const auto self = Field{"self", types::borrow(t.pollable)};
    // The erase callback keeps the map from growing with every subscription a plug-in makes and
    // lets go of. An entry that is gone counts as ready in the functions below, so a lookup that
    // fails can never cause a wait.
    return HostInterface{
        wasi_name("wasi:io/poll"),
        {resource_def("pollable", t.pollable,
                      [state](std::uint32_t rep) { state->pollables.erase(rep); })},
        {
            host_fn("[method]pollable.ready", {self}, types::boolean(),
                    [state](std::span<const Value> args) -> Result {
                        return Value::boolean(is_ready(*state, static_cast<std::uint32_t>(args[0].bits)));
                    }),
            host_fn("[method]pollable.block", {self}, nullptr,
                    [state](std::span<const Value> args) -> Result {
                        const auto found = state->pollables.find(static_cast<std::uint32_t>(args[0].bits));
                        if (found != state->pollables.end())
                            wait_until(found->second);
                        return std::nullopt;
                    }),
            host_fn("poll", {{"in", types::list(types::borrow(t.pollable))}}, types::list(types::u32()),
                    [state](std::span<const Value> args) -> Result {
                        const auto& in = args[0].items;
                        // Without this test an empty list would cause no wait and give an empty
                        // answer, and a plug-in polling in a loop would spin. The `unexpected`
                        // ends the call instead.
                        if (in.empty())
                            return tl::unexpected(std::string("poll given no pollables"));
                        // Wait for the first to become ready, then answer all that are.
                        std::optional<WasiState::Clock::time_point> earliest;
                        for (const Value& p : in) {
                            const auto found = state->pollables.find(static_cast<std::uint32_t>(p.bits));
                            if (found == state->pollables.end() || !found->second) {
                                // One pollable that is ready at once makes any wait pointless, so
                                // the instants gathered so far are thrown away. Leaving out the
                                // reset would make {now + 5 s, ready} sleep for the timer.
                                earliest.reset();
                                break;
                            }
                            // Keeps the smaller instant; the first one seen is taken as it is. For
                            // instants 5 ms and 2 ms ahead, the wait is 2 ms.
                            earliest = earliest ? std::min(*earliest, *found->second) : *found->second;
                        }
                        wait_until(earliest);
                        std::vector<Value> ready;
                        for (std::size_t i = 0; i < in.size(); ++i) {
                            // The answer holds positions in the input list, not representations,
                            // in ascending order. In the example of 5 ms and 2 ms, it is normally
                            // just index 1. A pollable listed twice is reported at both positions.
                            if (is_ready(*state, static_cast<std::uint32_t>(in[i].bits)))
                                ready.push_back(Value::unsigned_integer(i));
                        }
                        return Value::list(std::move(ready));
                    }),
        },
        {}};
}

// Nearly all stream methods share one of four fixed behaviours, defined below as lambdas, and
// differ only in their signatures. None of them looks at `self`, so no table of open streams is
// kept; `state` serves only the two subscribe methods.
HostInterface io_streams(const WasiTypes& t, const std::shared_ptr<WasiState>& state)
{
    const auto in = Field{"self", types::borrow(t.input_stream)};
    const auto out = Field{"self", types::borrow(t.output_stream)};
    const auto len = Field{"len", types::u64()};
    const auto bytes_result = types::result(types::list(types::u8()), t.stream_error);
    const auto count_result = types::result(types::u64(), t.stream_error);
    const auto unit_result = types::result(nullptr, t.stream_error);
    const auto contents = Field{"contents", types::list(types::u8())};
    const auto src = Field{"src", types::borrow(t.input_stream)};

    // Fits both the byte and the count results, since the two share the same error type and only
    // the error side is filled in.
    auto closed = [](std::span<const Value>) -> Result { return stream_closed(); };
    // Also answers the write-zeroes methods. Their length is not read, so nothing is allocated for
    // it, however large it is.
    auto accepted = [](std::span<const Value>) -> Result { return ok(); };
    // The permit is the same 1,048,576 bytes on each call and is not used up by writing, because
    // nothing is buffered.
    auto permit = [](std::span<const Value>) -> Result { return ok(Value::unsigned_integer(kWritePermit)); };
    auto write = [](std::span<const Value> args) -> Result {
        // A list of bytes may arrive packed in `text` or as separate `items`, so the size has to
        // be taken from the form in use. A write of exactly the permit passes; one byte more
        // breaks the contract of `check-write` and ends the call. The contents themselves are then
        // dropped.
        if (args[1].packed ? args[1].text.size() > kWritePermit : args[1].items.size() > kWritePermit)
            return tl::unexpected(std::string("write larger than the stream permits"));
        return ok();
    };

    return HostInterface{
        wasi_name("wasi:io/streams"),
        {resource_def("input-stream", t.input_stream), resource_def("output-stream", t.output_stream),
         resource_def("error", t.error), resource_def("pollable", t.pollable)},
        {
            host_fn("[method]input-stream.read", {in, len}, bytes_result, closed),
            host_fn("[method]input-stream.blocking-read", {in, len}, bytes_result, closed),
            host_fn("[method]input-stream.skip", {in, len}, count_result, closed),
            host_fn("[method]input-stream.blocking-skip", {in, len}, count_result, closed),
            host_fn("[method]input-stream.subscribe", {in}, types::own(t.pollable), new_pollable(state)),
            host_fn("[method]output-stream.check-write", {out}, count_result, permit),
            host_fn("[method]output-stream.write", {out, contents}, unit_result, write),
            host_fn("[method]output-stream.blocking-write-and-flush", {out, contents}, unit_result, write),
            host_fn("[method]output-stream.flush", {out}, unit_result, accepted),
            host_fn("[method]output-stream.blocking-flush", {out}, unit_result, accepted),
            host_fn("[method]output-stream.subscribe", {out}, types::own(t.pollable), new_pollable(state)),
            host_fn("[method]output-stream.write-zeroes", {out, len}, unit_result, accepted),
            host_fn("[method]output-stream.blocking-write-zeroes-and-flush", {out, len}, unit_result, accepted),
            // The only input stream is the empty standard input.
            host_fn("[method]output-stream.splice", {out, src, len}, count_result, closed),
            host_fn("[method]output-stream.blocking-splice", {out, src, len}, count_result, closed),
        },
        {type_def("stream-error", t.stream_error)}};
}

}  // namespace larkspin::wasm::wasi
