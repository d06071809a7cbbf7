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
        if (!r.enter())
            return tl::unexpected(r.error_message(true));
        bool first = true;
        std::string scratch;
        std::string_view key;
        for (;;) {
            bool has = false;
            if (!r.next_member(first, has, key, scratch))
                return tl::unexpected(r.error_message(true));
            if (!has)
                break;
            std::string name(key);
            std::string_view value;
            if (!r.capture_value(value))
                return tl::unexpected(r.error_message(true));
            args.members.emplace_back(std::move(name), value);
        }
    } else if (!r.skip_value()) {
        return tl::unexpected(r.error_message(true));
    }
    if (!r.finish())
        return tl::unexpected(r.error_message(true));

    detail::keep_last_of_repeated_keys(args.members);
    return args;
}

} // namespace larkspin::wire
