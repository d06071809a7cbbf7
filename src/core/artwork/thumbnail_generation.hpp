#pragma once
// Making the two square JPEG thumbnails of an artwork file: <hash>_1x.jpg
// (64 x 64) and <hash>_2x.jpg (128 x 128) in the thumbnail folder. The whole
// picture is scaled to the square (squeezed, never cropped); an existing
// thumbnail is never rewritten.
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::thumbnails {

// Decodes `source` (PNG, JPEG, GIF, WebP or BMP, recognised from the content;
// anything else, or anything but a regular file, fails) and writes each missing
// thumbnail, 64 first, through an atomic replace. The first error ends the run
// (a thumbnail already written stays). The source is decoded even when both
// thumbnails exist, so a source that no longer decodes fails then too. A picture
// that would need more than 512 MiB once decoded is refused from its header.
// Once `stop` is requested the run gives up between its steps and within the
// strip of pixels it is computing, failing with kStoppedBeforeDone; a thumbnail
// it had not written yet is left missing, never half written. Blocking CPU and
// file work.
tl::expected<void, std::string> generate_thumbnails(const std::filesystem::path& source,
                                                    const std::filesystem::path& folder, const std::string& hash,
                                                    std::stop_token stop = {});

// The same run for the regeneration, which counts only images that are still
// readable.
tl::expected<void, std::string> ensure_thumbnails(const std::filesystem::path& source,
                                                  const std::filesystem::path& folder, const std::string& hash,
                                                  std::stop_token stop = {});

inline constexpr std::string_view kStoppedBeforeDone = "stopped before the thumbnails were made";

// Queues generate_thumbnails on the thumbnail workers (thumbnail_workers.hpp)
// unless the thumbnails are there already or a job for them is queued; a failure
// is logged at WARN "thumbnail generation failed" with the error and the hash, and
// observed by nobody else (a job the workers' stop cut short is no failure and
// logs nothing). Returns at once; with no workers alive the job runs here.
void spawn_thumbnail_job(std::filesystem::path source, std::filesystem::path folder, std::string hash);

}  // namespace larkspin::thumbnails
