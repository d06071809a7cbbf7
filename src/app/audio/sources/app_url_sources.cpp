/*
 * Connects the loading of URLs to the services of the running program. The source object keeps the
 * event bus and a weak reference to the managed state, and locks that state whenever a call needs
 * a service. For a live station it gathers callbacks and services into a context, opens the stream
 * with it and returns a reader over the time-shift buffer. Plain HTTP streams and live stations
 * report their titles through the same kind of publishing callback.
 */
#include "app/audio/sources/app_url_sources.hpp"

#include <utility>

#include "app/audio/radio_metadata.hpp"
#include "app/audio/url_source.hpp"
#include "app/preferences/offline.hpp"
#include "app/queue/detached_queues.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/live/http_station.hpp"
#include "core/audio/live/live_context.hpp"
#include "core/audio/live/open_stream.hpp"
#include "core/playback/live/current_timeshift.hpp"
#include "core/playback/live/stream_tags.hpp"
#include "core/playback/live/timeshift_reader.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::audio {
namespace {

bool is_offline() { return offline::is_offline(); }

// What a live station needs of the rest of the program, for the station the
// request names.
live::LiveContext live_context(const UrlRequest& request, const std::shared_ptr<framework::EventBus>& events,
                               const std::shared_ptr<framework::ManagedState>& managed,
                               std::function<void(const RadioMetadata&)> publish) {
    live::LiveContext context;
    // Shares ownership of the bus, so the callback stays usable after the opening call has
    // returned.
    context.emit = [events](std::string_view name, std::string payload) {
        if (events) events->emit(name, std::move(payload));
    };
    context.track_id = request.track_id;
    context.url = request.url;
    context.station_name = request.title;
    context.station_artist = request.artist;
    context.station_artwork = request.artwork_url;
    // Passed as a function, not as a value, so the answer is the current one each time it is
    // asked.
    context.offline = is_offline;
    context.publish_radio = std::move(publish);
    // This slot and the ingest threads below are null when not registered. live_streams() is the
    // test for both; open_live() does not repeat it.
    context.current = managed->try_get<live::CurrentTimeshift>();
    // Reads the flag anew at each call; relaxed order is enough because the callback reads no
    // other data along with it.
    context.player_paused = [] { return engine_paused().load(std::memory_order_relaxed); };
    context.open_station = live::http_station_opener(is_offline);
    context.ingest_threads = managed->try_get<live::IngestThreads>();
    if (const auto timings = managed->try_get<live::IngestTimings>()) context.timings = *timings;
    return context;
}

// A live station: the ingest thread fills its time-shift buffer, the decoder
// reads the buffer through the forward-only reader.
tl::expected<UrlSource, std::string> open_live_station(live::LiveContext context, const std::string& url) {
    auto stream = live::open_stream(url, context);
    if (!stream) return tl::unexpected(stream.error());
    UrlSource source;
    source.reader = std::make_unique<live::TimeshiftReader>(stream->timeshift, stream->now_playing);
    source.format_hint = stream->format_hint;
    // Holds its own handle on the now-playing state given to the reader above, so tags reported
    // later still have a state to go to, and it is the one the reader uses.
    source.on_stream_tags = [state = stream->now_playing](std::optional<std::string> title,
                                                         std::optional<std::string> artist) {
        live::on_stream_tags(*state, std::move(title), std::move(artist));
    };
    return source;
}

// Holds no service itself and changes nothing after construction, so an instance can be made
// before the services are registered.
class AppUrlSources final : public UrlSources {
public:
    explicit AppUrlSources(const framework::AppHandle& app) : events_(app.events), state_(app.state) {}

    bool offline() const override { return is_offline(); }

    // Two answers look alike but differ: nullopt means that no detached queue is installed, while
    // an entry with its fields left at their defaults means that one is installed but has no
    // current track.
    std::optional<ServerQueueEntry> server_queue_entry() const override {
        const auto managed = state_.lock();
        const auto queues = managed ? managed->try_get<queue::DetachedQueues>() : nullptr;
        if (!queues) return std::nullopt;
        const auto details = queue::current_details(*queues->remote_session);
        if (!details.installed) return std::nullopt;
        ServerQueueEntry entry;
        if (details.current) {
            entry.duration_ms = details.current->duration_ms;
            entry.artwork_hash = details.current->artwork_hash;
            entry.remote_track_id = details.current->id;
        }
        return entry;
    }

    tl::expected<UrlSource, std::string> open_http(const UrlRequest& request) const override {
        return open_url_source(request, publisher());
    }

    bool live_streams() const override {
        const auto managed = state_.lock();
        return managed && managed->try_get<live::CurrentTimeshift>() && managed->try_get<live::IngestThreads>();
    }

    tl::expected<UrlSource, std::string> open_live(const UrlRequest& request) const override {
        // The strong reference lasts for the whole opening, so the managed state cannot go away
        // while live_context() looks up its services.
        const auto managed = state_.lock();
        if (!managed) return tl::unexpected(std::string("no HTTP source in this build"));
        return open_live_station(live_context(request, events_, managed, publisher()), request.url);
    }

private:
    std::function<void(const RadioMetadata&)> publisher() const {
        // Captures the two handles instead of this, so the callback remains valid after the source
        // object is gone.
        return [events = events_, state = state_](const RadioMetadata& record) {
            radio_metadata::publish_where_registered(events, state, record);
        };
    }

    std::shared_ptr<framework::EventBus> events_;
    // Weak, so a source object reachable from the managed state does not keep that state alive.
    std::weak_ptr<framework::ManagedState> state_;
};

}  // namespace

std::shared_ptr<const UrlSources> app_url_sources(const framework::AppHandle& app) {
    return std::make_shared<AppUrlSources>(app);
}

}  // namespace larkspin::audio
