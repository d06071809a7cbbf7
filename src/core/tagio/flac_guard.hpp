#pragma once
// The proof that a rewritten FLAC copy changed nothing but tags, before it may
// replace the file: still FLAC, the stream's own blocks byte-identical, no
// embedded image lost, a front cover replaced but never dropped, and the audio
// frames byte-identical. Only digests stay in memory; the audio is compared in
// constant memory.
#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::tagio {

// Reasons, in the order they are tested.
inline constexpr const char* kRewriteNotFlac = "left a file that is not FLAC";
inline constexpr const char* kRewriteStreamBlocks = "changed the stream's own metadata";
inline constexpr const char* kRewriteLostImage = "lost an embedded image";
inline constexpr const char* kRewriteLostCover = "lost the front cover";
inline constexpr const char* kRewriteAudio = "changed the audio";

// "the rewrite would have <reason>, so the original was left as it was"
std::string rewrite_refusal_text(const char* reason);

namespace flac_guard {

// Compares the untouched file with the rewritten copy (both open for reading).
// Passes at once when the file is not FLAC. A difference fails with an
// invalid-data error whose text names it; read errors are returned.
tl::expected<void, IoError> verify_rewrite(int file_fd, int copy_fd);

}  // namespace flac_guard

}  // namespace larkspin::tagio
