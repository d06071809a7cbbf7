// wasi:sockets with every address refused: the network handle exists, but no
// socket can be created and no name resolved, so every socket method is out of
// reach.
#include "core/wasm/component/type_builders.hpp"
#include "core/wasm/wasi/wasi_types.hpp"

namespace larkspin::wasm::wasi {

namespace types = component::types;

namespace {

using Result = tl::expected<std::optional<Value>, std::string>;

// Makes a function that always answers `access-denied`. It goes on the error side of the
// function's result, so the plug-in sees a normal socket failure and can carry on, unlike an
// `unexpected`, which would end its call. The value is built once from `error_code` and copied
// into the closure. Creating TCP and UDP sockets and resolving names all use it.
HostFunc refused(const ValTypeRef& error_code)
{
    const Value denied = err_case(error_code, "access-denied");
    return [denied](std::span<const Value>) -> Result { return denied; };
}

// The methods a socket resource shares, on `resource` named `prefix`.
struct MethodMaker {
    // The resource's name without decoration, such as `tcp-socket`; the `[method]` marker and the
    // dot are added when a method is made.
    std::string prefix;
    // The borrowed type of the same resource. It has to match `prefix`, since a method named after
    // one resource but taking another would not link.
    ValTypeRef self;

    // Called like a function so that the tables below read as lists of signatures. The parameters
    // written there leave out the receiver, which is added here.
    HostFunctionDef operator()(const char* name, std::vector<Field> params, ValTypeRef out) const
    {
        // The receiver goes first, as the component model requires. `params` is this call's own
        // copy, so the insertion does not reach the caller's list.
        params.insert(params.begin(), Field{"self", self});
        // With the prefix `tcp-socket` and the name `accept` this gives
        // `[method]tcp-socket.accept`. The text is copied into a new string, so `name` need only
        // live for the duration of the call.
        return host_fn("[method]" + prefix + "." + name, std::move(params), std::move(out), unreachable_method());
    }
};

// Describes the TCP socket resource in full, although `create-tcp-socket` always refuses. The
// types still matter: a component is linked against these signatures before it runs, and one that
// differs would keep it from linking even if it never opens a socket.
HostInterface tcp(const WasiTypes& t)
{
    using types::result;
    const ValTypeRef ec = t.net_error_code;
    // The result of operations that give back nothing but success or an error code.
    const auto unit = result(nullptr, ec);
    const MethodMaker m{"tcp-socket", types::borrow(t.tcp_socket)};
    const auto network = Field{"network", types::borrow(t.network)};
    // Makes the getter and setter of one socket option: `hop-limit` gives `hop-limit` and
    // `set-hop-limit`, with the same value type for reading and writing. It captures the locals by
    // reference, so it is usable only inside this function.
    auto setting = [&](const char* name, ValTypeRef type) {
        // The string behind `c_str()` is a temporary that lives until the end of this whole
        // expression, by which time `m` has copied the name into its definition.
        return std::vector{m(name, {}, result(type, ec)),
                           m(("set-" + std::string(name)).c_str(), {{"value", type}}, unit)};
    };
    // Methods that do not follow the getter and setter pattern. Binding, connecting and listening
    // each come as a start and a finish step, as the interface has no blocking form.
    // `is-listening` and `address-family` return plain values, without an error side.
    std::vector<HostFunctionDef> fns{
        m("start-bind", {network, {"local-address", t.ip_socket_address}}, unit),
        m("finish-bind", {}, unit),
        m("start-connect", {network, {"remote-address", t.ip_socket_address}}, unit),
        m("finish-connect", {},
          result(types::tuple({types::own(t.input_stream), types::own(t.output_stream)}), ec)),
        m("start-listen", {}, unit),
        m("finish-listen", {}, unit),
        m("accept", {},
          result(types::tuple({types::own(t.tcp_socket), types::own(t.input_stream), types::own(t.output_stream)}),
                 ec)),
        m("local-address", {}, result(t.ip_socket_address, ec)),
        m("remote-address", {}, result(t.ip_socket_address, ec)),
        m("is-listening", {}, types::boolean()),
        m("address-family", {}, t.ip_address_family),
        m("set-listen-backlog-size", {{"value", types::u64()}}, unit),
        m("subscribe", {}, types::own(t.pollable)),
        m("shutdown", {{"shutdown-type", t.shutdown_type}}, unit),
    };
    // Seven options, two functions each, add 14 entries to the 14 above. The list works only while
    // all the type helpers return the same type, because an initializer list needs elements of one
    // type.
    for (auto [name, type] : {std::pair{"keep-alive-enabled", types::boolean()},
                              std::pair{"keep-alive-idle-time", types::u64()},
                              std::pair{"keep-alive-interval", types::u64()},
                              std::pair{"keep-alive-count", types::u32()}, std::pair{"hop-limit", types::u8()},
                              std::pair{"receive-buffer-size", types::u64()},
                              std::pair{"send-buffer-size", types::u64()}}) {
        // The vector returned by `setting` lives until this inner loop ends, and nothing else uses
        // it, so its elements can be moved out instead of copied.
        for (HostFunctionDef& f : setting(name, type))
            fns.push_back(std::move(f));
    }
    // The stream and pollable resources are repeated here because `accept`, `finish-connect` and
    // `subscribe` name them in their results. They are the references wasi:io uses, not types of
    // their own.
    return HostInterface{wasi_name("wasi:sockets/tcp"),
                         {resource_def("tcp-socket", t.tcp_socket), resource_def("network", t.network),
                          resource_def("pollable", t.pollable), resource_def("input-stream", t.input_stream),
                          resource_def("output-stream", t.output_stream)},
                         std::move(fns),
                         {type_def("error-code", ec), type_def("ip-socket-address", t.ip_socket_address),
                          type_def("ip-address-family", t.ip_address_family),
                          type_def("shutdown-type", t.shutdown_type), type_def("duration", types::u64())}};
}

// Describes UDP, whose methods are spread over three resources: the socket and the two datagram
// streams that its `stream` method would return. Since no socket can be created, no datagram
// stream can exist either.
HostInterface udp(const WasiTypes& t)
{
    using types::result;
    const ValTypeRef ec = t.net_error_code;
    const auto unit = result(nullptr, ec);
    // One maker for each resource, so a method's name and its receiver always come from the same
    // place. `in` and `out` both have a `subscribe`, which only the prefix tells apart.
    const MethodMaker m{"udp-socket", types::borrow(t.udp_socket)};
    const MethodMaker in{"incoming-datagram-stream", types::borrow(t.incoming_datagram_stream)};
    const MethodMaker out{"outgoing-datagram-stream", types::borrow(t.outgoing_datagram_stream)};
    const auto network = Field{"network", types::borrow(t.network)};
    // The options are written out one by one here; a getter returns a result with an error side,
    // and its setter takes the same type as a field named `value`. `check-send` answers how many
    // datagrams may be sent, the counterpart of `check-write` on an output stream.
    std::vector<HostFunctionDef> fns{
        m("start-bind", {network, {"local-address", t.ip_socket_address}}, unit),
        m("finish-bind", {}, unit),
        m("stream", {{"remote-address", types::option(t.ip_socket_address)}},
          result(types::tuple({types::own(t.incoming_datagram_stream), types::own(t.outgoing_datagram_stream)}), ec)),
        m("local-address", {}, result(t.ip_socket_address, ec)),
        m("remote-address", {}, result(t.ip_socket_address, ec)),
        m("address-family", {}, t.ip_address_family),
        m("unicast-hop-limit", {}, result(types::u8(), ec)),
        m("set-unicast-hop-limit", {{"value", types::u8()}}, unit),
        m("receive-buffer-size", {}, result(types::u64(), ec)),
        m("set-receive-buffer-size", {{"value", types::u64()}}, unit),
        m("send-buffer-size", {}, result(types::u64(), ec)),
        m("set-send-buffer-size", {{"value", types::u64()}}, unit),
        m("subscribe", {}, types::own(t.pollable)),
        in("receive", {{"max-results", types::u64()}}, result(types::list(t.incoming_datagram), ec)),
        in("subscribe", {}, types::own(t.pollable)),
        out("check-send", {}, result(types::u64(), ec)),
        out("send", {{"datagrams", types::list(t.outgoing_datagram)}}, result(types::u64(), ec)),
        out("subscribe", {}, types::own(t.pollable)),
    };
    return HostInterface{wasi_name("wasi:sockets/udp"),
                         {resource_def("udp-socket", t.udp_socket),
                          resource_def("incoming-datagram-stream", t.incoming_datagram_stream),
                          resource_def("outgoing-datagram-stream", t.outgoing_datagram_stream),
                          resource_def("network", t.network), resource_def("pollable", t.pollable)},
                         std::move(fns),
                         {type_def("error-code", ec), type_def("ip-socket-address", t.ip_socket_address),
                          type_def("ip-address-family", t.ip_address_family),
                          type_def("incoming-datagram", t.incoming_datagram),
                          type_def("outgoing-datagram", t.outgoing_datagram)}};
}

}  // namespace

// Builds all the socket interfaces from the one set of types in `t`, so an error code or network
// handle from one is accepted by the others. `state` is needed only for numbering network handles.
std::vector<HostInterface> socket_interfaces(const WasiTypes& t, const std::shared_ptr<WasiState>& state)
{
    using types::result;
    const ValTypeRef ec = t.net_error_code;
    const auto family = Field{"address-family", t.ip_address_family};
    // Holds types and the network resource but no functions; the other socket interfaces refer to
    // what it defines.
    HostInterface network{wasi_name("wasi:sockets/network"),
                          {resource_def("network", t.network)},
                          {},
                          {type_def("error-code", ec), type_def("ip-address-family", t.ip_address_family),
                           type_def("ipv4-address", t.ipv4_address), type_def("ipv6-address", t.ipv6_address),
                           type_def("ip-address", t.ip_address),
                           type_def("ipv4-socket-address", t.ipv4_socket_address),
                           type_def("ipv6-socket-address", t.ipv6_socket_address),
                           type_def("ip-socket-address", t.ip_socket_address)}};
    HostInterface instance_network{wasi_name("wasi:sockets/instance-network"),
                                   {resource_def("network", t.network)},
                                   {host_fn("instance-network", {}, types::own(t.network),
                                            [state](std::span<const Value>) -> Result {
                                                // Gives each call a number of its own: if the
                                                // counter stands at 5, two calls answer 5 and 6.
                                                // Nothing is recorded under the number, because the
                                                // functions that take a network either refuse
                                                // without reading it or cannot be reached.
                                                return Value::handle(state->next_rep++);
                                            })},
                                   {}};
    // The refusal sits at creation, the only way to a first socket, since `accept` needs one
    // already. That is what keeps every method in `tcp` out of reach.
    HostInterface tcp_create{wasi_name("wasi:sockets/tcp-create-socket"),
                             {resource_def("tcp-socket", t.tcp_socket)},
                             {host_fn("create-tcp-socket", {family}, result(types::own(t.tcp_socket), ec),
                                      refused(ec))},
                             {type_def("error-code", ec), type_def("ip-address-family", t.ip_address_family)}};
    HostInterface udp_create{wasi_name("wasi:sockets/udp-create-socket"),
                             {resource_def("udp-socket", t.udp_socket)},
                             {host_fn("create-udp-socket", {family}, result(types::own(t.udp_socket), ec),
                                      refused(ec))},
                             {type_def("error-code", ec), type_def("ip-address-family", t.ip_address_family)}};
    // Resolving fails at `resolve-addresses`, whatever the name, so no stream of addresses is ever
    // handed out and its two methods are declared only for linking.
    HostInterface lookup{
        wasi_name("wasi:sockets/ip-name-lookup"),
        {resource_def("resolve-address-stream", t.resolve_address_stream), resource_def("network", t.network),
         resource_def("pollable", t.pollable)},
        {host_fn("[method]resolve-address-stream.resolve-next-address",
                 {{"self", types::borrow(t.resolve_address_stream)}}, result(types::option(t.ip_address), ec),
                 unreachable_method()),
         host_fn("[method]resolve-address-stream.subscribe", {{"self", types::borrow(t.resolve_address_stream)}},
                 types::own(t.pollable), unreachable_method()),
         host_fn("resolve-addresses", {{"network", types::borrow(t.network)}, {"name", types::string()}},
                 result(types::own(t.resolve_address_stream), ec), refused(ec))},
        {type_def("error-code", ec), type_def("ip-address", t.ip_address)}};
    return {network, instance_network, tcp(t), tcp_create, udp(t), udp_create, lookup};
}

}  // namespace larkspin::wasm::wasi
