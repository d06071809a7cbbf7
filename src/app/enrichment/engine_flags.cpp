/*
 * One flag object serves the whole process, constructed at first use or earlier.
 */
#include "app/enrichment/engine_flags.hpp"

namespace larkspin::enrichment::engine {

EngineFlags& engine_flags() noexcept {
    static EngineFlags flags;
    return flags;
}

}  // namespace larkspin::enrichment::engine
