#include "core/wire/type_label.hpp"

#include <algorithm>
#include <utility>

namespace larkspin::wire {

std::optional<std::size_t> TypeNotes::meet(const void* id, std::string_view name, std::string_view form)
{
    if (std::find(ids_.begin(), ids_.end(), id) != ids_.end())
        return std::nullopt;
    ids_.push_back(id);
    named_.push_back(NamedType{std::string(name), std::string(form), {}});
    return named_.size() - 1;
}

void TypeNotes::add_line(std::size_t at, std::string line)
{
    named_.at(at).lines.push_back(std::move(line));
}

namespace detail {

std::string key_line(std::string_view key, std::string_view label, bool defaulted)
{
    std::string line(key);
    line += ": ";
    line += label;
    if (defaulted)
        line += " (may be left out)";
    return line;
}

std::string joined_keys(const std::vector<std::string>& lines)
{
    std::string text = "{";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += lines[i];
    }
    return text + "}";
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    out += text;
    return out + "\"";
}

} // namespace detail
} // namespace larkspin::wire
