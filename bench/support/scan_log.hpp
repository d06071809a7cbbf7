#pragma once
// Sends the folder scan's own records (its "scan complete" line with the time of
// every phase) and every warning of the process to stderr, so a benchmark run
// shows where a scan spent its time. Installed once for the process.
#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <memory>

#include "core/logging/installed.hpp"
#include "support/scan_corpus.hpp"

namespace larkspin::bench {

inline void show_scan_log() {
    static const bool installed = [] {
        auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        sink->set_pattern("%l %v");
        auto logger = std::make_shared<spdlog::logger>("bench", sink);
        logger->set_level(spdlog::level::trace);
        auto value = std::make_unique<logging::detail::Installed>();
        value->filter = *logging::LogFilter::parse("warn,larkspin::commands::scan::folder=info");
        value->logger = logger;
        return logging::detail::install(std::move(value));
    }();
    (void)installed;
}

// Makes the corpus, shows the scan's log and warms the page cache: what every
// scan benchmark does first. False, with the benchmark failed, when there is no corpus.
inline bool ready_scan_corpus(benchmark::State& state) {
    if (scan_corpus().empty()) {
        state.SkipWithError("no corpus");
        return false;
    }
    show_scan_log();
    warm_scan_corpus();
    return true;
}

}  // namespace larkspin::bench
