/*
 * Builds the process's log outputs and takes them down again. logging_init() reads the filter,
 * makes a console sink and, if the folder and file can be opened, a queued file sink, then shares
 * those sinks between the logger of the structured API and spdlog's default logger. A record for
 * the file is formatted on the calling thread and pushed to the AsyncLogWriter, whose thread does
 * the disk write. g_guard holds that writer so logging_shutdown() can find and finish it;
 * g_log_dir is published separately for log_dir().
 */
#include "app/logging/logging.hpp"
#include "app/logging/utf8.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "app/logging/async_writer.hpp"
#include "app/logging/daily_capped_writer.hpp"
#include "core/logging/installed.hpp"
#include "app/base/paths.hpp"
#include "core/base/error.hpp"

namespace larkspin {

namespace logging {

namespace {

// Set once by logging_init, read without a lock afterwards.
std::atomic<const std::filesystem::path*> g_log_dir{nullptr};

// The file writer's guard: holding it keeps the writer thread running.
std::mutex g_guard_mutex;
// The file sink shares ownership of the writer, so resetting this pointer alone would not end the
// thread; finish() has to be called explicitly.
std::shared_ptr<AsyncLogWriter> g_guard;

// The colour range covers the level only. A line looks like "2026-03-01T12:00:00.123456+01:00 info
// text".
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%f%z %^%l%$ %v";

// Formats on the logging thread (under the sink's lock) and queues the text for
// the writer thread; never writes the file itself.
class QueuedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit QueuedFileSink(std::shared_ptr<AsyncLogWriter> writer) : writer_(std::move(writer)) {}

protected:
    // The result of push() is ignored: with a full queue or a finished writer the record is
    // missing from the file, while the console sink still gets it.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        writer_->push(std::string(buf.data(), buf.size()));
    }
    // Flushing a logger does not wait for the file; queued records are written out by finish().
    void flush_() override {}

private:
    std::shared_ptr<AsyncLogWriter> writer_;
};

// The first folder published wins, and a later one is deleted here. The winning path is never
// freed or changed, which is what lets log_dir() read it without a lock; the release half of the
// exchange makes the finished path visible to its acquire load.
void publish_log_dir(const std::filesystem::path& folder) {
    auto* value = new std::filesystem::path(folder);
    const std::filesystem::path* expected = nullptr;
    if (!g_log_dir.compare_exchange_strong(expected, value, std::memory_order_acq_rel)) delete value;
}

LogFilter filter_from_environment() {
    if (const char* text = std::getenv(std::string(kFilterVariable).c_str()); text != nullptr) {
        if (auto parsed = LogFilter::parse(text)) return *parsed;
    }
    return LogFilter::defaults();
}

spdlog::level::level_enum spdlog_level(log::Level level) {
    switch (level) {
        case log::Level::Trace: return spdlog::level::trace;
        case log::Level::Debug: return spdlog::level::debug;
        case log::Level::Info: return spdlog::level::info;
        case log::Level::Warn: return spdlog::level::warn;
        case log::Level::Error: return spdlog::level::err;
        case log::Level::Off: break;
    }
    return spdlog::level::off;
}

// The file writer for the log folder, or none (with the reason on standard error).
std::shared_ptr<AsyncLogWriter> open_file_writer(const std::filesystem::path& folder) {
    const auto report = [&](std::error_code ec) {
        std::fprintf(stderr, "[logging] could not open the log file in %s: %s — file logs disabled\n",
                     folder.c_str(), IoError::from(ec).message.c_str());
    };
    std::error_code ec;
    // DailyCappedWriter::open() needs an existing folder, so this comes first. A folder that is
    // already there is no error, hence the test of ec and not of the return value.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        report(ec);
        return nullptr;
    }
    auto file = DailyCappedWriter::open(folder);
    if (!file) {
        report(file.error());
        return nullptr;
    }
    return std::make_shared<AsyncLogWriter>(std::make_unique<DailyCappedWriter>(std::move(*file)));
}

}  // namespace

std::optional<std::filesystem::path> log_dir() {
    const auto* dir = g_log_dir.load(std::memory_order_acquire);
    if (dir == nullptr) return std::nullopt;
    return *dir;
}

bool console_colours(const char* no_color, bool terminal) {
    // A value that is not UTF-8 is read as no value at all.
    const bool unset = no_color == nullptr || *no_color == '\0' || !detail::valid_utf8(no_color);
    return terminal && unset;
}

}  // namespace logging

void logging_init() {
    using namespace logging;
    auto filter = filter_from_environment();

    const bool colours = console_colours(std::getenv("NO_COLOR"), ::isatty(STDERR_FILENO) == 1);
    auto console = std::make_shared<spdlog::sinks::ansicolor_stderr_sink_mt>(colours ? spdlog::color_mode::always
                                                                                      : spdlog::color_mode::never);
    std::vector<spdlog::sink_ptr> sinks{console};

    std::shared_ptr<AsyncLogWriter> writer;
    if (const auto local = paths::local_data_dir()) {
        const auto folder = *local / std::string(paths::kAppIdentifier) / "logs";
        writer = open_file_writer(folder);
        // Published even when the writer is null, so log_dir() can still name the folder after a
        // failed open.
        publish_log_dir(folder);
    } else {
        std::fputs("[logging] could not resolve a log directory — file logs disabled\n", stderr);
    }
    if (writer) sinks.push_back(std::make_shared<QueuedFileSink>(writer));

    // Records of the structured API are filtered before they reach this logger.
    auto logger = std::make_shared<spdlog::logger>("larkspin", sinks.begin(), sinks.end());
    logger->set_pattern(kPattern);
    // Lets every level through, because a stricter level here would drop records the filter had
    // already accepted.
    logger->set_level(spdlog::level::trace);
    // Plain spdlog calls carry no target: they get the default level.
    auto plain = std::make_shared<spdlog::logger>("", sinks.begin(), sinks.end());
    plain->set_pattern(kPattern);
    // Must run before the filter is moved into Installed below.
    plain->set_level(spdlog_level(filter.default_level()));

    if (!detail::install(std::make_unique<detail::Installed>(detail::Installed{std::move(filter), std::move(logger)}))) {
        std::fputs("[logging] could not install the log subscriber: one was installed before\n", stderr);
        std::abort();
    }
    spdlog::set_default_logger(plain);

    std::shared_ptr<AsyncLogWriter> previous;
    {
        std::lock_guard lock(g_guard_mutex);
        previous = std::exchange(g_guard, std::move(writer));
    }
    // Runs after the lock is released, since finish() can wait up to five seconds and would
    // otherwise block a concurrent logging_shutdown().
    if (previous) previous->finish();
}

void logging_shutdown() {
    std::shared_ptr<logging::AsyncLogWriter> writer;
    {
        std::lock_guard lock(logging::g_guard_mutex);
        // Moving the pointer out under the lock leaves g_guard null, so only one of several
        // callers gets the writer and the rest do nothing.
        writer = std::move(logging::g_guard);
    }
    if (writer) writer->finish();
}

}  // namespace larkspin
