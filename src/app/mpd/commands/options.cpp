#include "app/mpd/commands/options.hpp"

#include "app/audio/next_track/requests.hpp"
#include "app/player/announce.hpp"
#include "app/player/options_changed.hpp"
#include "app/queue/shuffle/shuffle.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::mpd::commands {
namespace {

using RepeatChoice = tl::expected<queue::RepeatMode, AckError>;

// Stores a new repeat mode chosen from the stored one, under the action lock;
// then re-plans the next track and tells the interface and idle clients.
template <class Choose>
CommandAnswer options_change_repeat(const CommandScope& scope, std::string_view command, Choose&& choose) {
    auto leased = scope.state.profile_pool();
    if (!leased) return tl::make_unexpected(no_active_profile(command));
    db::Pool& pool = *leased->pool;
    {
        const auto action = scope.engine.action_lock();
        const RepeatChoice next = choose(queue::load_repeat_mode(pool));
        if (!next) return tl::make_unexpected(next.error());
        if (auto saved = queue::save_repeat_mode(pool, *next); !saved)
            return tl::make_unexpected(failed_with(command, saved.error()));
    }
    next_track::request_revision(scope.app());
    settings::emit_options_changed(scope.app(), pool);
    announce_options(scope.context);
    return Pairs{};
}

}  // namespace

CommandAnswer random(const CommandScope& scope, const protocol::Random& command) {
    {
        auto leased = scope.state.profile_pool();
        if (!leased) return tl::make_unexpected(no_active_profile("random"));
        db::Pool& pool = *leased->pool;
        const queue::ShuffleMode mode = command.on ? queue::load_shuffle_grouping(pool) : queue::ShuffleMode::Off;
        {
            const auto action = scope.engine.action_lock();
            if (auto reordered = queue::set_shuffle(pool, mode); !reordered)
                return tl::make_unexpected(failed_with("random", reordered.error()));
            if (auto saved = queue::save_shuffle_mode(pool, mode); !saved)
                return tl::make_unexpected(failed_with("random", saved.error()));
            scope.engine.state().shuffle_mode.store(static_cast<std::uint8_t>(mode));
        }
        settings::emit_options_changed(scope.app(), pool);
    }
    player::emit_queue_changed(scope.app());
    next_track::request_revision(scope.app());
    announce_options(scope.context);
    announce_queue(scope.context);
    return Pairs{};
}

CommandAnswer repeat(const CommandScope& scope, const protocol::Repeat& command) {
    return options_change_repeat(scope, "repeat", [&](queue::RepeatMode current) -> RepeatChoice {
        if (!command.on) return queue::RepeatMode::Off;
        return current == queue::RepeatMode::One ? queue::RepeatMode::One : queue::RepeatMode::All;
    });
}

CommandAnswer single(const CommandScope& scope, const protocol::Single& command) {
    return options_change_repeat(scope, "single", [&](queue::RepeatMode current) -> RepeatChoice {
        switch (command.mode) {
            case protocol::SingleMode::Oneshot:
                return tl::make_unexpected(oneshot_single_refused());
            case protocol::SingleMode::On: return queue::RepeatMode::One;
            case protocol::SingleMode::Off: break;
        }
        return current == queue::RepeatMode::One ? queue::RepeatMode::All : current;
    });
}

CommandAnswer consume(const protocol::Consume& command) {
    if (command.on) return tl::make_unexpected(consume_mode_refused());
    return Pairs{};
}

}  // namespace larkspin::mpd::commands
