#include "core/scanner/extract/indexable.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>


#include "core/audio_format/ape/scan.hpp"
#include "core/audio_format/wavpack/scan.hpp"
#include "core/base/strings.hpp"
#include "core/canonical/names.hpp"
#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/tags/taglib_detect.hpp"
#include "core/base/utf8_valid.hpp"

namespace larkspin::scanner::extract {
namespace {

constexpr std::string_view kIndexableLogTarget = "larkspin::scanner::extract";
constexpr std::string_view kIndexableUndecodable = "this build cannot decode the stream; not indexing it";
constexpr std::string_view kIndexableUndecodableInContainer =
    "container holds a stream this build cannot decode; not indexing it";

constexpr std::array<std::string_view, 11> kIndexableChecked{"mp3", "wav", "aif", "ogg", "oga", "m4a",
                                                             "mp4", "aac", "ape", "dsf", "dff"};

// The extension of the path's file name with its dot, as std::filesystem
// splits it off, read in place: the walk asks for every file it meets. Empty
// when the name has none (no dot, only a leading one, "." and "..", or a path
// that ends in a separator).
std::string_view indexable_extension_text(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return {};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot);
}

bool indexable_plain_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The extension lower-cased character by character; none when missing or not
// UTF-8.
std::optional<std::string> indexable_extension(const std::filesystem::path& path) {
    const std::string_view ext = indexable_extension_text(path.native());
    if (ext.size() < 2) return std::nullopt;
    const std::string_view bare = ext.substr(1);
    // Letters and digits alone lower-case as ASCII, with no white space to fold.
    if (indexable_plain_ascii(bare)) return base::to_lower_ascii(bare);
    if (!base::is_valid_utf8(bare)) return std::nullopt;
    // canonicalize would also trim; no extension we know holds white space.
    if (canonical::trim(bare).size() != bare.size()) return std::string(bare);
    return canonical::canonicalize(bare);
}

std::optional<ContentRefusal> indexable_wavpack(const std::filesystem::path& path) {
    // A file that cannot even be opened is left to the reading steps.
    if (!media::FileSource::open(path.string())) return std::nullopt;
    if (auto reason = audio_format::wavpack::open_reader(path))
        return ContentRefusal{std::string(kIndexableUndecodable), std::move(*reason), true};
    return std::nullopt;
}

std::optional<ContentRefusal> indexable_ogg(const std::filesystem::path& path) {
    auto file = media::FileSource::open(path.string());
    if (!file) return std::nullopt;
    auto container = tags::container_from_content(**file);
    if (container && *container == tags::Container::Speex)
        return ContentRefusal{std::string(kIndexableUndecodableInContainer), "Speex", false};
    return std::nullopt;
}

}  // namespace

IndexableByName indexable_by_name(const std::filesystem::path& path) {
    const auto ext = indexable_extension(path);
    if (!ext) return IndexableByName::No;
    if (*ext == "flac" || *ext == "aiff" || *ext == "opus") return IndexableByName::Yes;
    if (*ext == "wv" || *ext == "ape" || *ext == "ogg" || *ext == "oga") return IndexableByName::ByContent;
    bool listed = false;
    for (auto known : kIndexableChecked) listed = listed || *ext == known;
    return listed ? IndexableByName::Yes : IndexableByName::No;
}

std::optional<ContentRefusal> content_refusal(const std::filesystem::path& path) {
    const auto ext = indexable_extension(path);
    if (!ext) return std::nullopt;
    if (*ext == "wv") return indexable_wavpack(path);
    if (*ext == "ape") {
        if (auto reason = audio_format::ape::open_reader(path.string()))
            return ContentRefusal{std::string(kIndexableUndecodable), std::move(*reason), true};
        return std::nullopt;
    }
    if (*ext == "ogg" || *ext == "oga") return indexable_ogg(path);
    return std::nullopt;
}

void log_content_refusal(const std::filesystem::path& path, const ContentRefusal& refusal) {
    log::info(kIndexableLogTarget, refusal.message, {{"path", path.string()}, {"codec", refusal.reason}});
}

bool indexable_by_content(const std::filesystem::path& path) {
    if (!indexable_extension(path)) return false;
    const auto refusal = content_refusal(path);
    if (!refusal) return true;
    log_content_refusal(path, *refusal);
    return false;
}

bool is_indexable(const std::filesystem::path& path) {
    switch (indexable_by_name(path)) {
        case IndexableByName::No: return false;
        case IndexableByName::Yes: return true;
        case IndexableByName::ByContent: return indexable_by_content(path);
    }
    return false;
}

}  // namespace larkspin::scanner::extract
