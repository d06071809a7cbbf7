/*
 * Subsystem names are matched through one table, which serves both as the default filter and as
 * the list of known names.
 */
#include "app/mpd/idle/idle_subsystem.hpp"

namespace larkspin::mpd::idle {

namespace {

// This order is the order of the default filter; a subsystem left out could not be asked for by
// name.
constexpr IdleSubsystem kAllIdleSubsystems[] = {IdleSubsystem::Player, IdleSubsystem::Playlist,
                                                IdleSubsystem::Mixer, IdleSubsystem::Options};

}  // namespace

std::string_view subsystem_name(IdleSubsystem subsystem) noexcept {
    switch (subsystem) {
    case IdleSubsystem::Player: return "player";
    case IdleSubsystem::Playlist: return "playlist";
    case IdleSubsystem::Mixer: return "mixer";
    case IdleSubsystem::Options: return "options";
    }
    return "player";
}

std::vector<IdleSubsystem> idle_filter(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {std::begin(kAllIdleSubsystems), std::end(kAllIdleSubsystems)};
    std::vector<IdleSubsystem> filter;
    for (const std::string& argument : arguments) {
        for (const IdleSubsystem subsystem : kAllIdleSubsystems) {
            // The match is exact, case included: "mixer", "Mixer", "mixer" gives Mixer twice.
            if (subsystem_name(subsystem) == argument) filter.push_back(subsystem);
        }
    }
    return filter;
}

}  // namespace larkspin::mpd::idle
