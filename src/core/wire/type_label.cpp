/*
 * Builds the label texts and keeps the list of named types for the templates of type_label.hpp. A
 * template asks meet() for a place first and, when it gets one, labels the type's parts and hands
 * the finished lines to add_line() or add_lines() under that place.
 */
#include "core/wire/type_label.hpp"

#include <algorithm>
#include <utility>

namespace larkspin::wire {

void KeyList::add(std::string_view key, std::string label, bool defaulted)
{
    std::string line(key);
    line += ": ";
    line += label;
    if (defaulted)
        line += " (may be left out)";
    lines_.push_back(std::move(line));
}

std::string KeyList::joined() const
{
    std::string text = "{";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += lines_[i];
    }
    return text + "}";
}

std::optional<std::size_t> TypeNotes::meet(const void* id, std::string_view name, std::string_view form)
{
    if (std::find(ids_.begin(), ids_.end(), id) != ids_.end())
        return std::nullopt;
    // Stored before the caller labels the parts, so a type that contains itself finds its id
    // already here.
    ids_.push_back(id);
    named_.push_back(NamedType{std::string(name), std::string(form), {}});
    // An index, not a pointer: labelling a type's parts can meet further types, and the growth of
    // named_ may move its elements.
    return named_.size() - 1;
}

void TypeNotes::add_line(std::size_t at, std::string line)
{
    named_.at(at).lines.push_back(std::move(line));
}

void TypeNotes::add_lines(std::size_t at, KeyList keys)
{
    for (auto& line : std::move(keys).take())
        add_line(at, std::move(line));
}

namespace detail {

std::string prefixed(std::string_view prefix, std::string label)
{
    return std::string(prefix) + label;
}

std::string keyed_map_label(std::string values, std::string keys)
{
    return "object of " + values + " keyed by " + keys;
}

std::string pair_label(std::string first, std::string second)
{
    return "[" + first + ", " + second + "]";
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    out += text;
    return out + "\"";
}

std::string tagged_form(std::string_view tag_key)
{
    return "an object whose " + quoted(tag_key) + " key is one of";
}

std::string tagged_line(std::string_view tag, const KeyList& keys)
{
    return quoted(tag) + " " + keys.joined();
}

} // namespace detail
} // namespace larkspin::wire
