/*
 * Turns directive text into a default level and a list of target levels, then answers which level
 * a target's records must reach. Parsing keeps the list in text order, and the lookup scans it
 * whole, relying on that order to settle ties. A target that no directive covers falls back to the
 * default.
 */
#include "core/logging/filter.hpp"

#include <algorithm>

#include "core/base/strings.hpp"

namespace larkspin::logging {

namespace {

// The prefix must end at a module boundary: "larkspin::db" covers itself and "larkspin::db::pool",
// but not "larkspin::dbx".
bool covers(std::string_view directive_target, std::string_view target) {
    if (target.size() < directive_target.size() || target.substr(0, directive_target.size()) != directive_target) {
        return false;
    }
    const auto rest = target.substr(directive_target.size());
    return rest.empty() || rest.starts_with("::");
}

}  // namespace

std::optional<log::Level> parse_level(std::string_view text) {
    const std::string lower = base::to_lower_ascii(text);
    if (lower == "trace") return log::Level::Trace;
    if (lower == "debug") return log::Level::Debug;
    if (lower == "info") return log::Level::Info;
    if (lower == "warn" || lower == "warning") return log::Level::Warn;
    if (lower == "error") return log::Level::Error;
    if (lower == "off") return log::Level::Off;
    return std::nullopt;
}

LogFilter LogFilter::defaults() {
    LogFilter f;
    f.default_ = log::Level::Info;
    f.directives_ = {
        {std::string(log::target::kSqlite), log::Level::Warn},
        {std::string(log::target::kMp4Reader), log::Level::Warn},
        {std::string(log::target::kTagReader), log::Level::Error},
    };
    return f;
}

std::optional<LogFilter> LogFilter::parse(std::string_view directives) {
    LogFilter f;
    bool any = false;
    while (!directives.empty()) {
        const auto comma = directives.find(',');
        const auto item = base::trim(directives.substr(0, comma));
        directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
        // Stray commas are harmless: "debug,,larkspin::db=trace," yields two items.
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            const auto level = parse_level(item);
            if (!level) return std::nullopt;
            // A later bare level replaces an earlier one, so "debug,warn" leaves Warn.
            f.default_ = *level;
        } else {
            const auto target = base::trim(item.substr(0, eq));
            const auto level = parse_level(base::trim(item.substr(eq + 1)));
            if (target.empty() || !level) return std::nullopt;
            f.directives_.push_back({std::string(target), *level});
        }
        any = true;
    }
    if (!any) return std::nullopt;
    return f;
}

// All directives that cover one target are prefixes of it, so the longest is the most specific.
// With "larkspin::db::pool=trace,larkspin::db=warn", the target "larkspin::db::pool" gets Trace
// despite the later, shorter item.
log::Level LogFilter::threshold(std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        // Later items win over earlier ones of the same length.
        if (covers(d.target, target) && (best == nullptr || d.target.size() >= best->target.size())) best = &d;
    }
    return best != nullptr ? best->level : default_;
}

log::Level LogFilter::lowest() const {
    auto low = default_;
    // Relies on Level being declared from Trace up to Off. The default takes part because
    // uncovered targets use it.
    for (const auto& d : directives_) low = std::min(low, d.level);
    return low;
}

}  // namespace larkspin::logging
