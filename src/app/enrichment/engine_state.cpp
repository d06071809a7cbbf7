/*
 * One state object serves the whole process, constructed at first use or earlier.
 */
#include "app/enrichment/engine_state.hpp"

namespace larkspin::enrichment::engine {

EngineState& engine_state() noexcept {
    static EngineState state;
    return state;
}

}  // namespace larkspin::enrichment::engine
