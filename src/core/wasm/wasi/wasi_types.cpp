/*
 * Builds the type nodes shared by the WASI interfaces and gathers those interfaces into one
 * linker. WasiTypes makes the resources first, then the value types that refer to them and to one
 * another. wasi_interfaces() creates one WasiTypes and one WasiState and passes them to the
 * builders that take them, so resource types and pollable numbers agree across interfaces. The
 * small helpers wrap names, functions, resources and results as component definitions and values.
 */
#include "core/wasm/wasi/wasi_types.hpp"

#include "core/wasm/component/type_builders.hpp"
#include "core/wasm/wasi/wasi.hpp"

namespace larkspin::wasm::wasi {

namespace types = component::types;

namespace {

// Every call allocates a new node, so two calls with the same name give two different resources.
// Call it once per resource and share the reference.
ResourceRef resource(const char* name) { return std::make_shared<const ResourceType>(ResourceType{name}); }

}  // namespace

// The order in the body matters: a type must be assigned before another one uses it, or the later
// type captures an empty reference. For example, datetime comes before descriptor_stat and
// new_timestamp.
WasiTypes::WasiTypes()
    : error(resource("error")),
      pollable(resource("pollable")),
      input_stream(resource("input-stream")),
      output_stream(resource("output-stream")),
      terminal_input(resource("terminal-input")),
      terminal_output(resource("terminal-output")),
      descriptor(resource("descriptor")),
      directory_entry_stream(resource("directory-entry-stream")),
      network(resource("network")),
      tcp_socket(resource("tcp-socket")),
      udp_socket(resource("udp-socket")),
      incoming_datagram_stream(resource("incoming-datagram-stream")),
      outgoing_datagram_stream(resource("outgoing-datagram-stream")),
      resolve_address_stream(resource("resolve-address-stream"))
{
    using types::option;
    // A nullptr payload marks a case that carries no value; the other case hands over an owned
    // error handle.
    stream_error = types::variant({{"last-operation-failed", types::own(error)}, {"closed", nullptr}});
    datetime = types::record({{"seconds", types::u64()}, {"nanoseconds", types::u32()}});

    // err_case turns a label's position into the case number, so reordering or inserting labels
    // changes the values a guest receives: "access" is 0, "would-block" is 1.
    fs_error_code = types::enumeration(
        {"access", "would-block", "already", "bad-descriptor", "busy", "deadlock", "quota", "exist",
         "file-too-large", "illegal-byte-sequence", "in-progress", "interrupted", "invalid", "io", "is-directory",
         "loop", "too-many-links", "message-size", "name-too-long", "no-device", "no-entry", "no-lock",
         "insufficient-memory", "insufficient-space", "not-directory", "not-empty", "not-recoverable",
         "unsupported", "no-tty", "no-such-device", "overflow", "not-permitted", "pipe", "read-only",
         "invalid-seek", "text-file-busy", "cross-device"});
    descriptor_type = types::enumeration({"unknown", "block-device", "character-device", "directory", "fifo",
                                          "symbolic-link", "regular-file", "socket"});
    descriptor_flags = types::flags({"read", "write", "file-integrity-sync", "data-integrity-sync",
                                     "requested-write-sync", "mutate-directory"});
    path_flags = types::flags({"symlink-follow"});
    open_flags = types::flags({"create", "directory", "exclusive", "truncate"});
    descriptor_stat = types::record({{"type", descriptor_type},
                                     {"link-count", types::u64()},
                                     {"size", types::u64()},
                                     {"data-access-timestamp", option(datetime)},
                                     {"data-modification-timestamp", option(datetime)},
                                     {"status-change-timestamp", option(datetime)}});
    new_timestamp = types::variant({{"no-change", nullptr}, {"now", nullptr}, {"timestamp", datetime}});
    directory_entry = types::record({{"type", descriptor_type}, {"name", types::string()}});
    advice = types::enumeration({"normal", "sequential", "random", "will-need", "dont-need", "no-reuse"});
    metadata_hash_value = types::record({{"lower", types::u64()}, {"upper", types::u64()}});

    // "unknown" stands first, which makes it the result of err_case for a name this list lacks.
    net_error_code = types::enumeration(
        {"unknown", "access-denied", "not-supported", "invalid-argument", "out-of-memory", "timeout",
         "concurrency-conflict", "not-in-progress", "would-block", "invalid-state", "new-socket-limit",
         "address-not-bindable", "address-in-use", "remote-unreachable", "connection-refused", "connection-reset",
         "connection-aborted", "datagram-too-large", "name-unresolvable", "temporary-resolver-failure",
         "permanent-resolver-failure"});
    ip_address_family = types::enumeration({"ipv4", "ipv6"});
    ipv4_address = types::tuple({types::u8(), types::u8(), types::u8(), types::u8()});
    // Eight 16-bit groups make up the 128-bit address.
    ipv6_address = types::tuple(std::vector<ValTypeRef>(8, types::u16()));
    ip_address = types::variant({{"ipv4", ipv4_address}, {"ipv6", ipv6_address}});
    ipv4_socket_address = types::record({{"port", types::u16()}, {"address", ipv4_address}});
    ipv6_socket_address = types::record({{"port", types::u16()},
                                         {"flow-info", types::u32()},
                                         {"address", ipv6_address},
                                         {"scope-id", types::u32()}});
    ip_socket_address = types::variant({{"ipv4", ipv4_socket_address}, {"ipv6", ipv6_socket_address}});
    shutdown_type = types::enumeration({"receive", "send", "both"});
    incoming_datagram = types::record({{"data", types::list(types::u8())}, {"remote-address", ip_socket_address}});
    outgoing_datagram =
        types::record({{"data", types::list(types::u8())}, {"remote-address", option(ip_socket_address)}});
}

// Reps count up from 1: the first call returns 1, the next 2. All holders of this state draw from
// the same sequence.
std::uint32_t WasiState::new_pollable(std::optional<Clock::time_point> ready_at)
{
    const std::uint32_t rep = next_rep++;
    // An entry is stored even without an instant, so a lookup must tell an empty optional (ready
    // at once) from a missing key.
    pollables[rep] = ready_at;
    return rep;
}

std::string wasi_name(const char* interface_name) { return std::string(interface_name) + "@" + kWasiVersion; }

HostFunctionDef host_fn(std::string name, std::vector<Field> params, ValTypeRef result, HostFunc call)
{
    return HostFunctionDef{std::move(name), types::func(std::move(params), std::move(result)), std::move(call)};
}

HostFunc unreachable_method()
{
    // The arguments are ignored. The failure travels on the error side of the expected, unlike
    // err_case, which builds an ordinary result value for the guest.
    return [](std::span<const Value>) -> tl::expected<std::optional<Value>, std::string> {
        return tl::unexpected(std::string("no such resource exists in this sandbox"));
    };
}

component::HostResourceDef resource_def(std::string name, const ResourceRef& resource, component::ResourceDrop drop)
{
    // Copies the shared pointer, not the node, so the definition keeps the identity that handles
    // are compared by.
    return component::HostResourceDef{std::move(name), resource, std::move(drop)};
}

component::HostTypeDef type_def(std::string name, ValTypeRef type)
{
    return component::HostTypeDef{std::move(name), std::move(type)};
}

Value ok(std::optional<Value> v) { return Value::ok(std::move(v)); }

// The same name can map to different numbers: "would-block" is case 1 in fs_error_code but case 8
// in net_error_code, so pass the enumeration the function's result declares.
Value err_case(const ValTypeRef& enumeration, const std::string& name)
{
    for (std::size_t i = 0; i < enumeration->labels.size(); ++i) {
        if (enumeration->labels[i] == name)
            return Value::err(Value::enum_case(static_cast<std::uint32_t>(i)));
    }
    // An unlisted name does not fail but becomes the first case, which is "access" for
    // fs_error_code.
    return Value::err(Value::enum_case(0));
}

component::Linker wasi_interfaces()
{
    // This object ends with the function, so a callback that outlives the call must hold copies of
    // the references, not a reference to it.
    const WasiTypes t;
    // Shared ownership lets callbacks keep the state alive after this function returns; each call
    // starts a separate state.
    auto state = std::make_shared<WasiState>();
    component::Linker out{io_error(t), io_poll(t, state), io_streams(t, state)};
    // Takes the group by value so that its interfaces can be moved out one by one.
    auto append = [&out](std::vector<HostInterface> group) {
        for (HostInterface& i : group)
            out.push_back(std::move(i));
    };
    append(clock_interfaces(t, state));
    append(random_interfaces());
    append(cli_interfaces(t));
    append(filesystem_interfaces(t));
    append(socket_interfaces(t, state));
    return out;
}

}  // namespace larkspin::wasm::wasi
