/*
 * Keeps the process-wide filter and logger behind one atomic pointer and writes records through
 * them. A record is tested against the installed filter first, and only a kept one is formatted
 * into a line and handed to the logger. Until something is installed, records are dropped.
 */
#include "core/logging/log.hpp"

#include <atomic>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "core/logging/installed.hpp"
#include "core/base/error.hpp"

namespace larkspin::logging::detail {

namespace {
std::atomic<const Installed*> g_installed{nullptr};
}

const Installed* installed() noexcept { return g_installed.load(std::memory_order_acquire); }

bool install(std::unique_ptr<Installed> value) noexcept {
    const Installed* expected = nullptr;
    // Only one caller can replace the null. A loser's value is still owned by its unique_ptr and
    // is freed on return. The release half of the ordering pairs with the acquire load in
    // installed(), so a reader that sees the pointer also sees the finished contents.
    if (!g_installed.compare_exchange_strong(expected, value.get(), std::memory_order_acq_rel)) return false;
    (void)value.release();  // lives for the rest of the process
    return true;
}

}  // namespace larkspin::logging::detail

namespace larkspin::log {

namespace {

bool needs_quotes(std::string_view text) {
    if (text.empty()) return true;
    for (unsigned char c : text) {
        // The byte is unsigned, so UTF-8 bytes from 0x80 up do not count as control characters and
        // need no quotes.
        if (c <= 0x20 || c == '"' || c == '=' || c == 0x7f) return true;
    }
    return false;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Trace: return spdlog::level::trace;
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warn: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
        case Level::Off: break;
    }
    return spdlog::level::off;
}

}  // namespace

Field::Field(std::string_view k, double v) : key(k), value(fmt::format("{}", v)) {}

std::string format_record(std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
    std::string out;
    out.reserve(target.size() + message.size() + 2 + fields.size() * 16);
    out.append(target).append(": ").append(message);
    for (const auto& f : fields) {
        out.push_back(' ');
        out.append(f.key).push_back('=');
        // Numbers and booleans skip the quoting test, since their text flag stays false.
        if (f.text && needs_quotes(f.value)) out += debug_quote(f.value);
        else out += f.value;
    }
    return out;
}

bool enabled(Level level, std::string_view target) noexcept {
    const auto* in = logging::detail::installed();
    return in != nullptr && in->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
    const auto* in = logging::detail::installed();
    if (in == nullptr || !in->filter.enabled(level, target)) return;
    const auto text = format_record(target, message, fields);
    // Passed as a finished string, not a format pattern, so braces in a message or value are
    // written as they are.
    in->logger->log(to_spdlog(level), spdlog::string_view_t(text.data(), text.size()));
}

}  // namespace larkspin::log
