#pragma once
// Captures this test process's log records in memory: installed once for the
// whole process at debug level, so every record written after the first use is
// kept.
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/logging/installed.hpp"

namespace larkspin::test {

// The records as text, written and read under the sink's own lock: a record may
// be written on any thread while a test reads what came before.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        text_.append(formatted.data(), formatted.size());
    }
    void flush_() override {}

private:
    std::string text_;
};

class LogCapture {
public:
    static LogCapture& instance() {
        static LogCapture capture;
        return capture;
    }

    // Every record written since the capture began, one per line ("warn ...").
    std::string text() { return sink_->text(); }

    // How many lines written so far contain `needle`.
    std::size_t count(std::string_view needle) {
        const std::string all = text();
        std::size_t n = 0;
        for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size())) ++n;
        return n;
    }

    // The last line written so far that contains `needle`; empty when none does.
    std::string last_line_with(std::string_view needle) {
        const std::string all = text();
        const auto at = all.rfind(needle);
        if (at == std::string::npos) return {};
        const auto begin = all.rfind('\n', at);
        const auto start = begin == std::string::npos ? 0 : begin + 1;
        return all.substr(start, all.find('\n', at) - start);
    }

private:
    LogCapture() {
        sink_ = std::make_shared<CaptureSink>();
        sink_->set_pattern("%l %v");
        logger_ = std::make_shared<spdlog::logger>("test-capture", sink_);
        logger_->set_level(spdlog::level::trace);
        auto installed = std::make_unique<logging::detail::Installed>();
        installed->filter = *logging::LogFilter::parse("debug");
        installed->logger = logger_;
        logging::detail::install(std::move(installed));
    }

    std::shared_ptr<CaptureSink> sink_;
    std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace larkspin::test
