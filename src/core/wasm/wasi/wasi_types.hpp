#pragma once
// The types the WASI interfaces share, built once per linker so that an interface
// that uses another's resource (the pollable of a stream, the error of a failed
// write) holds the very same node, as the component model compares resources by
// identity.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/wasm/component/instance.hpp"

namespace larkspin::wasm::wasi {

using component::Field;
using component::HostFunc;
using component::HostFunctionDef;
using component::HostInterface;
using component::ResourceType;
using component::Value;
using component::ValTypeRef;
using ResourceRef = std::shared_ptr<const ResourceType>;

struct WasiTypes {
    WasiTypes();

    ResourceRef error, pollable, input_stream, output_stream;
    ResourceRef terminal_input, terminal_output;
    ResourceRef descriptor, directory_entry_stream;
    ResourceRef network, tcp_socket, udp_socket, incoming_datagram_stream, outgoing_datagram_stream,
        resolve_address_stream;

    ValTypeRef stream_error, datetime;
    ValTypeRef fs_error_code, descriptor_type, descriptor_flags, path_flags, open_flags, descriptor_stat,
        new_timestamp, directory_entry, advice, metadata_hash_value;
    ValTypeRef net_error_code, ip_address_family, ipv4_address, ipv6_address, ip_address, ipv4_socket_address,
        ipv6_socket_address, ip_socket_address, shutdown_type, incoming_datagram, outgoing_datagram;
};

// The state of one store's WASI: the pollables it has handed out, with the instant
// each becomes ready (none: ready at once).
struct WasiState {
    using Clock = std::chrono::steady_clock;
    std::map<std::uint32_t, std::optional<Clock::time_point>> pollables;
    std::uint32_t next_rep = 1;

    std::uint32_t new_pollable(std::optional<Clock::time_point> ready_at = std::nullopt);
};

// An interface's name with the version ("wasi:io/streams@0.2.12").
std::string wasi_name(const char* interface_name);

HostFunctionDef host_fn(std::string name, std::vector<Field> params, ValTypeRef result, HostFunc call);
// A method of a resource no store of this host ever creates: it cannot be reached
// with a valid handle, and answers a trap if it were.
HostFunc unreachable_method();
component::HostResourceDef resource_def(std::string name, const ResourceRef& resource,
                                        component::ResourceDrop drop = {});
component::HostTypeDef type_def(std::string name, ValTypeRef type);

Value ok(std::optional<Value> v = std::nullopt);
Value err_case(const ValTypeRef& enumeration, const std::string& name);

HostInterface io_error(const WasiTypes& t);
HostInterface io_poll(const WasiTypes& t, const std::shared_ptr<WasiState>& state);
HostInterface io_streams(const WasiTypes& t, const std::shared_ptr<WasiState>& state);
std::vector<HostInterface> clock_interfaces(const WasiTypes& t, const std::shared_ptr<WasiState>& state);
std::vector<HostInterface> random_interfaces();
std::vector<HostInterface> cli_interfaces(const WasiTypes& t);
std::vector<HostInterface> filesystem_interfaces(const WasiTypes& t);
std::vector<HostInterface> socket_interfaces(const WasiTypes& t, const std::shared_ptr<WasiState>& state);

}  // namespace larkspin::wasm::wasi
