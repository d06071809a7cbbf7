#pragma once
// Sends the folder scan's own records (its "scan complete" line with the time of
// every phase) and every warning of the process to stderr, so a benchmark run
// shows where a scan spent its time, and keeps the last "scan complete" line so
// a benchmark can report the writer's share of the scan. Installed once for the
// process.
#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/logging/installed.hpp"
#include "support/scan_corpus.hpp"

namespace larkspin::bench {

// The number after " key=" in a record line; -1 when the line has none.
inline double record_number(std::string_view line, std::string_view key) {
    const std::string needle = " " + std::string(key) + "=";
    const auto at = line.find(needle);
    if (at == std::string_view::npos) return -1;
    return std::strtod(std::string(line.substr(at + needle.size(), 24)).c_str(), nullptr);
}

// `db_ms_total / total_ms` of a "scan complete" line: the share of the scan's
// time its one writer thread was busy; -1 when the line lacks either figure.
inline double writer_share_of(std::string_view line) {
    const double db = record_number(line, "db_ms_total");
    const double total = record_number(line, "total_ms");
    if (db < 0 || total <= 0) return -1;
    return db / total;
}

namespace detail {

class CompleteLineSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::string last() {
        const std::scoped_lock lock(mutex_);
        return last_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const std::string_view text(msg.payload.data(), msg.payload.size());
        if (text.find(": scan complete ") != std::string_view::npos) last_.assign(text);
    }
    void flush_() override {}

private:
    std::string last_;
};

inline std::shared_ptr<CompleteLineSink>& complete_line_sink() {
    static auto sink = std::make_shared<CompleteLineSink>();
    return sink;
}

}  // namespace detail

// Also prints the load average once, so figures of a busy machine say so.
inline void show_scan_log() {
    static const bool installed = [] {
        std::ifstream loadavg("/proc/loadavg");
        std::string load;
        std::getline(loadavg, load);
        std::fprintf(stderr, "load average at start: %s\n", load.c_str());
        auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        sink->set_pattern("%l %v");
        auto logger = std::make_shared<spdlog::logger>(
            "bench", spdlog::sinks_init_list{sink, detail::complete_line_sink()});
        logger->set_level(spdlog::level::trace);
        auto value = std::make_unique<logging::detail::Installed>();
        value->filter = *logging::LogFilter::parse("warn,larkspin_lib::commands::scan::folder=info");
        value->logger = logger;
        return logging::detail::install(std::move(value));
    }();
    (void)installed;
}

// The writer's share of the last scan this process ran; -1 before any.
inline double last_writer_share() { return writer_share_of(detail::complete_line_sink()->last()); }

// Makes the corpus, shows the scan's log and warms the page cache: what every
// scan benchmark does first. False, with the benchmark failed, when there is no corpus.
inline bool ready_scan_corpus(benchmark::State& state, const std::filesystem::path& folder) {
    if (folder.empty()) {
        state.SkipWithError("no corpus");
        return false;
    }
    show_scan_log();
    warm_scan_corpus(folder);
    return true;
}

inline bool ready_scan_corpus(benchmark::State& state) { return ready_scan_corpus(state, scan_corpus()); }

}  // namespace larkspin::bench
