#include "app/library/services/replace/replace_probe.hpp"

#include <system_error>

#include "core/audio_format/decoder_open.hpp"
#include "core/base/regular_file.hpp"
#include "core/io/same_file.hpp"
#include "core/scanner/extract/indexable.hpp"

namespace larkspin::library::replace {

namespace {

std::optional<AudioProbe> probe_stream_facts(const std::filesystem::path& source) {
    // The decoders open the path themselves: a FIFO there would hold them until
    // some writer came.
    if (!base::open_regular_file(source)) return std::nullopt;
    const auto info = host_impl::probe_path(source);
    if (!info) return std::nullopt;
    AudioProbe facts;
    facts.path = source.string();
    facts.codec = info->codec;
    facts.duration_ms = static_cast<std::int64_t>(info->duration_ms);
    if (info->sample_rate) facts.sample_rate = *info->sample_rate;
    if (info->bits_per_sample) facts.bit_depth = *info->bits_per_sample;
    return facts;
}

// A dangling link counts: putting the new file there would have to replace it.
bool something_at(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

}  // namespace

ReplaceProbe probe_replacement(const std::filesystem::path& source, const std::filesystem::path& destination,
                               const std::filesystem::path& current) {
    ReplaceProbe probe;
    probe.facts = probe_stream_facts(source);
    probe.is_audio = scanner::extract::is_indexable(source);
    probe.target_exists = something_at(destination);
    probe.target_is_current = io::same_file(destination, current);
    probe.source_is_current = io::same_file(source, current);
    probe.source_is_target = io::same_file(source, destination);
    return probe;
}

}  // namespace larkspin::library::replace
