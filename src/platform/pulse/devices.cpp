/*
 * Asks the sound server for its sinks and its default sink, and turns the answers into the device
 * names the player shows. Each query puts a small struct on the caller's stack, hands its address
 * to a callback on the loop thread and waits under the loop lock until the operation is over. The
 * output functions open a connection for one call and drop it on return.
 */
#include "platform/pulse/devices.hpp"

#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>

#include <string_view>

namespace larkspin::pulse {
namespace {

constexpr const char* kClientName = "larkspin";
// What a failed listing says before the sound server's or the connection's words.
constexpr std::string_view kEnumerate = "enumerate output devices: ";

struct SinkQuery {
    const Client* client;
    std::vector<SinkInfo> sinks;
    bool failed = false;  // the server answered the query with an error
};

// Runs once for each sink with eol 0, then once more with eol set: positive at the end of the
// list, negative on an error. Only that last call signals, so the waiter is not woken for every
// sink. The strings are copied because the server's info is valid only during the callback.
void on_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* q = static_cast<SinkQuery*>(userdata);
    if (eol != 0 || !info) {
        if (eol < 0)
            q->failed = true;
        q->client->signal();
        return;
    }
    SinkInfo s;
    s.index = info->index;
    s.name = info->name ? info->name : "";
    s.description = info->description ? info->description : "";
    s.sample_format = info->sample_spec.format;
    s.rate = info->sample_spec.rate;
    s.channels = info->sample_spec.channels;
    q->sinks.push_back(std::move(s));
}

struct ServerQuery {
    const Client* client;
    std::optional<std::string> default_sink;
};

void on_server(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* q = static_cast<ServerQuery*>(userdata);
    // An empty name counts as no default, like a null one.
    if (info && info->default_sink_name && *info->default_sink_name)
        q->default_sink = info->default_sink_name;
    q->client->signal();
}

}  // namespace

tl::expected<std::vector<SinkInfo>, CoreError> list_sinks(const Client& client)
{
    SinkQuery q{&client, {}};
    // The lock is held from the request through the wait, so the callback cannot run before wait
    // is ready for its signal; q outlives the operation that points to it.
    MainloopLock lock(client);
    pa_operation* op = pa_context_get_sink_info_list(client.context(), on_sink, &q);
    if (!op)
        return tl::unexpected(audio_error(std::string(kEnumerate) + client.last_error()));
    client.wait(op);
    if (q.failed)
        return tl::unexpected(audio_error(std::string(kEnumerate) + client.last_error()));
    return std::move(q.sinks);
}

tl::expected<SinkInfo, CoreError> default_device(const Client& client,
                                                 const tl::expected<std::vector<SinkInfo>, CoreError>& listed)
{
    // default_sink takes the loop lock for itself and has released it before this function takes
    // it below.
    const auto name = default_sink(client);
    if (!name)
        return tl::unexpected(audio_error("no default audio output device"));
    if (listed)
        for (const auto& s : *listed)
            if (s.name == *name)
                return s;
    // Not in the list, or no list at all: the default sink itself, asked for by name.
    SinkQuery q{&client, {}};
    MainloopLock lock(client);
    pa_operation* op = pa_context_get_sink_info_by_name(client.context(), name->c_str(), on_sink, &q);
    if (!op)
        return tl::unexpected(audio_error("default output config: " + client.last_error()));
    client.wait(op);
    // A lookup by name should bring one sink; an answer without any is treated as a failure, so
    // front() below always has an element.
    if (q.failed || q.sinks.empty())
        return tl::unexpected(audio_error("default output config: " + client.last_error()));
    return std::move(q.sinks.front());
}

std::optional<std::string> default_sink(const Client& client)
{
    ServerQuery q{&client, {}};
    MainloopLock lock(client);
    client.wait(pa_context_get_server_info(client.context(), on_server, &q));
    return q.default_sink;
}

}  // namespace larkspin::pulse

namespace larkspin::output {
namespace {

// Matches on the server's identifier but returns the description. With a default of "sink_b" and a
// listed sink "sink_b" described as "Headphones", the result is "Headphones"; a default that is
// not listed, or has no description, gives none.
std::optional<std::string> default_description(const pulse::Client& client, const std::vector<pulse::SinkInfo>& sinks)
{
    const auto name = pulse::default_sink(client);
    if (!name)
        return std::nullopt;
    for (const auto& s : sinks)
        if (s.name == *name)
            if (auto shown = device_name(s))
                return shown;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> device_name(const pulse::SinkInfo& sink)
{
    if (sink.description.empty())
        return std::nullopt;
    return sink.description;
}

// A failed connection, a failed listing and a missing default all come back as none;
// list_output_devices reports the first two as errors.
std::optional<std::string> default_output_device_name()
{
    auto client = pulse::Client::connect(pulse::kClientName);
    if (!client)
        return std::nullopt;
    auto sinks = pulse::list_sinks(**client);
    if (!sinks)
        return std::nullopt;
    return default_description(**client, *sinks);
}

tl::expected<std::vector<OutputDeviceInfo>, CoreError> list_output_devices()
{
    auto client = pulse::Client::connect(pulse::kClientName);
    // The connection's error gets the listing prefix here; the error from list_sinks below already
    // carries it and is passed on unchanged.
    if (!client)
        return tl::unexpected(pulse::audio_error(pulse::kEnumerate, client.error()));
    auto sinks = pulse::list_sinks(**client);
    if (!sinks)
        return tl::unexpected(sinks.error());
    // One entry for each sink in the server's order, with none kept in place for a sink that has
    // no description.
    std::vector<std::optional<std::string>> names;
    for (const auto& s : *sinks)
        names.push_back(device_name(s));
    return make_device_list(names, default_description(**client, *sinks));
}

// The queries capture nothing, so they can outlive this call, and each use connects anew and sees
// the devices of that moment.
DeviceQueries system_device_queries() {
    DeviceQueries devices;
    devices.default_device_name = [] { return default_output_device_name(); };
    devices.list_devices = [] { return list_output_devices(); };
    return devices;
}

}  // namespace larkspin::output
