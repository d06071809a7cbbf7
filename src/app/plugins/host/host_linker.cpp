/*
 * Describes each host interface to the component runtime as a typed signature plus a lambda. A
 * lambda reads its arguments by position from the lifted values, calls the plain function of the
 * same purpose, and builds a value of the declared result type from the answer. Signature and
 * lambda must therefore change together, since records and tuples carry their fields by order and
 * not by name. All lambdas hold a reference to the same HostState, so it must stay at its address
 * for as long as the linker's entries can be called.
 */
#include "app/plugins/host/host_linker.hpp"

#include <utility>

#include "app/plugins/host/host_calls.hpp"
#include "core/wasm/component/type_builders.hpp"

namespace larkspin::plugins::host {
namespace {

namespace t = wasm::component::types;
using wasm::component::HostFunctionDef;
using wasm::component::HostInterface;
using wasm::component::ValTypeRef;
using Value = wasm::component::Value;
using HostAnswer = tl::expected<std::optional<Value>, std::string>;
using Args = std::span<const Value>;

// A list<u8> comes lifted packed into `text`; one Value per byte is read too.
std::vector<std::uint8_t> lifted_bytes(const Value& value) {
    // Zero bytes survive, because std::string carries its own length.
    if (value.packed) return {value.text.begin(), value.text.end()};
    std::vector<std::uint8_t> out;
    out.reserve(value.items.size());
    for (const Value& byte : value.items) out.push_back(static_cast<std::uint8_t>(byte.bits));
    return out;
}

// One string carries the whole list, in place of a Value for each byte.
Value bytes_value(const std::vector<std::uint8_t>& bytes) { return Value::bytes(std::string(bytes.begin(), bytes.end())); }

// Item 0 of each tuple is the name and item 1 the value; order and repeated names are kept. A
// shorter tuple would make at() throw std::out_of_range, but the declared type has exactly two
// items.
HeaderPairs header_pairs(const Value& list) {
    HeaderPairs out;
    out.reserve(list.items.size());
    for (const Value& pair : list.items) out.emplace_back(pair.items.at(0).text, pair.items.at(1).text);
    return out;
}

Value headers_value(const HeaderPairs& headers) {
    std::vector<Value> out;
    out.reserve(headers.size());
    for (const auto& [name, value] : headers) out.push_back(Value::tuple({Value::string(name), Value::string(value)}));
    return Value::list(std::move(out));
}

// A refusal is a normal return that fills the error side of the plug-in's own result. The
// unexpected side of HostAnswer is a different thing, and no function here uses it.
Value refusal(std::string text) { return Value::err(Value::string(std::move(text))); }

ValTypeRef header_list() { return t::list(t::tuple({t::string(), t::string()})); }

HostInterface http_interface(HostState& state) {
    // The order of these fields fixes the positions read in the lambda below: method 0, url 1,
    // headers 2, body 3.
    const ValTypeRef request = t::record({{"method", t::string()},
                                          {"url", t::string()},
                                          {"headers", header_list()},
                                          {"body", t::option(t::list(t::u8()))}});
    const ValTypeRef response =
        t::record({{"status", t::u16()}, {"headers", header_list()}, {"body", t::list(t::u8())}});
    HostFunctionDef send_def{"send", t::func({{"request", request}}, t::result(response, t::string())),
                             [&state](Args args) -> HostAnswer {
                                 const Value& r = args[0];
                                 HttpRequest req{r.items.at(0).text, r.items.at(1).text, header_pairs(r.items.at(2)),
                                                 std::nullopt};
                                 // For an option, bits is 1 when a value is present, and item 0
                                 // then holds it. A present body of zero bytes so stays different
                                 // from no body at all.
                                 if (const Value& body = r.items.at(3); body.bits == 1) req.body = lifted_bytes(body.items.at(0));
                                 auto answer = send(state, req);
                                 if (!answer) return refusal(std::move(answer.error()));
                                 // Built in the field order of the response type: status, headers,
                                 // body. An answer with a status such as 404 is also ok; the error
                                 // side is for requests that were refused or got no complete
                                 // answer.
                                 return Value::ok(Value::record({Value::unsigned_integer(answer->status),
                                                                 headers_value(answer->headers),
                                                                 bytes_value(answer->body)}));
                             }};
    // The last list names the record types used in the function's signature.
    return HostInterface{std::string(kHttpInterface),
                         {},
                         {std::move(send_def)},
                         {{"http-request", request}, {"http-response", response}}};
}

HostInterface log_interface(HostState& state) {
    // The position of a name is the number the lambda casts to PluginLogLevel, so both must keep
    // the same order: "warn" is case 3, as is PluginLogLevel::Warn.
    const ValTypeRef level = t::enumeration({"trace", "debug", "info", "warn", "error"});
    HostFunctionDef emit_def{"emit", t::func({{"level", level}, {"message", t::string()}}, nullptr),
                             [&state](Args args) -> HostAnswer {
                                 // The lift has refused any case past the last one.
                                 emit(state, static_cast<PluginLogLevel>(args[0].bits), args[1].text);
                                 // No value, to match the null result type in the signature.
                                 return std::nullopt;
                             }};
    return HostInterface{std::string(kLogInterface), {}, {std::move(emit_def)}, {{"level", level}}};
}

HostInterface storage_interface(HostState& state) {
    HostFunctionDef read_asset_def{"read-asset", t::func({{"name", t::string()}}, t::result(t::list(t::u8()), t::string())),
                                   [&state](Args args) -> HostAnswer {
                                       // A missing permission, a plug-in without assets and a
                                       // failed read all come back as text and take the same path.
                                       auto bytes = read_asset(state, args[0].text);
                                       if (!bytes) return refusal(std::move(bytes.error()));
                                       return Value::ok(bytes_value(*bytes));
                                   }};
    HostFunctionDef read_state_def{
        "read-state", t::func({{"key", t::string()}}, t::result(t::option(t::list(t::u8())), t::string())),
        [&state](Args args) -> HostAnswer {
            auto value = read_state(state, args[0].text);
            if (!value) return refusal(std::move(value.error()));
            // The plug-in can tell three outcomes apart: an error, ok with none, and ok with some
            // bytes, which may be an empty list.
            return Value::ok(*value ? Value::some(bytes_value(**value)) : Value::none());
        }};
    HostFunctionDef write_state_def{
        "write-state", t::func({{"key", t::string()}, {"value", t::list(t::u8())}}, t::result(nullptr, t::string())),
        [&state](Args args) -> HostAnswer {
            // The host function gets only a span over these bytes; this vector owns them until it
            // returns.
            const std::vector<std::uint8_t> value = lifted_bytes(args[1]);
            auto written = write_state(state, args[0].text, value);
            if (!written) return refusal(std::move(written.error()));
            // The ok side is declared without a payload, so success carries no value.
            return Value::ok();
        }};
    return HostInterface{std::string(kStorageInterface),
                         {},
                         {std::move(read_asset_def), std::move(read_state_def), std::move(write_state_def)},
                         {}};
}

HostInterface config_interface(HostState& state) {
    HostFunctionDef get_option_def{"get-option", t::func({{"key", t::string()}}, t::option(t::string())),
                                   [&state](Args args) -> HostAnswer {
                                       auto value = get_option(state, args[0].text);
                                       // The declared type is a plain option with no error side.
                                       // An option stored as empty text is still some, not none.
                                       return value ? Value::some(Value::string(std::move(*value))) : Value::none();
                                   }};
    return HostInterface{std::string(kConfigInterface), {}, {std::move(get_option_def)}, {}};
}

HostInterface library_interface(HostState& state) {
    const ValTypeRef artist = t::record({{"id", t::u64()}, {"name", t::string()}, {"track-count", t::u32()}});
    HostFunctionDef list_def{"list-artists", t::func({{"limit", t::u32()}}, t::result(t::list(artist), t::string())),
                             [&state](Args args) -> HostAnswer {
                                 // The argument is declared as u32, so the cast loses nothing.
                                 auto rows = list_artists(state, static_cast<std::uint32_t>(args[0].bits));
                                 if (!rows) return refusal(std::move(rows.error()));
                                 std::vector<Value> out;
                                 out.reserve(rows->size());
                                 for (const HostArtist& a : *rows) {
                                     // The order must follow the artist record above: id, name,
                                     // track-count.
                                     out.push_back(Value::record({Value::unsigned_integer(a.id), Value::string(a.name),
                                                                  Value::unsigned_integer(a.track_count)}));
                                 }
                                 return Value::ok(Value::list(std::move(out)));
                             }};
    return HostInterface{std::string(kLibraryInterface), {}, {std::move(list_def)}, {{"artist", artist}}};
}

}  // namespace

void host_impl::add_to_linker(wasm::component::Linker& linker, HostState& state) {
    // Makes room for the five entries at once; a sixth interface would still work, at the price of
    // another reallocation.
    linker.reserve(linker.size() + 5);
    linker.push_back(http_interface(state));
    linker.push_back(log_interface(state));
    linker.push_back(storage_interface(state));
    linker.push_back(config_interface(state));
    linker.push_back(library_interface(state));
}

}  // namespace larkspin::plugins::host
