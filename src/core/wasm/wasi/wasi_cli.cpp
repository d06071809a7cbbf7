// wasi:cli: no environment, no arguments, no working directory, no terminal; the
// standard streams of wasi:io; exit ends the call.
#include "core/wasm/component/type_builders.hpp"
#include "core/wasm/wasi/wasi_types.hpp"

namespace larkspin::wasm::wasi {

namespace types = component::types;

namespace {

using Result = tl::expected<std::optional<Value>, std::string>;

// The representations of the three standard streams; the streams themselves hold
// nothing.
constexpr std::uint32_t kStdinRep = 0;
// The output functions in wasi:io never look at which stream they were called on, so this number
// and the next only tell the handles apart; stdout and stderr behave alike.
constexpr std::uint32_t kStdoutRep = 1;
constexpr std::uint32_t kStderrRep = 2;

// A plug-in that exits ends its call.
constexpr const char* kExitedWithSuccess = "the plug-in exited with success";
// Both texts leave `exit` as the error of the call, so a status of success also comes back to the
// caller as an error, told apart only by its text.
constexpr const char* kExitedWithFailure = "the plug-in exited with failure";

// Makes a host function whose answer is fixed when the interface is built. The closure holds its
// own copy of `value` and ignores the arguments, so it suits only functions whose result depends
// on neither input nor state.
HostFunc answer(Value value)
{
    return [value](std::span<const Value>) -> Result { return value; };
}

// Builds an interface with one function that hands out a standard stream. The same `stream`
// reference goes into the resource definition and the `own` result type, so the handle returned is
// of the very resource this interface names. Each call answers the same representation.
HostInterface stream_getter(const char* interface_name, const char* function, const ResourceRef& stream,
                            const char* resource_name, std::uint32_t rep)
{
    return HostInterface{wasi_name(interface_name),
                         {resource_def(resource_name, stream)},
                         {host_fn(function, {}, types::own(stream), answer(Value::handle(rep)))},
                         {}};
}

// Same shape as `stream_getter`, but the result is an option that is always none. The terminal
// resource still has to be defined, because the function's type refers to it even though no handle
// is ever given out.
HostInterface no_terminal(const char* interface_name, const char* function, const ResourceRef& terminal,
                          const char* resource_name)
{
    return HostInterface{wasi_name(interface_name),
                         {resource_def(resource_name, terminal)},
                         {host_fn(function, {}, types::option(types::own(terminal)), answer(Value::none()))},
                         {}};
}

}  // namespace

// Collects the wasi:cli interfaces; the resources and types come from `t`, so the streams here are
// the ones `io_streams` defines its methods on.
std::vector<HostInterface> cli_interfaces(const WasiTypes& t)
{
    HostInterface environment{
        wasi_name("wasi:cli/environment"),
        {},
        {host_fn("get-environment", {}, types::list(types::tuple({types::string(), types::string()})),
                 answer(Value::list({}))),
         host_fn("get-arguments", {}, types::list(types::string()), answer(Value::list({}))),
         host_fn("initial-cwd", {}, types::option(types::string()), answer(Value::none()))},
        {}};
    // The status is a result without payload on either side, so only which side it is matters. The
    // function has no result type, since it does not return to the plug-in.
    HostInterface exit{wasi_name("wasi:cli/exit"),
                       {},
                       {host_fn("exit", {{"status", types::result(nullptr, nullptr)}}, nullptr,
                                [](std::span<const Value> args) -> Result {
                                    // Bits of 0 mean the ok side, and other bits mean failure.
                                    // Returning `unexpected` rather than a value is what stops the
                                    // call.
                                    return tl::unexpected(std::string(args[0].bits == 0 ? kExitedWithSuccess
                                                                                        : kExitedWithFailure));
                                })},
                       {}};
    return {
        environment,
        exit,
        stream_getter("wasi:cli/stdin", "get-stdin", t.input_stream, "input-stream", kStdinRep),
        stream_getter("wasi:cli/stdout", "get-stdout", t.output_stream, "output-stream", kStdoutRep),
        stream_getter("wasi:cli/stderr", "get-stderr", t.output_stream, "output-stream", kStderrRep),
        HostInterface{wasi_name("wasi:cli/terminal-input"), {resource_def("terminal-input", t.terminal_input)}, {}, {}},
        HostInterface{wasi_name("wasi:cli/terminal-output"),
                      {resource_def("terminal-output", t.terminal_output)},
                      {},
                      {}},
        no_terminal("wasi:cli/terminal-stdin", "get-terminal-stdin", t.terminal_input, "terminal-input"),
        no_terminal("wasi:cli/terminal-stdout", "get-terminal-stdout", t.terminal_output, "terminal-output"),
        no_terminal("wasi:cli/terminal-stderr", "get-terminal-stderr", t.terminal_output, "terminal-output"),
    };
}

}  // namespace larkspin::wasm::wasi
