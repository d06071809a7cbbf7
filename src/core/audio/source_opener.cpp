#include "core/audio/source_opener.hpp"

#include "core/logging/log.hpp"

namespace larkspin::audio {

// A file's loads have always been logged under these words, with its path.
void SourceOpener::log_no_output(const LoadInfo& info, std::string_view err) const {
    log::warn("larkspin::audio::decoder", "no output for this track", {{"err", err}, {"path", info.log_label}});
}

}  // namespace larkspin::audio
