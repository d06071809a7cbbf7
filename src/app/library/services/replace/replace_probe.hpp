#pragma once
// The file-system and stream questions the replacement check asks about the
// proposed file, the destination and the track's current file. Blocking: it
// opens and probes the proposed file.
#include <filesystem>
#include <optional>

#include "app/library/services/replace/replace_records.hpp"

namespace larkspin::library::replace {

// Each field answers its own question; none of them fails the probe.
struct ReplaceProbe {
    std::optional<AudioProbe> facts;  // the proposed file's stream; none when it does not open or probe
    bool is_audio = false;                // the library scan would index the proposed file
    bool target_exists = false;           // something (a dangling link too) is at the destination
    bool target_is_current = false;
    bool source_is_current = false;
    bool source_is_target = false;
};

ReplaceProbe probe_replacement(const std::filesystem::path& source, const std::filesystem::path& destination,
                               const std::filesystem::path& current);

}  // namespace larkspin::library::replace
