#pragma once
// Names of temporary files that carry the id of the process writing them and a
// counter of that process: "." + head + "." + pid + "." + n + suffix, such as a
// tag rewrite's ".Song.flac.4711.3.ls-tmp", a video download's
// ".<key>.4711.0.part" or the renderer state's ".renderer.4711.0.tmp". The
// writers spell them here and the start-up sweep reads them back here, so the
// two cannot drift apart; the id tells the sweep whether the writer has ended.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::base {

std::string process_temp_name(std::string_view head, pid_t pid, std::uint64_t n, std::string_view suffix);

// Whether `tag` is "<pid><separator><n>", both numbers decimal digits: the tag
// every temporary name of this program carries, whatever surrounds it.
bool is_writer_tag(std::string_view tag, char separator);
// The writer's id of such a tag; none for any other text, and for an id too
// large to be a process id.
std::optional<pid_t> read_writer_tag(std::string_view tag, char separator);

struct ProcessTempName {
    std::string_view head;  // a view into the name read
    pid_t writer = 0;
};

// The head and the writer's id of `name` when it has exactly that shape with
// `suffix` and a non-empty head; none otherwise, and for an id too large to be a
// process id.
std::optional<ProcessTempName> read_process_temp_name(std::string_view name, std::string_view suffix);

}  // namespace larkspin::base
