#pragma once
// Whether the scan indexes a file as a track: by its extension, and for WavPack,
// Monkey's Audio and Ogg files by whether this build can decode what they hold.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace larkspin::scanner::extract {

// Never fails: a file that cannot be judged is indexed and left to the reading
// steps. A refused WavPack, Monkey's Audio or Speex file is logged at INFO with
// its path and the reason as `codec`.
bool is_indexable(const std::filesystem::path& path);

// The two halves of is_indexable, for a caller that judges many files and reads
// their contents on several threads: the name alone may settle it, or only the
// content can.
enum class IndexableByName : std::uint8_t { No, Yes, ByContent };
IndexableByName indexable_by_name(const std::filesystem::path& path);
// For a file whose name answered ByContent; any thread. Logs a refusal as
// is_indexable does.
bool indexable_by_content(const std::filesystem::path& path);

// Why a file whose name answered ByContent is not indexed: the scan's message
// and the reader's own reason. None when it is indexable or cannot be judged
// (left to the reading steps). Logs nothing (log_content_refusal does). Any thread.
struct ContentRefusal {
    std::string message;
    std::string reason;
    // The WavPack or Monkey's Audio reader refused the file's own header, which
    // damage can make read as any feature this build lacks: the file may be a
    // damaged one. False for an Ogg stream of a kind this build leaves out (Speex).
    bool may_be_damaged = false;
};
std::optional<ContentRefusal> content_refusal(const std::filesystem::path& path);

// The INFO line of a refusal, as is_indexable writes it.
void log_content_refusal(const std::filesystem::path& path, const ContentRefusal& refusal);

}  // namespace larkspin::scanner::extract
