/*
 * Keeps the latest now-playing record behind a mutex and announces new ones on the event bus.
 * Storing comes before emitting, so a listener that reads the slot on the event does not find the
 * previous record.
 */
#include "app/audio/radio_metadata.hpp"

#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::radio_metadata {

void RadioSlot::store(const audio::RadioMetadata& record) {
    // Copied before locking, so the lock covers only a move.
    audio::RadioMetadata copy = record;
    std::lock_guard guard(lock_);
    record_ = std::move(copy);
}

std::optional<audio::RadioMetadata> RadioSlot::current() const {
    std::lock_guard guard(lock_);
    return record_;
}

void RadioSlot::clear() {
    std::lock_guard guard(lock_);
    record_.reset();
}

void publish(const framework::AppHandle& app, RadioSlot& slot, const audio::RadioMetadata& record) {
    slot.store(record);
    app.emit(audio::kRadioMetadataEvent, audio::record_json(record));
}

void publish_where_registered(const std::shared_ptr<framework::EventBus>& events,
                              const std::weak_ptr<framework::ManagedState>& state, const audio::RadioMetadata& record) {
    const auto managed = state.lock();
    // A handle made for this call with only its bus set; publish() must use nothing else of it.
    framework::AppHandle emitter;
    emitter.events = events;
    if (const auto slot = managed ? managed->try_get<RadioSlot>() : nullptr)
        publish(emitter, *slot, record);
    else
        emitter.emit(audio::kRadioMetadataEvent, audio::record_json(record));
}

}  // namespace larkspin::radio_metadata
