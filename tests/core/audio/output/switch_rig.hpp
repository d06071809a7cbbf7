/*
 * Connects an OutputSwitch and an OutputRebuilds to fake devices through callbacks, so that a test
 * calls the switching code and then compares one log holding device and engine actions in the
 * order they happened. Tests may change the device tables between calls, because each open reads
 * them afresh. Announcements go to a list of their own and loss recoveries are only counted. The
 * callbacks keep a pointer to the rig, so it must stay where it was built.
 */
#pragma once
// An output slot over devices that open or refuse by table, with a stand-in for
// the engine that logs what the switches ask of it: every open and close, the
// Unload and producer sends, the resumes and the notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/audio/output/output_events.hpp"
#include "core/audio/output/switching.hpp"

namespace larkspin::test {

using Log = std::vector<std::string>;

struct FakeSystem {
    Log log;
    std::map<std::string, bool> opens{{"A", true}, {"B", true}};  // name -> exclusive works
    std::set<std::string> takes_dop{"A", "B"};                    // exclusive and DoP works
    std::optional<std::string> default_name = "A";
    std::vector<std::string> unplugged;
    bool open_throws = false;  // every open throws (set before the thread that opens starts)

    struct Stream final : output::OutputStream {
        FakeSystem* sys;
        std::string name;
        bool closed = false;
        bool dead = false;  // the stream failed under the output
        // An explicit close followed by destruction logs a single line, because the destructor
        // comes through here as well. The log must therefore outlive the stream.
        void close() override {
            if (!closed) sys->log.push_back("close " + name);
            closed = true;
        }
        bool failed() const override { return dead; }
        ~Stream() override { close(); }
    };
    Stream* last = nullptr;  // the stream opened last, while it lives

    // Logs "open <name>[ exclusive][ dop <rate>/<channels>| <rate>]" or the refusal.
    tl::expected<output::OutputHandle, CoreError> open(std::optional<std::string> device, bool exclusive,
                                                       const std::optional<output::StreamFormat>& format = {}) {
        if (open_throws) throw std::runtime_error("the sound server's client threw");
        const std::string name = device.value_or(*default_name);
        // Unplugged devices and names missing from the table are refused alike. The lookup has to
        // come before opens[name] is used below, since that would add an unknown name to the map.
        if (std::find(unplugged.begin(), unplugged.end(), name) != unplugged.end() || !opens.count(name)) {
            log.push_back("refuse " + name);
            return tl::unexpected(CoreError(CoreError::Audio{"cannot open " + name}));
        }
        const bool dop = format && format->dop;
        // A refusal opens nothing and tries nothing else; a plain output in its place is a second
        // open by the caller, with a log line of its own.
        if (dop && (!opens[name] || !takes_dop.count(name))) {
            log.push_back("refuse dop " + name);
            return tl::unexpected(CoreError(CoreError::Audio{name + " takes no DoP"}));
        }
        // DoP takes the device exclusively even when the caller passed false. A plain exclusive
        // request on a device whose entry is false opens shared without an error: the line is
        // "open A" and the handle says so.
        const bool ex = (exclusive || dop) && opens[name];
        std::string line = "open " + name + (ex ? " exclusive" : "");
        // A plain rate is logged only for an exclusive open, so 96000 on a shared one leaves just
        // "open A".
        if (dop)
            line += " dop " + std::to_string(format->rate) + "/" + std::to_string(format->channels.value_or(2));
        else if (format && ex)
            line += " " + std::to_string(format->rate);
        log.push_back(line);
        output::OutputHandle h;
        h.producer = audio::make_ring(16).first;
        // Kept as asked, so that following the default (no value) can be told from a pin on the
        // same device.
        h.requested_device = device;
        h.opened_device = name;
        h.exclusive = ex;
        h.dop = dop;
        h.dop_rate = dop ? format->rate : 0;
        h.dop_channels = dop ? format->channels.value_or(2) : 0;
        auto s = std::make_unique<Stream>();
        s->sys = this;
        s->name = name;
        // Taken before the move, which leaves s empty. The handle owns the stream; this pointer
        // only lets a test mark it dead.
        last = s.get();
        h.stream = std::move(s);
        return h;
    }
};

// The member order matters: members are destroyed in reverse, so rebuilds goes before the slot it
// refers to, and sys is still there to log the close when the slot lets go of its stream.
struct Rig {
    FakeSystem sys;
    std::shared_ptr<audio::PlaybackState> state = std::make_shared<audio::PlaybackState>();
    std::unique_ptr<output::OutputSwitch> slot;
    std::unique_ptr<output::OutputRebuilds> rebuilds;
    int recoveries = 0;
    // "<stream rate or none> dop-asked?" per announcement, apart from the device log.
    Log announced;

    // The callbacks reach slot and rebuilds through this, and both are null until the assignments
    // further down, so none that uses them may run before the constructor has finished.
    Rig() {
        output::SwitchEngine e;
        e.open = [this](std::optional<std::string> d, bool x, const std::optional<output::StreamFormat>& f) {
            return sys.open(std::move(d), x, f);
        };
        e.unload_decoder = [this]() -> tl::expected<void, std::string> {
            sys.log.push_back("unload");
            return {};
        };
        e.swap_producer = [this](audio::RingProducer) -> tl::expected<void, std::string> {
            sys.log.push_back("swap");
            return {};
        };
        // As the engine's announcement: the last stream rate follows every open.
        e.announce = [this](const output::OutputHandle&, const std::optional<output::StreamFormat>& asked, bool) {
            slot->stream_rate = asked ? asked->rate : 0;
            announced.push_back((asked ? std::to_string(asked->rate) : std::string("none")) +
                                (asked && asked->dop ? " dop-asked" : ""));
        };
        e.mode_changed = [this] {
            slot->stream_rate = 0;
            sys.log.push_back("mode-changed");
        };
        e.resume_playing = [this](const std::optional<output::ResumeSnapshot>&) { sys.log.push_back("resume"); };
        e.resume_paused = [this](const std::optional<output::ResumeSnapshot>&, std::int64_t) {
            sys.log.push_back("park");
        };
        e.send_notice = [this](audio::PlaybackNoticeKind k) {
            sys.log.push_back("notice " + std::string(audio::notice_code(k)));
        };
        e.spawn_device_loss_recovery = [this](std::optional<std::string>) { ++recoveries; };
        e.reset_flap_limit = [this] { rebuilds->reset_flap_limit(); };
        e.stamp_rebuild_gate = [this] { rebuilds->stamp_gate(); };
        e.clear_rebuild_gate = [this] { rebuilds->clear_gate(); };
        slot = std::make_unique<output::OutputSwitch>(state, std::move(e));
        output::DeviceQueries q;
        q.default_device_name = [this] { return sys.default_name; };
        q.list_devices = [this]() -> tl::expected<std::vector<output::OutputDeviceInfo>, CoreError> {
            std::vector<output::OutputDeviceInfo> v;
            // An unplugged device is left out here as well as refused by open, so the list and the
            // opens agree.
            for (const auto& [name, _] : sys.opens)
                if (std::find(sys.unplugged.begin(), sys.unplugged.end(), name) == sys.unplugged.end())
                    v.push_back({name, name, false});
            return v;
        };
        rebuilds = std::make_unique<output::OutputRebuilds>(*slot, std::move(q));
    }

    // Sets the wish before the device, so that this opening already sees it. With no device the
    // output follows the default. Both logs are emptied last, which keeps the setup out of what
    // the tests compare.
    void playing_on(std::optional<std::string> device, bool exclusive = false) {
        slot->exclusive_requested = exclusive;
        ASSERT_TRUE(slot->set_output_device(std::move(device)));
        state->player_state = static_cast<std::uint8_t>(audio::PlayerState::Playing);
        sys.log.clear();
        announced.clear();
    }
};

}  // namespace larkspin::test
