#pragma once
// The now-playing record of the web-radio stream being played: filled by the
// decoder and the live-stream poller, read by the interface and the podcast
// playback. One slot per process, registered as managed state at start-up.
#include <memory>
#include <mutex>
#include <optional>

#include "core/audio/engine/now_playing_records.hpp"

namespace larkspin::framework {
struct AppHandle;
class EventBus;
class ManagedState;
}

namespace larkspin::radio_metadata {

// Any thread; the lock is held for the copy only, never across an emit.
class RadioSlot {
public:
    // Replaces the content with a copy.
    void store(const audio::RadioMetadata& record);
    std::optional<audio::RadioMetadata> current() const;
    void clear();

private:
    mutable std::mutex lock_;
    std::optional<audio::RadioMetadata> record_;
};

// Stores a copy in the slot, then emits "player:radio-metadata" with the record;
// a failed emit is dropped and the slot is updated all the same.
void publish(const framework::AppHandle& app, RadioSlot& slot, const audio::RadioMetadata& record);

// Through the slot once start-up registered it in `state`, else straight to the
// interface. The slot is looked up at every call: it is registered after the
// engine starts, in the managed state that also keeps the engine.
void publish_where_registered(const std::shared_ptr<framework::EventBus>& events,
                              const std::weak_ptr<framework::ManagedState>& state, const audio::RadioMetadata& record);

}  // namespace larkspin::radio_metadata
