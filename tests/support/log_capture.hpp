#pragma once
// Captures this test process's log records in memory: installed once for the
// whole process at debug level, so every record written after the first use is
// kept.
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include "core/logging/installed.hpp"

namespace larkspin::test {

class LogCapture {
public:
    static LogCapture& instance() {
        static LogCapture capture;
        return capture;
    }

    // Every record written since the capture began, one per line ("warn ...").
    std::string text() {
        std::lock_guard lock(mutex_);
        logger_->flush();
        return stream_.str();
    }

    // How many lines written so far contain `needle`.
    std::size_t count(std::string_view needle) {
        const std::string all = text();
        std::size_t n = 0;
        for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size())) ++n;
        return n;
    }

private:
    LogCapture() {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink->set_pattern("%l %v");
        logger_ = std::make_shared<spdlog::logger>("test-capture", sink);
        logger_->set_level(spdlog::level::trace);
        auto installed = std::make_unique<logging::detail::Installed>();
        installed->filter = *logging::LogFilter::parse("debug");
        installed->logger = logger_;
        logging::detail::install(std::move(installed));
    }

    std::mutex mutex_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace larkspin::test
