/*
 * Names and writes the lyrics files kept beside audio files. path_for derives the target for both
 * writers, which differ in what they may overwrite: write replaces the target through a partial
 * file and reports errors, while export_file only ever creates and logs its failures.
 * partial_writer recognises the partial files by the same extensions.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "app/lyrics/sidecar.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/base/write_all.hpp"
#include "core/logging/log.hpp"

namespace larkspin::lyrics::sidecar {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSidecarLogTarget = "larkspin_lib::commands::lyrics::sidecar";

std::string_view extension_for(Format format) {
    switch (format) {
        case Format::Plain:
            return "txt";
        case Format::Lrc:
        case Format::EnhancedLrc:
            return "lrc";
        case Format::Ttml:
            return "ttml";
    }
    return "txt";
}

void log_export_failure(const fs::path& path, std::string_view error) {
    log::debug(kSidecarLogTarget, "lyrics sidecar export failed",
               {{"path", base::utf8_lossy(path.native())}, {"error", error}});
}

}  // namespace

// For "/m/a.b.flac" and LRC only the last extension goes, giving "/m/a.b.lrc". A bare "a.flac" has
// no folder part and gives none.
std::optional<fs::path> path_for(const fs::path& audio, Format format) {
    const fs::path folder = audio.parent_path();
    const std::string stem = audio.stem().native();
    if (folder.empty() || stem.empty() || !audio.has_filename() || !base::is_valid_utf8(stem)) return std::nullopt;
    return folder / (stem + "." + std::string(extension_for(format)));
}

tl::expected<void, AppError> write(const fs::path& audio, std::string_view content, Format format) {
    const auto target = path_for(audio, format);
    if (!target) return tl::unexpected(AppError::other("audio file has no stem or parent dir"));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    if (auto written = atomic_write::write_file(*target, std::span(bytes, content.size())); !written)
        return tl::unexpected(
            AppError::other("write " + base::utf8_lossy(target->native()) + ": " + written.error().message));
    return {};
}

void export_file(const fs::path& audio, std::string_view content, Format format) {
    const auto target = path_for(audio, format);
    if (!target) return;
    // An export never competes with a lyrics file the user already keeps.
    if (find(audio)) return;
    // O_EXCL makes the check and the creation one step, so a file that find passed over, or that
    // appeared since, is left alone. That case ends quietly as EEXIST.
    base::UniqueFd fd(::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        const int err = errno;
        if (err != EEXIST) log_export_failure(*target, IoError::from_errno(err).message);
        return;
    }
    if (!base::write_all(fd.get(), content)) {
        // Saved first, since closing and removing may overwrite errno. The removal keeps a
        // half-written text from passing as lyrics and from blocking a later export; the file is
        // certain to be this call's own.
        const int err = errno;
        fd.reset();
        std::error_code ignored;
        fs::remove(*target, ignored);
        log_export_failure(*target, IoError::from_errno(err).message);
        return;
    }
    log::debug(kSidecarLogTarget, "exported fetched lyrics", {{"path", base::utf8_lossy(target->native())}});
}

std::optional<pid_t> partial_writer(std::string_view name) {
    const auto partial = atomic_write::read_partial_name(name);
    if (!partial) return std::nullopt;
    const auto extension = fs::path(partial->target_name).extension().string();
    // Three formats cover all the extensions, as enhanced LRC shares lrc. A partial for "song.lrc"
    // gives its writer, one for "cover.jpg" none.
    for (const auto format : {Format::Plain, Format::Lrc, Format::Ttml})
        if (extension == "." + std::string(extension_for(format))) return partial->writer;
    return std::nullopt;
}

}  // namespace larkspin::lyrics::sidecar
