#pragma once
// Captures this test process's log records in memory (installed once, for the
// whole process, at debug level).
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "core/logging/installed.hpp"

namespace larkspin::audio_format::ape::test {

class LogCapture {
public:
    static LogCapture& instance() {
        static LogCapture capture;
        return capture;
    }

    // Every record written since the process began, one per line.
    std::string text() {
        std::lock_guard lock(mutex_);
        logger_->flush();
        return stream_.str();
    }

private:
    LogCapture() {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink->set_pattern("%l %v");
        logger_ = std::make_shared<spdlog::logger>("ape-test", sink);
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

}  // namespace larkspin::audio_format::ape::test
