#pragma once
// Decodes one local audio file into its spectrogram. Blocking and CPU-bound: runs
// on a blocking worker. The cancel flag is read after every decoded packet.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/analysis/spectrum.hpp"

namespace larkspin {
class TaskHandle;
}

namespace larkspin::library::spectrogram {

struct RenderRequest {
    std::filesystem::path path;
    std::uint32_t width = 0;                 // about half the column limit
    std::optional<std::int64_t> duration_ms;  // the library's, for files that do not know their length
    TaskHandle* task = nullptr;               // progress in percent, when given
    const std::atomic<bool>* cancel = nullptr;
};

// None when cancelled. Errors: the opener's text, "next_packet: …", "decode: …",
// "no samples decoded".
tl::expected<std::optional<larkspin::analysis::Spectrogram>, std::string> render_file(const RenderRequest& request);

}  // namespace larkspin::library::spectrogram
