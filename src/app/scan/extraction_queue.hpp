#pragma once
// Reading the files of a scan on a few worker threads while the scan's writer
// takes the results strictly in list order: at most `read_ahead` files are being
// read or waiting to be taken at any time. A slow file holds back the results
// behind it, never the reads. Workers that found the window full are woken
// together once it has room for each of them, not one per result taken: the
// writer is the scan's one serial thread, and a wake-up per file was a
// noticeable share of its time. For the same reason the writer wakes only the
// first of them, and each woken worker wakes the next, and the writer hands the
// outcomes it is done with back to be freed by the workers, whose heaps hold them.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "core/scanner/extract/extracted_track.hpp"
#include "core/scanner/extract/network_file.hpp"

namespace larkspin::scan {

// What reading one file came to.
struct ExtractionOutcome {
    using Extracted = scanner::extract::ExtractedTrack;
    struct Failed {
        std::string error;  // the reader's own text
    };
    // The reader threw; the text says what escaped it.
    struct Panicked {
        std::string error;
    };

    std::filesystem::path path;
    std::size_t index = 0;  // the path's place in the list given to the extraction
    std::variant<Extracted, Failed, Panicked> result;
};

using ExtractFile =
    std::function<tl::expected<scanner::extract::ExtractedTrack, std::string>(const std::filesystem::path&)>;

class OrderedExtraction {
public:
    struct Exhausted {};
    struct TimedOut {};
    struct Interrupted {};
    using Next = std::variant<ExtractionOutcome, Exhausted, TimedOut, Interrupted>;

    // The files as their path texts, which the caller keeps until the
    // extraction is gone: each file's path object is made only while it is read.
    struct FileTexts {
        explicit FileTexts(std::span<const std::string> texts_in) : texts(texts_in) {}
        std::span<const std::string> texts;
    };
    // Starts reading at once on `parallelism` workers. `extract` runs on the
    // workers, several at a time. A `read_ahead` below `parallelism` counts as
    // `parallelism`. Once `stop` is asked for, no worker begins another file and
    // the reads of the files being read fail (core/base/read_stop.hpp), so no
    // file holds the stop for as long as it is long: looked at by the workers
    // themselves, it holds from their first file on, before any caller could
    // hear it and stop the extraction.
    OrderedExtraction(FileTexts files, std::size_t parallelism, std::size_t read_ahead, ExtractFile extract,
                      std::stop_token stop = {});
    // Stops handing out work, makes the reads of the files being read fail and
    // joins the workers; results not taken are dropped.
    ~OrderedExtraction();
    OrderedExtraction(const OrderedExtraction&) = delete;
    OrderedExtraction& operator=(const OrderedExtraction&) = delete;

    // The next outcome in list order, waiting as long as it takes, or up to
    // `timeout` for it (then TimedOut); Exhausted
    // once every outcome was handed out; Interrupted, also before a ready
    // outcome, when interrupt() was called since the last Interrupted. Called
    // from one thread only.
    Next next();
    Next next(std::chrono::milliseconds timeout);
    // Ends the wait of next() that runs or comes next with Interrupted. Callable
    // from any thread; returns at once.
    void interrupt();
    // Gives back an outcome taken from next() and done with; a worker frees it
    // before its next read. Freeing on the taker's thread took a lock on the
    // heap of the worker that made each block. Called from next()'s thread.
    void retire(ExtractionOutcome spent) { spent_.push_back(std::move(spent)); }

private:
    Next take(std::optional<std::chrono::milliseconds> timeout);
    void work();
    // Hands the taker's retired outcomes to the workers; under the lock.
    void pass_on_retired();
    ExtractionOutcome read_one(std::size_t index) const;
    // The place of file `index` in the ring: unique among the files of the
    // window, which spans at most `read_ahead_` files from the first not handed out.
    std::size_t slot(std::size_t index) const noexcept { return index % slots_.size(); }

    const std::span<const std::string> files_;
    const std::size_t parallelism_;
    const std::size_t read_ahead_;
    const ExtractFile extract_;
    const std::stop_token stop_;
    // Raised by `stop_` and by the destructor: the workers' read stop.
    std::stop_source abandon_;
    struct Abandon {
        std::stop_source source;
        void operator()() noexcept { source.request_stop(); }
    };
    std::stop_callback<Abandon> stop_abandons_;

    std::mutex mutex_;
    // Workers wait for a free place in the window, the writer for the result at
    // the head of the list; each side wakes only the other, one at a time.
    std::condition_variable window_open_;
    std::condition_variable head_ready_;
    std::vector<std::optional<ExtractionOutcome>> slots_;  // the window, as a ring
    std::size_t next_start_ = 0;  // the next file a worker takes
    std::size_t handed_ = 0;      // outcomes handed out so far
    std::size_t workers_waiting_ = 0;  // workers that found the window full
    std::vector<ExtractionOutcome> retired_;  // for a worker to free, under the lock
    std::vector<ExtractionOutcome> spent_;    // the taker's own, passed on by next()
    bool stopping_ = false;
    bool interrupted_ = false;
    std::vector<std::jthread> workers_;  // last: joined before the state above goes
};

// The scan's writer gives way to another connection waiting for the database.
struct WriterWaiting {};
using WriterOrResult = std::variant<WriterWaiting, ExtractionOutcome, OrderedExtraction::Exhausted>;

// What the scan's writer does next: the first of two events, looked at in this
// order so that a waiting writer wins over a ready outcome. `writer_waiting` is
// asked at once and again each time a connection records a wait for the
// database's write lock, never in between; otherwise the wait ends with the
// extraction's next outcome, or with Exhausted. Called from the extraction's one
// taker.
WriterOrResult select_writer_or_result(OrderedExtraction& extraction, const std::function<bool()>& writer_waiting);

namespace folder {
// The reading of one file of a scan, run on an extraction worker: through the
// share when the scan lends a share context, else from the local disk, where
// `local_covers` (when given) holds the covers of the folders read last. The
// record, or the reader's error text.
tl::expected<scanner::extract::ExtractedTrack, std::string> extraction_task(
    const std::filesystem::path& file, const std::filesystem::path& artwork_folder, scanner::extract::ScanStats& stats,
    const scanner::extract::ShareScanContext* share, netlib::folder_memo::Memo* local_covers = nullptr);
}  // namespace folder

}  // namespace larkspin::scan
