/*
 * Spells temporary names and reads them back from the right, because the head may itself contain
 * dots. read_process_temp_name() cuts off the leading dot and the suffix, then has
 * read_writer_tag() check and convert the last two parts.
 */
#include "core/base/process_temp_name.hpp"

#include <charconv>

#include "core/base/strings.hpp"

namespace larkspin::base {

std::string process_temp_name(std::string_view head, pid_t pid, std::uint64_t n, std::string_view suffix) {
    return "." + std::string(head) + "." + std::to_string(pid) + "." + std::to_string(n) + std::string(suffix);
}

bool is_writer_tag(std::string_view tag, char separator) {
    const auto at = tag.find(separator);
    return at != std::string_view::npos && is_ascii_digits(tag.substr(0, at)) && is_ascii_digits(tag.substr(at + 1));
}

std::optional<pid_t> read_writer_tag(std::string_view tag, char separator) {
    if (!is_writer_tag(tag, separator)) return std::nullopt;
    const auto at = tag.find(separator);
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(tag.data(), tag.data() + at, pid);
    // The tag is known to be digits here, so this catches a number that does not fit pid_t.
    if (ec != std::errc() || end != tag.data() + at) return std::nullopt;
    return pid;
}

std::optional<ProcessTempName> read_process_temp_name(std::string_view name, std::string_view suffix) {
    // Something must remain between the dot and the suffix, which also keeps the length below from
    // wrapping.
    if (name.size() <= 1 + suffix.size() || !name.starts_with('.') || !name.ends_with(suffix)) return std::nullopt;
    const std::string_view rest = name.substr(1, name.size() - 1 - suffix.size());
    // The tag is the last two dot-separated parts; the head, all before them.
    const auto counter_dot = rest.rfind('.');
    if (counter_dot == std::string_view::npos || counter_dot == 0) return std::nullopt;
    // ".Song.flac.4711.3.ls-tmp" leaves "Song.flac.4711.3": counter_dot is 14 and tag_dot 9, so
    // the head is "Song.flac". The zero check above keeps counter_dot - 1 from wrapping.
    const auto tag_dot = rest.rfind('.', counter_dot - 1);
    if (tag_dot == std::string_view::npos || tag_dot == 0) return std::nullopt;
    const auto writer = read_writer_tag(rest.substr(tag_dot + 1), '.');
    if (!writer) return std::nullopt;
    return ProcessTempName{rest.substr(0, tag_dot), *writer};
}

}  // namespace larkspin::base
