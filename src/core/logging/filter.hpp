#pragma once
// Which records are kept: a default level plus per-target levels.
//
// Directive text (the variable LARKSPIN_LOG): comma-separated items, each either a
// level ("debug") setting the default or "target=level" for a target and every
// module below it ("larkspin::db=trace" also covers "larkspin::db::pool"). Levels:
// trace, debug, info, warn (or warning), error, off. The most specific target wins.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logging/log.hpp"

namespace larkspin::logging {

class LogFilter {
public:
    // info, with warnings for the SQLite layer and the MP4 reader and errors for
    // the tag reader.
    static LogFilter defaults();

    // None when any item does not parse (the caller then uses the defaults) or the
    // text holds no item.
    static std::optional<LogFilter> parse(std::string_view directives);

    // The level a target's records must reach to be kept.
    log::Level threshold(std::string_view target) const;
    bool enabled(log::Level level, std::string_view target) const { return level != log::Level::Off && level >= threshold(target); }

    // The level for records that carry no target.
    log::Level default_level() const { return default_; }
    // The lowest level any target keeps.
    log::Level lowest() const;

private:
    struct Directive {
        std::string target;
        log::Level level;
    };
    log::Level default_ = log::Level::Info;
    std::vector<Directive> directives_;
};

std::optional<log::Level> parse_level(std::string_view text);

}  // namespace larkspin::logging
