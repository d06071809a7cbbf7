/*
 * Cuts an arguments text into key and value-text pairs in one pass of the JSON reader, and looks a
 * value up by key.
 */
#include "core/wire/arguments.hpp"

#include "core/wire/codec.hpp"
#include "core/wire/json_reader.hpp"

namespace larkspin::wire {

std::optional<std::string_view> ArgumentsObject::find(std::string_view key) const
{
    for (const auto& [name, value] : members)
        if (name == key)
            return value;
    return std::nullopt;
}

tl::expected<ArgumentsObject, std::string> split_arguments(std::string_view text)
{
    JsonReader r(text);
    ArgumentsObject args;
    if (r.peek() == '{') {
        const bool read = detail::read_object_members(r, [&](std::string_view key) {
            std::string_view value;
            if (!r.capture_value(value))
                return false;
            // The key is copied because its view may point into a scratch buffer reused for the
            // next member.
            args.members.emplace_back(std::string(key), value);
            return true;
        });
        if (!read)
            return tl::unexpected(r.error_message(true));
    } else if (!r.skip_value()) {
        return tl::unexpected(r.error_message(true));
    }
    if (!r.finish())
        return tl::unexpected(r.error_message(true));

    // Leaves each key once, so find may stop at its first match: {"a":1,"b":2,"a":3} becomes a=3,
    // b=2.
    detail::keep_last_of_repeated_keys(args.members);
    return args;
}

} // namespace larkspin::wire
