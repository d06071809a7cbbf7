#include "app/player_actions/abilities.hpp"

#include "app/player_actions/context.hpp"
#include "app/player_actions/resume.hpp"
#include "app/queue/autoplay/read_flag.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/source_opener.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::player_actions {
namespace {

bool ability_loaded(audio::PlayerState state) {
    return state == audio::PlayerState::Loading || state == audio::PlayerState::Playing ||
           state == audio::PlayerState::Paused;
}

// A step of the library queue that lands on the entry under the cursor (repeat
// one, the first entry going back) changes nothing. Off the end of the queue
// auto-play may append more, which the step then starts.
bool ability_library_step(db::Pool& pool, queue::StepDirection direction) {
    const queue::RepeatMode repeat = queue::load_repeat_mode(pool);
    const auto target = queue::step_index(pool, direction, repeat);
    if (!target) return false;
    if (!*target) {
        return direction == queue::StepDirection::Next && queue::count_items(pool).value_or(0) > 0 &&
               autoplay::read_flag(pool, preferences::setting::autoplay);
    }
    return (*target)->first != queue::current_index(pool);
}

// The first active queue of the skip's order answers, as the skip itself goes there.
bool ability_step(const Context& ctx, queue::StepDirection direction) {
    const Collaborators& others = *ctx.others;
    for (const DetachedQueue* q : {&others.podcast, &others.files, &others.remote}) {
        if (!q->active()) continue;
        return !q->can_step || q->can_step(direction);
    }
    auto active = ctx.state->active_profile();
    if (!active) return false;
    return ability_library_step(*active->first, direction);
}

// What resume_last would start, in its order; a failed read counts as nothing.
bool ability_play(const Context& ctx) {
    const audio::PlaybackState& playback = ctx.engine->state();
    if (ability_loaded(playback.state())) return true;
    if (ctx.engine->resume_records().parked_load(playback)) return true;
    if (ctx.others->podcast.active()) return true;
    auto active = ctx.state->active_profile();
    if (!active) return false;
    const auto target = library_resume_target(*active->first, playback, *ctx.others);
    return target && target->has_value();
}

// A live station has no length and cannot start anywhere but at its beginning.
bool ability_seek(const audio::PlaybackState& playback) {
    if (!ability_loaded(playback.state())) return false;
    const auto load = playback.current_load();
    return load && (load->duration_ms > 0 || (load->opener && load->opener->resumes_at_position()));
}

}  // namespace

Abilities abilities(const framework::AppHandle& app) {
    const auto ctx = context_of(app);
    if (!ctx) return {};
    Abilities out;
    out.next = ability_step(*ctx, queue::StepDirection::Next);
    out.previous = ability_step(*ctx, queue::StepDirection::Previous);
    out.play = ability_play(*ctx);
    out.pause = ability_loaded(ctx->engine->state().state());
    out.seek = ability_seek(ctx->engine->state());
    return out;
}

}  // namespace larkspin::player_actions
