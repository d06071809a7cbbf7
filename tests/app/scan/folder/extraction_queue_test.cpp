// The ordered extraction: results come out in list order whatever order the
// reads finish in, no more than the read-ahead window of files are read ahead
// of the writer, and a reader that throws becomes a result instead of ending the scan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/scan/extraction_queue.hpp"
#include "core/base/read_stop.hpp"
#include "core/media/file_source.hpp"
#include "core/db/write_lock.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::scan {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> numbered(int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.emplace_back(std::to_string(i));
    return files;
}

ExtractionOutcome take(OrderedExtraction& extraction) {
    for (;;) {
        auto next = extraction.next(5s);
        if (auto* outcome = std::get_if<ExtractionOutcome>(&next)) return std::move(*outcome);
        EXPECT_FALSE(std::holds_alternative<OrderedExtraction::Exhausted>(next));
        if (std::holds_alternative<OrderedExtraction::Exhausted>(next)) return {};
    }
}

// Workers, read-ahead window, and the most reads that may start while the
// first file holds every result back (a window below the workers is widened).
struct WindowCase {
    std::size_t workers;
    std::size_t read_ahead;
    int window;
};

TEST(OrderedExtraction, HandsOutInListOrderAndReadsAtMostTheWindowAhead) {
    for (const WindowCase c : {WindowCase{3, 3, 3}, WindowCase{2, 6, 6}, WindowCase{4, 1, 4}, WindowCase{5, 7, 7}}) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, read ahead " << c.read_ahead);
        constexpr int kFiles = 60;
        std::atomic<int> started{0};
        std::atomic<bool> release_first{false};
        const auto files = numbered(kFiles);
        OrderedExtraction extraction(OrderedExtraction::FileTexts(files), c.workers, c.read_ahead,
                                     [&](const std::filesystem::path& file) {
                                         ++started;
                                         if (file == "0")
                                             while (!release_first) std::this_thread::sleep_for(1ms);
                                         scanner::extract::ExtractedTrack record;
                                         record.file_path = file.string();
                                         return tl::expected<scanner::extract::ExtractedTrack, std::string>(record);
                                     });
        // The first file holds everything back; only the rest of the window may start.
        // The workers start when the scheduler lets them, so the window is waited
        // for before a further wait shows that nothing past it starts.
        EXPECT_TRUE(test::wait_until([&] { return started.load() >= c.window; }, 10s));
        EXPECT_TRUE(std::holds_alternative<OrderedExtraction::TimedOut>(extraction.next(50ms)));
        EXPECT_EQ(started.load(), c.window);
        release_first = true;
        // Every result comes out in order, though the waiting workers wake only
        // once the window has room for all of them, and each wakes the next.
        // Every other outcome is handed back to be freed by the workers.
        for (int i = 0; i < kFiles; ++i) {
            auto outcome = take(extraction);
            EXPECT_EQ(outcome.path, std::to_string(i));
            ASSERT_TRUE(std::holds_alternative<scanner::extract::ExtractedTrack>(outcome.result));
            EXPECT_EQ(std::get<scanner::extract::ExtractedTrack>(outcome.result).file_path, std::to_string(i));
            EXPECT_LE(started.load(), i + 1 + c.window);
            if (i % 2 == 0) extraction.retire(std::move(outcome));
        }
        EXPECT_TRUE(std::holds_alternative<OrderedExtraction::Exhausted>(extraction.next(1ms)));
    }
}

TEST(OrderedExtraction, FailuresAndThrownErrorsBecomeOutcomes) {
    const auto files = numbered(3);
    OrderedExtraction extraction(OrderedExtraction::FileTexts(files), 2, 2, [](const std::filesystem::path& file)
                                                     -> tl::expected<scanner::extract::ExtractedTrack, std::string> {
        if (file == "1") return tl::unexpected(std::string("open: bad file"));
        if (file == "2") throw std::runtime_error("boom");
        return scanner::extract::ExtractedTrack{};
    });
    EXPECT_TRUE(std::holds_alternative<scanner::extract::ExtractedTrack>(take(extraction).result));
    auto failed = take(extraction);
    ASSERT_TRUE(std::holds_alternative<ExtractionOutcome::Failed>(failed.result));
    EXPECT_EQ(std::get<ExtractionOutcome::Failed>(failed.result).error, "open: bad file");
    auto panicked = take(extraction);
    ASSERT_TRUE(std::holds_alternative<ExtractionOutcome::Panicked>(panicked.result));
    EXPECT_EQ(std::get<ExtractionOutcome::Panicked>(panicked.result).error, "boom");
}

TEST(OrderedExtraction, DroppingItMidwayJoinsTheWorkers) {
    std::atomic<int> started{0};
    {
        const auto files = numbered(100);
        OrderedExtraction extraction(OrderedExtraction::FileTexts(files), 4, 4, [&](const std::filesystem::path&) {
            ++started;
            std::this_thread::sleep_for(2ms);
            return tl::expected<scanner::extract::ExtractedTrack, std::string>(scanner::extract::ExtractedTrack{});
        });
        take(extraction);
    }
    EXPECT_LE(started.load(), 1 + 4);
}

// A stop asked for while every worker is at a file begins no other, though
// the window has room once their files are read and taken; and one asked for
// before the workers start lets none of them read at all.
TEST(OrderedExtraction, AStopBeginsNoFurtherFile) {
    constexpr int kWorkers = 3;
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    const auto read = [&](const std::filesystem::path&) {
        ++started;
        while (!release) std::this_thread::sleep_for(1ms);
        return tl::expected<scanner::extract::ExtractedTrack, std::string>(scanner::extract::ExtractedTrack{});
    };
    const auto files = numbered(50);
    {
        std::stop_source stop;
        OrderedExtraction extraction(OrderedExtraction::FileTexts(files), kWorkers, 10, read, stop.get_token());
        ASSERT_TRUE(test::wait_until([&] { return started.load() == kWorkers; }, 5s));
        stop.request_stop();
        release = true;
        for (int i = 0; i < kWorkers; ++i) EXPECT_TRUE(std::holds_alternative<ExtractionOutcome>(extraction.next(5s)));
        EXPECT_TRUE(std::holds_alternative<OrderedExtraction::TimedOut>(extraction.next(50ms)));
        EXPECT_EQ(started.load(), kWorkers);
    }
    started = 0;
    std::stop_source stopped;
    stopped.request_stop();
    { const OrderedExtraction extraction(OrderedExtraction::FileTexts(files), kWorkers, 10, read, stopped.get_token()); }
    EXPECT_EQ(started.load(), 0);
}

// A file being read when the stop comes, or when the extraction is dropped, is
// not read to its end: its reads fail, however long it is. Each reader here reads
// an endless file until a read fails (for 20 s at most).
TEST(OrderedExtraction, AStopOrTheEndFailsTheReadsOfTheFilesBeingRead) {
    constexpr int kWorkers = 2;
    std::atomic<int> started{0};
    const auto read = [&](const std::filesystem::path&) -> tl::expected<scanner::extract::ExtractedTrack, std::string> {
        auto file = media::FileSource::open("/dev/zero");
        if (!file) return tl::unexpected(file.error().display());
        ++started;
        std::vector<std::uint8_t> buffer(65'536);
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < give_up) {
            auto got = (*file)->read(buffer);
            if (!got) return tl::unexpected(got.error().display());
        }
        return tl::unexpected(std::string("never stopped"));
    };
    const auto files = numbered(10);
    {
        std::stop_source stop;
        OrderedExtraction extraction(OrderedExtraction::FileTexts(files), kWorkers, 4, read, stop.get_token());
        ASSERT_TRUE(test::wait_until([&] { return started.load() == kWorkers; }, 5s));
        stop.request_stop();
        for (int i = 0; i < kWorkers; ++i) {
            auto next = extraction.next(5s);
            auto* outcome = std::get_if<ExtractionOutcome>(&next);
            ASSERT_NE(outcome, nullptr);
            auto* failed = std::get_if<ExtractionOutcome::Failed>(&outcome->result);
            ASSERT_NE(failed, nullptr);
            EXPECT_EQ(failed->error, base::kReadStoppedText);
        }
    }
    started = 0;
    const auto began = std::chrono::steady_clock::now();
    {
        OrderedExtraction extraction(OrderedExtraction::FileTexts(files), kWorkers, 4, read);
        ASSERT_TRUE(test::wait_until([&] { return started.load() == kWorkers; }, 5s));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

// The writer waits for the next result and for a waiting writer at once: a lock
// wait recorded meanwhile ends the wait without a result, once the writer's own
// test says that a writer waits for it.
TEST(SelectWriterOrResult, AWaitRecordedDuringTheWaitEndsItWithoutAResult) {
    std::atomic<bool> release{false};
    const auto files = numbered(2);
    OrderedExtraction extraction(OrderedExtraction::FileTexts(files), 1, 1, [&](const std::filesystem::path& file) {
        if (file == "0")
            while (!release) std::this_thread::sleep_for(1ms);
        scanner::extract::ExtractedTrack record;
        record.file_path = file.string();
        return tl::expected<scanner::extract::ExtractedTrack, std::string>(record);
    });
    std::atomic<bool> waiting{false};
    const auto writer_waiting = [&] { return waiting.load(); };
    std::jthread other([&] {
        std::this_thread::sleep_for(10ms);
        lock_waiters::stamp_writer_waiting();  // a wait from before the writer's batch: not for it
        std::this_thread::sleep_for(10ms);
        waiting = true;
        lock_waiters::stamp_writer_waiting();
    });
    EXPECT_TRUE(std::holds_alternative<WriterWaiting>(select_writer_or_result(extraction, writer_waiting)));
    other.join();
    EXPECT_FALSE(release.load());  // the first file is still being read

    waiting = false;
    release = true;
    for (const char* expected : {"0", "1"}) {
        auto next = select_writer_or_result(extraction, writer_waiting);
        ASSERT_TRUE(std::holds_alternative<ExtractionOutcome>(next)) << expected;
        EXPECT_EQ(std::get<ExtractionOutcome>(next).path, expected);
    }
    EXPECT_TRUE(
        std::holds_alternative<OrderedExtraction::Exhausted>(select_writer_or_result(extraction, writer_waiting)));
}

// A lock wait recorded after the writer's first look but before it starts to wait
// is kept for that wait: the wait ends at once instead of sleeping through it.
TEST(SelectWriterOrResult, AWaitRecordedJustBeforeTheWaitBeginsStillEndsIt) {
    std::atomic<bool> release{false};
    const auto files = numbered(1);
    OrderedExtraction extraction(OrderedExtraction::FileTexts(files), 1, 1, [&](const std::filesystem::path& file) {
        while (!release) std::this_thread::sleep_for(1ms);
        scanner::extract::ExtractedTrack record;
        record.file_path = file.string();
        return tl::expected<scanner::extract::ExtractedTrack, std::string>(record);
    });
    // Lets the file go after a while, so a wait that missed the record ends with
    // the result (and fails below) rather than hanging.
    std::jthread safety([&](std::stop_token stop) {
        for (int i = 0; i < 300 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(10ms);
        release = true;
    });
    int looks = 0;
    const auto writer_waiting = [&] {
        if (++looks > 1) return true;
        lock_waiters::stamp_writer_waiting();  // lands between this look and the wait
        return false;
    };
    EXPECT_TRUE(std::holds_alternative<WriterWaiting>(select_writer_or_result(extraction, writer_waiting)));
    EXPECT_FALSE(release.load());
    EXPECT_EQ(looks, 2);
    safety.request_stop();
}

// A waiting writer wins over a result that is ready at the same moment, and the
// result is not lost: the abandoned wait leaves it for the next call.
TEST(SelectWriterOrResult, AWaitingWriterWinsOverAReadyResultWhichStaysForTheNextCall) {
    std::atomic<bool> read{false};
    const auto files = numbered(1);
    OrderedExtraction extraction(OrderedExtraction::FileTexts(files), 1, 1, [&](const std::filesystem::path& file) {
        scanner::extract::ExtractedTrack record;
        record.file_path = file.string();
        read = true;
        return tl::expected<scanner::extract::ExtractedTrack, std::string>(record);
    });
    while (!read) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);  // the worker files the result
    EXPECT_TRUE(std::holds_alternative<WriterWaiting>(select_writer_or_result(extraction, [] { return true; })));
    const auto next = select_writer_or_result(extraction, [] { return false; });
    ASSERT_TRUE(std::holds_alternative<ExtractionOutcome>(next));
    EXPECT_EQ(std::get<ExtractionOutcome>(next).path, "0");
}

// Interruptions hold at most one for the next wait: many of them while nobody
// waits end one wait, not the waits after it.
TEST(OrderedExtraction, InterruptionsWithNoWaiterEndOnlyTheNextWait) {
    std::atomic<bool> release{false};
    const auto files = numbered(1);
    OrderedExtraction extraction(OrderedExtraction::FileTexts(files), 1, 1, [&](const std::filesystem::path&) {
        while (!release) std::this_thread::sleep_for(1ms);
        return tl::expected<scanner::extract::ExtractedTrack, std::string>(scanner::extract::ExtractedTrack{});
    });
    for (int i = 0; i < 3; ++i) extraction.interrupt();
    EXPECT_TRUE(std::holds_alternative<OrderedExtraction::Interrupted>(extraction.next(1s)));
    EXPECT_TRUE(std::holds_alternative<OrderedExtraction::TimedOut>(extraction.next(30ms)));
    release = true;
    EXPECT_TRUE(std::holds_alternative<ExtractionOutcome>(extraction.next(5s)));
}

TEST(OrderedExtraction, AnEmptyListIsExhaustedAtOnce) {
    OrderedExtraction extraction(OrderedExtraction::FileTexts({}), 4, 4, [](const std::filesystem::path&) {
        return tl::expected<scanner::extract::ExtractedTrack, std::string>(tl::unexpected(std::string("never")));
    });
    EXPECT_TRUE(std::holds_alternative<OrderedExtraction::Exhausted>(extraction.next(1ms)));
}

// A scan that lends a share context reads every file through the share, also a
// path that exists on the local disk; any other scan reads the disk.
TEST(ExtractionTask, ReadsThroughTheShareWhenTheScanLendsOneAndFromTheDiskOtherwise) {
    test::TempDir tmp;
    const auto on_disk = tmp.path() / "a.flac";
    test::write_file(on_disk, std::vector<std::uint8_t>(64, 0x20));
    scanner::extract::ScanStats stats;

    const auto missing = folder::extraction_task(tmp.path() / "gone.flac", tmp.path(), stats, nullptr);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("metadata: ")) << missing.error();

    std::unordered_map<std::string, scanner::extract::ListedFacts> listing;
    std::vector<std::string> opened;
    scanner::extract::ShareScanContext share;
    share.listing = &listing;
    share.open_reader = [&opened](std::string_view locator, std::uint64_t)
        -> tl::expected<std::unique_ptr<media::ReadSeek>, std::string> {
        opened.emplace_back(locator);
        return tl::unexpected(std::string("the share is gone"));
    };
    const auto unlisted = folder::extraction_task(on_disk, tmp.path(), stats, &share);
    ASSERT_FALSE(unlisted);
    EXPECT_EQ(unlisted.error(), "not in the listing");

    const std::string locator = "lsnet://nas/Rock/a.flac";
    listing[locator] = scanner::extract::ListedFacts{64, 0};
    const auto unreachable = folder::extraction_task(locator, tmp.path(), stats, &share);
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error(), "read: the share is gone");
    EXPECT_EQ(opened, std::vector<std::string>{locator});
}

}  // namespace
}  // namespace larkspin::scan
