/*
 * Publishes the player on the session bus through two sd-bus vtables and turns the desktop's calls
 * into control events. The setters store the new state before they emit, because sd-bus fetches
 * changed values through the getters here, which read them back from the MprisPlayer passed as
 * userdata. Calls from the desktop arrive inside process(), pass through a callback to deliver()
 * and end in the handler given to attach(). The order of use is connect(), attach(), then rounds
 * of waiting on fd() and calling process().
 */
#include "platform/media_controls/mpris_player.hpp"

#include <systemd/sd-bus.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <utility>

#include "core/base/utf8_valid.hpp"
#include "core/logging/log.hpp"
#include "platform/media_controls/log_target.hpp"

namespace larkspin::media_controls {
namespace {

constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// Followed by the decimal track serial, which keeps the whole a valid D-Bus object path.
constexpr const char* kTrackPathPrefix = "/org/mpris/MediaPlayer2/larkspin/track/";

// sd-bus reports failure as a negative errno value, hence the sign change before strerror.
std::string mpris_errno_text(std::string_view what, int r) { return std::string(what) + ": " + std::strerror(-r); }

// Valid for both vtables because attach() registers them with `this` and the entries carry offset
// 0, so sd-bus passes the pointer on unchanged.
MprisPlayer& mpris_self(void* userdata) { return *static_cast<MprisPlayer*>(userdata); }

// The bus counts in signed microseconds: 1500 ms becomes 1500000. Values above kMax would overflow
// when multiplied, so they saturate at the largest int64.
std::int64_t mpris_micros(std::uint64_t ms) {
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1000;
    return ms > kMax ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(ms * 1000);
}

const char* mpris_status_text(PlaybackStatus status) {
    switch (status) {
        case PlaybackStatus::Playing: return "Playing";
        case PlaybackStatus::Paused: return "Paused";
        case PlaybackStatus::Stopped: return "Stopped";
    }
    // Reached only for a value outside the enumeration.
    return "Stopped";
}

// Root interface ----------------------------------------------------------------

int mpris_ignore_call(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

// sd-bus needs a zero-terminated string; the temporary lives until the append has copied it.
int mpris_get_identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", std::string(kIdentity).c_str());
}

// sd-bus reads a "b" argument as an int, not as a C++ bool.
int mpris_get_false(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
}

int mpris_get_true(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
}

int mpris_get_no_strings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                         sd_bus_error*) {
    // For an array the argument after the signature is the element count, so 0 writes an empty
    // list and nothing follows it.
    return sd_bus_message_append(reply, "as", 0);
}

// The field is a template argument because the vtable takes a plain function pointer: each
// property gets a getter of its own without any captured state.
template <bool PlayerFacts::*Fact>
int mpris_get_ability(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                      sd_bus_error*) {
    return sd_bus_message_append(reply, "b", mpris_self(userdata).facts().*Fact ? 1 : 0);
}

template <double PlayerFacts::*Fact>
int mpris_get_measure(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                      sd_bus_error*) {
    // For Volume this answers the last value from set_facts(), so a write by the desktop shows
    // only once the player has reported it back.
    return sd_bus_message_append(reply, "d", mpris_self(userdata).facts().*Fact);
}

// Without a window to raise the call does nothing, as the desktop was told.
int mpris_on_raise(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& self = mpris_self(userdata);
    if (self.facts().can_raise) self.deliver(ControlEvent{ControlKind::Raise});
    return sd_bus_reply_method_return(m, "");
}

// sd-bus keeps pointing at this table while it is registered, so it must have static lifetime.
// CONST properties must not change while published; CanRaise may, and set_facts() announces it.
const sd_bus_vtable kMprisRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", mpris_on_raise, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", mpris_ignore_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Identity", "s", mpris_get_identity, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanQuit", "b", mpris_get_false, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", mpris_get_ability<&PlayerFacts::can_raise>, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("HasTrackList", "b", mpris_get_false, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", mpris_get_no_strings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", mpris_get_no_strings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// Player interface --------------------------------------------------------------

template <ControlKind Kind>
int mpris_on_plain_call(sd_bus_message* m, void* userdata, sd_bus_error*) {
    // The handler runs before the reply goes out, so a slow one keeps the desktop waiting. The
    // reply is empty even when the handler throws, since deliver() catches that.
    mpris_self(userdata).deliver(ControlEvent{Kind});
    return sd_bus_reply_method_return(m, "");
}

// Seek(x offset in µs): relative, either way.
int mpris_on_seek(sd_bus_message* m, void* userdata, sd_bus_error*) {
    std::int64_t offset = 0;
    // A negative return makes sd-bus answer the caller with an error, and no event is delivered.
    if (const int r = sd_bus_message_read(m, "x", &offset); r < 0) return r;
    const bool forward = offset >= 0;
    // Negated in unsigned arithmetic so that the smallest offset has a magnitude too.
    const std::uint64_t magnitude =
        forward ? static_cast<std::uint64_t>(offset) : 0 - static_cast<std::uint64_t>(offset);
    // The event carries a direction and a magnitude in milliseconds: an offset of -2500000 gives
    // backward by 2500. The division drops the rest, so -999 gives an amount of 0.
    mpris_self(userdata).deliver(ControlEvent{ControlKind::SeekBy, forward, magnitude / 1000});
    return sd_bus_reply_method_return(m, "");
}

// SetPosition(o track, x position in µs): a request for another track than the
// one shown, a negative position or one past the track's end is stale and ignored.
int mpris_on_set_position(sd_bus_message* m, void* userdata, sd_bus_error*) {
    // The read lends a pointer into the message, so it is only compared here and not kept.
    const char* track = nullptr;
    std::int64_t position = 0;
    if (const int r = sd_bus_message_read(m, "ox", &track, &position); r < 0) return r;
    auto& self = mpris_self(userdata);
    const auto& metadata = self.metadata();
    // A negative position is replaced before the cast, which would turn it into a huge number; the
    // condition below still refuses it.
    const std::uint64_t ms = position < 0 ? 0 : static_cast<std::uint64_t>(position) / 1000;
    // A duration of 0 means unknown, so no end is checked. The comparison is in whole
    // milliseconds: with a duration of 180000, a position of 180000999 µs is accepted and
    // 180001000 µs is not.
    const bool past_end = metadata && metadata->duration_ms > 0 && ms > metadata->duration_ms;
    // The path contains the track serial, so a request made for the previous track stops matching
    // as soon as set_metadata() has counted on.
    if (track && self.track_path() == track && position >= 0 && !past_end)
        self.deliver(ControlEvent{ControlKind::SetPosition, true, ms});
    return sd_bus_reply_method_return(m, "");
}

int mpris_get_status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                     sd_bus_error*) {
    return sd_bus_message_append(reply, "s", mpris_status_text(mpris_self(userdata).status()));
}

int mpris_get_position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                       sd_bus_error*) {
    // Read on demand: Position has no change flag in the vtable, and refresh_position() keeps the
    // stored value current during play.
    return sd_bus_message_append(reply, "x", mpris_micros(mpris_self(userdata).position_ms()));
}

// A volume below 0 is taken as 0 and one above the player's 1 as 1; a value
// that is not a number is refused. The write is only handed over: the property
// goes on reading the volume the player reports, whatever the handler does.
int mpris_set_volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata,
                     sd_bus_error* error) {
    double volume = 0.0;
    if (const int r = sd_bus_message_read(value, "d", &volume); r < 0) return r;
    // This comes before the clamp because comparisons with NaN are false and the clamp would not
    // bring it into range. Infinities pass here and are clamped to 0 or 1.
    if (std::isnan(volume))
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "the volume is not a number");
    // The player keeps its volume in single precision.
    volume = static_cast<double>(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
    // A write of 1.7 arrives here as 1.0, and 0.1 as the nearest float, about 0.1000000015.
    ControlEvent event{ControlKind::SetVolume};
    event.volume = volume;
    mpris_self(userdata).deliver(event);
    // For a property write sd-bus sends the reply itself, so the setter only returns its result.
    return 0;
}

// One "{sv}" entry of the metadata dictionary.
template <class... Value>
int mpris_append_entry(sd_bus_message* reply, const char* key, const char* signature, Value... value) {
    // The entry is a key followed by a variant that holds the value. The values go through C
    // variable arguments, so their types must match the signature exactly. Each step runs only
    // while r is not negative, so the first failure is the one returned.
    int r = sd_bus_message_open_container(reply, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(reply, "s", key);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'v', signature);
    if (r >= 0) r = sd_bus_message_append(reply, signature, value...);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

// Texts that are not UTF-8 cannot travel on the bus; they are left out rather
// than failing the whole dictionary.
bool mpris_usable_text(const std::optional<std::string>& text) {
    // A zero byte is refused too, because c_str() would end there and the text would go out cut
    // short.
    return text && base::is_valid_utf8(*text) && text->find('\0') == std::string::npos;
}

int mpris_get_metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                       sd_bus_error*) {
    const auto& self = mpris_self(userdata);
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r < 0) return r;
    const std::string track = self.track_path();
    // The track id is written even without metadata; track_path() then gives the path that stands
    // for no track.
    r = mpris_append_entry(reply, "mpris:trackid", "o", track.c_str());
    if (const auto& m = self.metadata(); m && r >= 0) {
        // An unusable or absent value leaves its key out of the dictionary; the other entries
        // still go out.
        if (r >= 0 && mpris_usable_text(m->title)) r = mpris_append_entry(reply, "xesam:title", "s", m->title.c_str());
        // The artist is a list on the bus, so the count 1 comes before the single name.
        if (r >= 0 && mpris_usable_text(m->artist))
            r = mpris_append_entry(reply, "xesam:artist", "as", 1, m->artist->c_str());
        if (r >= 0 && mpris_usable_text(m->album)) r = mpris_append_entry(reply, "xesam:album", "s", m->album->c_str());
        if (r >= 0 && m->duration_ms > 0) r = mpris_append_entry(reply, "mpris:length", "x", mpris_micros(m->duration_ms));
        if (r >= 0 && mpris_usable_text(m->cover_url))
            r = mpris_append_entry(reply, "mpris:artUrl", "s", m->cover_url->c_str());
    }
    // The dictionary stays unclosed here, as sd-bus does not send a reply whose getter failed.
    if (r < 0) return r;
    return sd_bus_message_close_container(reply);
}

// The names passed to emit_changed() must match the entries here, and those entries need a change
// flag, or sd-bus refuses to emit. Position therefore has no change signal and relies on Seeked.
// Volume is the only property the desktop may write.
const sd_bus_vtable kMprisPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", mpris_on_plain_call<ControlKind::Next>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", mpris_on_plain_call<ControlKind::Previous>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", mpris_on_plain_call<ControlKind::Pause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", mpris_on_plain_call<ControlKind::Toggle>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", mpris_on_plain_call<ControlKind::Stop>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", mpris_on_plain_call<ControlKind::Play>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", mpris_on_seek, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", mpris_on_set_position, SD_BUS_VTABLE_UNPRIVILEGED),
    // Opening addresses is not offered (no URI schemes are listed).
    SD_BUS_METHOD("OpenUri", "s", "", mpris_ignore_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", mpris_get_status, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Rate", "d", mpris_get_measure<&PlayerFacts::rate>, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("MinimumRate", "d", mpris_get_measure<&PlayerFacts::minimum_rate>, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("MaximumRate", "d", mpris_get_measure<&PlayerFacts::maximum_rate>, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", mpris_get_measure<&PlayerFacts::volume>, mpris_set_volume, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Metadata", "a{sv}", mpris_get_metadata, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Position", "x", mpris_get_position, 0, 0),
    SD_BUS_PROPERTY("CanGoNext", "b", mpris_get_ability<&PlayerFacts::can_go_next>, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanGoPrevious", "b", mpris_get_ability<&PlayerFacts::can_go_previous>, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanPlay", "b", mpris_get_ability<&PlayerFacts::can_play>, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanPause", "b", mpris_get_ability<&PlayerFacts::can_pause>, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanSeek", "b", mpris_get_ability<&PlayerFacts::can_seek>, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanControl", "b", mpris_get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Only opens the connection; nothing is visible to the desktop before attach().
tl::expected<std::unique_ptr<MprisPlayer>, std::string> MprisPlayer::connect() {
    sd_bus* bus = nullptr;
    // The session bus named by DBUS_SESSION_BUS_ADDRESS, else the user's own.
    if (const int r = sd_bus_open_user(&bus); r < 0) return tl::unexpected(mpris_errno_text("session bus", r));
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<MprisPlayer>(new MprisPlayer(bus));
}

// The slots go first, so no callback can run with this object while the bus is flushed. The flush
// sends signals still queued, and closing gives up the name. All three calls accept null, so a
// player that was never attached, or only in part, is released the same way.
MprisPlayer::~MprisPlayer() {
    sd_bus_slot_unref(player_slot_);
    sd_bus_slot_unref(root_slot_);
    sd_bus_flush_close_unref(bus_);
}

// The name is requested last, so that a desktop noticing it finds both interfaces in place. A
// failure part way leaves the earlier slots to the destructor.
tl::expected<void, std::string> MprisPlayer::attach(ControlHandler on_control) {
    on_control_ = std::move(on_control);
    const std::string path(kObjectPath);
    // From here sd-bus holds `this`, so the object must stay at its address until the slots are
    // released.
    if (const int r = sd_bus_add_object_vtable(bus_, &root_slot_, path.c_str(), kRootInterface, kMprisRootVtable, this);
        r < 0)
        return tl::unexpected(mpris_errno_text("publish root interface", r));
    if (const int r =
            sd_bus_add_object_vtable(bus_, &player_slot_, path.c_str(), kPlayerInterface, kMprisPlayerVtable, this);
        r < 0)
        return tl::unexpected(mpris_errno_text("publish player interface", r));
    // Another instance on this bus holds the plain name: this one takes the name
    // with its own process id, as the desktop looks for every name under the prefix.
    std::string name(kBusName);
    // Without flags the request neither queues nor replaces the owner; a name held by another
    // connection gives -EEXIST.
    int r = sd_bus_request_name(bus_, name.c_str(), 0);
    if (r == -EEXIST) {
        // With process id 4242 the name ends in ".instance4242".
        name += std::string(kInstanceSuffix) + std::to_string(::getpid());
        r = sd_bus_request_name(bus_, name.c_str(), 0);
    }
    if (r < 0) return tl::unexpected(mpris_errno_text("request name " + name, r));
    // Stored only on success, so bus_name() stays empty until a name is held.
    bus_name_ = std::move(name);
    return {};
}

// sd-bus calls the getters for the named properties within this call, so the new state must
// already be stored.
tl::expected<void, std::string> MprisPlayer::emit_changed(const char* interface, std::vector<std::string> names) {
    // set_facts() passes an empty list when no player property changed; no signal is sent then.
    if (names.empty()) return {};
    // sd-bus wants a null-terminated array of non-const pointers. They point into `names`, which
    // is taken by value and outlives the call.
    std::vector<char*> list;
    for (auto& name : names) list.push_back(name.data());
    list.push_back(nullptr);
    const std::string path(kObjectPath);
    if (const int r = sd_bus_emit_properties_changed_strv(bus_, path.c_str(), interface, list.data()); r < 0)
        return tl::unexpected(mpris_errno_text("emit", r));
    return {};
}

tl::expected<void, std::string> MprisPlayer::set_metadata(const MetadataUpdate& update) {
    // The comparison covers every field. For equal metadata the serial stays, so the track path
    // the desktop knows remains valid for SetPosition.
    if (metadata_ && *metadata_ == update) {
        track_start_ = TrackStart::SameTrack;
        return {};
    }
    metadata_ = update;
    // Counts changes, not distinct tracks: A, B and A again get the paths ending in 1, 2 and 3.
    ++track_serial_;
    track_start_ = TrackStart::NewTrack;
    return emit_changed(kPlayerInterface, {"Metadata"});
}

// A report taken a moment after the start differs from it by what played
// meanwhile; a start somewhere else differs by more.
bool MprisPlayer::starts_unexpectedly(const PlaybackUpdate& update, std::uint64_t shown_before) const {
    // For a new track a first report of 1000 ms is still expected and 1001 is not. For the same
    // track shown at 42000, a report of 42600 is expected, while a restart at 0 is a jump.
    constexpr std::uint64_t kStartSlackMs = 1000;
    // The smaller is taken from the larger, as an unsigned difference would wrap otherwise.
    const auto apart = [](std::uint64_t a, std::uint64_t b) { return (a > b ? a - b : b - a) > kStartSlackMs; };
    switch (track_start_) {
        case TrackStart::NewTrack: return apart(update.position_ms, 0);
        case TrackStart::SameTrack: return apart(update.position_ms, shown_before);
        case TrackStart::None: return false;
    }
    return false;
}

tl::expected<void, std::string> MprisPlayer::set_playback(const PlaybackUpdate& update) {
    // Every state code but 2 and 3 counts as stopped, loading and unknown codes included.
    const PlaybackStatus status = update.state == 2   ? PlaybackStatus::Playing
                                  : update.state == 3 ? PlaybackStatus::Paused
                                                      : PlaybackStatus::Stopped;
    const bool changed = status != status_;
    // Taken before the overwrite below, because the jump is measured from the position shown until
    // now.
    const std::uint64_t shown_before = position_ms_;
    status_ = status;
    // A stopped player shows 0 whatever position was reported.
    position_ms_ = status == PlaybackStatus::Stopped ? 0 : update.position_ms;
    // Only the first state after a track's metadata tells where the track starts.
    const bool jumped = status != PlaybackStatus::Stopped && (update.seeked || starts_unexpectedly(update, shown_before));
    // Used up by the first state of any kind, a stopped one included. Clearing it before the emits
    // means a failed one cannot leave it for the next update.
    track_start_ = TrackStart::None;
    if (changed) {
        // On failure the new state is already stored, so the same state reported again sends no
        // second status signal.
        if (auto emitted = emit_changed(kPlayerInterface, {"PlaybackStatus"}); !emitted) return emitted;
    }
    // Otherwise the desktop runs the position on from the last one by itself.
    if (jumped) {
        const std::string path(kObjectPath);
        if (const int r =
                sd_bus_emit_signal(bus_, path.c_str(), kPlayerInterface, "Seeked", "x", mpris_micros(position_ms_));
            r < 0)
            return tl::unexpected(mpris_errno_text("emit", r));
    }
    return {};
}

// Collects the names that differ from the stored facts, then stores the new ones, then emits.
// Storing earlier would hide the differences; emitting earlier would send the old values.
tl::expected<void, std::string> MprisPlayer::set_facts(const PlayerFacts& facts) {
    std::vector<std::string> player;
    const auto note = [&](bool differs, const char* name) {
        if (differs) player.emplace_back(name);
    };
    note(facts.can_go_next != facts_.can_go_next, "CanGoNext");
    note(facts.can_go_previous != facts_.can_go_previous, "CanGoPrevious");
    note(facts.can_play != facts_.can_play, "CanPlay");
    note(facts.can_pause != facts_.can_pause, "CanPause");
    note(facts.can_seek != facts_.can_seek, "CanSeek");
    note(facts.volume != facts_.volume, "Volume");
    note(facts.rate != facts_.rate, "Rate");
    note(facts.minimum_rate != facts_.minimum_rate, "MinimumRate");
    note(facts.maximum_rate != facts_.maximum_rate, "MaximumRate");
    // CanRaise belongs to the root interface, and one change signal covers a single interface. A
    // new volume together with a new can_raise therefore sends two signals.
    const bool raise_changed = facts.can_raise != facts_.can_raise;
    facts_ = facts;
    if (auto emitted = emit_changed(kPlayerInterface, std::move(player)); !emitted) return emitted;
    if (raise_changed) return emit_changed(kRootInterface, {"CanRaise"});
    return {};
}

// The descriptor stays the bus's own and must not be closed by the caller.
int MprisPlayer::fd() const { return sd_bus_get_fd(bus_); }

// The wanted events depend on what the bus has queued, so ask again before each wait.
short MprisPlayer::poll_events() const {
    const int events = sd_bus_get_events(bus_);
    // An error must not be used as an event mask; with 0, poll still reports errors and hang-ups.
    return events < 0 ? 0 : static_cast<short>(events);
}

// sd-bus gives an absolute time on the monotonic clock, and the largest value for no limit. The
// caller gets the time that remains, so now has to be read from the same clock.
std::optional<std::chrono::microseconds> MprisPlayer::bus_timeout() const {
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(bus_, &until) < 0 || until == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_us =
        static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    // With until at 5000000 and now at 4200000, 800000 µs remain. A time already past gives 0,
    // which means serve at once.
    return std::chrono::microseconds(until > now_us ? until - now_us : 0);
}

tl::expected<void, std::string> MprisPlayer::process() {
    for (;;) {
        // One call handles at most one step and returns a positive value while there may be more,
        // so the loop runs until 0. Stopping earlier could leave messages already read waiting in
        // the bus's queue, where poll does not see them.
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) return tl::unexpected(mpris_errno_text("session bus", r));
        if (r == 0) return {};
    }
}

std::string MprisPlayer::track_path() const {
    if (!metadata_) return std::string(kNoTrackPath);
    // The third change of metadata gives a path ending in "/track/3".
    return kTrackPathPrefix + std::to_string(track_serial_);
}

void MprisPlayer::deliver(const ControlEvent& event) const {
    // Calling an empty std::function would throw, so without a handler the event is dropped.
    if (!on_control_) return;
    // The handler must not unwind into the bus library.
    try {
        on_control_(event);
    } catch (const std::exception& e) {
        log::warn(kLogTarget, "media_controls: control handler failed", {{"err", e.what()}});
    } catch (...) {
        log::warn(kLogTarget, "media_controls: control handler failed", {{"err", "unknown exception"}});
    }
}

}  // namespace larkspin::media_controls
