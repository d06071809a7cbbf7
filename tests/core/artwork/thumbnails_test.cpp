#include "core/artwork/thumbnail_generation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/artwork/thumbnail_workers.hpp"
#include "core/base/thread_priority.hpp"
#include "core/artwork/thumbnails.hpp"
#include "support/byte_files.hpp"
#include "support/image_files.hpp"
#include "support/log_capture.hpp"
#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kThumbHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::uint8_t> as_bytes(const std::string& text) { return {text.begin(), text.end()}; }

class Thumbnails : public ::testing::Test {
protected:
    fs::path small() const { return dir_.path() / (std::string(kThumbHash) + "_1x.jpg"); }
    fs::path large() const { return dir_.path() / (std::string(kThumbHash) + "_2x.jpg"); }

    void expect_rgb_jpeg(const fs::path& file, int side) {
        test::JpegHeader header;
        ASSERT_TRUE(test::read_jpeg_header(test::read_file(file), header)) << file;
        EXPECT_EQ(header.width, side);
        EXPECT_EQ(header.height, side);
        EXPECT_EQ(header.components, 3);  // RGB, no alpha
    }

    test::TempDir dir_;
    // Jobs go to the background, as in the program.
    thumbnails::ThumbnailWorkers workers_;
};

TEST_F(Thumbnails, EverySourceYieldsBothSquareRgbJpegs) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"one pixel", test::solid_png(1, 1, {200, 10, 10, 255})},
        {"wide", test::solid_png(400, 200, {10, 200, 10, 255})},
        {"transparent", test::solid_png(50, 80, {10, 10, 200, 0})},
        // The type comes from the content: a PNG stored under a .jpg name.
        {"png named jpg", test::solid_png(30, 30, {90, 90, 90, 255})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir_.path() / (std::string(kThumbHash) + ".jpg");
        write_text(source, c.bytes);
        fs::remove(small());
        fs::remove(large());
        auto made = thumbnails::generate_thumbnails(source, dir_.path(), kThumbHash);
        ASSERT_TRUE(made) << made.error();
        expect_rgb_jpeg(small(), 64);
        expect_rgb_jpeg(large(), 128);
    }
}

TEST_F(Thumbnails, AWidePictureIsSqueezedWholeNotCropped) {
    // Red, green and blue vertical bands of 100, 200 and 100 pixels: a centre crop
    // would show no red or blue at the edges.
    const fs::path source = dir_.path() / "wide.png";
    write_text(source, test::make_png(400, 200, [](int x, int) {
                   if (x < 100) return test::Rgba{255, 0, 0, 255};
                   if (x < 300) return test::Rgba{0, 255, 0, 255};
                   return test::Rgba{0, 0, 255, 255};
               }));
    ASSERT_TRUE(thumbnails::generate_thumbnails(source, dir_.path(), kThumbHash));
    const auto rgb = test::decode_rgb(small());
    ASSERT_EQ(rgb.size(), 64U * 64U * 3U);
    auto pixel = [&](int x, int y) { return &rgb[(static_cast<std::size_t>(y) * 64 + x) * 3]; };
    const auto* left = pixel(4, 32);
    const auto* middle = pixel(32, 32);
    const auto* right = pixel(59, 32);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[1], 60);
    EXPECT_GT(middle[1], 200);
    EXPECT_LT(middle[0], 60);
    EXPECT_GT(right[2], 200);
    EXPECT_LT(right[1], 60);
}

TEST_F(Thumbnails, ExistingThumbnailsAreNeverRewritten) {
    const fs::path source = dir_.path() / "cover.png";
    write_text(source, test::solid_png(20, 20, {1, 2, 3, 255}));
    write_text(small(), "kept");
    ASSERT_TRUE(thumbnails::generate_thumbnails(source, dir_.path(), kThumbHash));
    EXPECT_EQ(test::read_file(small()), as_bytes("kept"));
    expect_rgb_jpeg(large(), 128);

    write_text(large(), "kept too");
    ASSERT_TRUE(thumbnails::generate_thumbnails(source, dir_.path(), kThumbHash));
    EXPECT_EQ(test::read_file(small()), as_bytes("kept"));
    EXPECT_EQ(test::read_file(large()), as_bytes("kept too"));

    // The source is still decoded when both exist: one that no longer decodes fails.
    write_text(source, "not a picture any more");
    EXPECT_FALSE(thumbnails::generate_thumbnails(source, dir_.path(), kThumbHash));
    EXPECT_EQ(test::read_file(small()), as_bytes("kept"));
}

TEST_F(Thumbnails, AFailedJobLogsTheHashOnceAndLeavesNoThumbnail) {
    auto& log = test::LogCapture::instance();
    struct Case {
        const char* name;
        std::string hash;
        fs::path folder;
        bool image;
    };
    write_text(dir_.path() / "plain-file", "x");
    const Case cases[] = {
        {"not an image", "aa11", dir_.path(), false},
        // The folder cannot be made (a file is in the way): the 64-pixel write
        // fails and the 128-pixel one is not tried.
        {"unwritable folder", "bb22", dir_.path() / "plain-file" / "art", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir_.path() / (c.hash + ".jpg");
        write_text(source, c.image ? test::solid_png(8, 8, {9, 9, 9, 255}) : std::string("not a picture at all"));
        const auto before = log.count("hash=" + c.hash);
        thumbnails::spawn_thumbnail_job(source, c.folder, c.hash);
        const std::string expected = "thumbnail generation failed";
        ASSERT_TRUE(test::wait_until([&] { return log.count("hash=" + c.hash) == before + 1; })) << log.text();
        EXPECT_NE(log.text().find("warning larkspin::artwork::thumbnails: " + expected), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_.path() / (c.hash + "_1x.jpg")));
        EXPECT_FALSE(fs::exists(dir_.path() / (c.hash + "_2x.jpg")));
    }
}

TEST_F(Thumbnails, ADamagedPictureFailsEveryTime) {
    // A one-pixel PNG whose image data chunk declares three bytes more than it
    // holds, so its checksum is wrong: the decoder reports an error in its only
    // region. That error must refuse the picture on every try, never give a
    // black thumbnail now and then.
    const std::string damaged(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52"
        "\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4"
        "\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\x00\x01\x00\x00"
        "\x05\x00\x01\x0d\x0a\x2d\xb4\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
        "\x42\x60\x82",
        67);
    const fs::path source = dir_.path() / "damaged.png";
    write_text(source, damaged);
    for (int attempt = 0; attempt < 40; ++attempt) {
        SCOPED_TRACE(attempt);
        auto made = thumbnails::generate_thumbnails(source, dir_.path(), kThumbHash);
        ASSERT_FALSE(made);
        ASSERT_FALSE(fs::exists(small()));
    }
}

TEST_F(Thumbnails, APictureClaimingHugeDimensionsIsRefusedBeforeDecoding) {
    // 20,000 x 20,000 RGBA would need 1.6 GB once decoded.
    const fs::path source = dir_.path() / "huge.png";
    write_text(source, test::png_header_only(20'000, 20'000));
    auto made = thumbnails::generate_thumbnails(source, dir_.path(), kThumbHash);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find("image too large"), std::string::npos) << made.error();
    EXPECT_FALSE(fs::exists(small()));
}

TEST_F(Thumbnails, ABackgroundJobWritesBothFiles) {
    const fs::path source = dir_.path() / (std::string(kThumbHash) + ".png");
    write_text(source, test::solid_png(300, 300, {40, 50, 60, 255}));
    thumbnails::spawn_thumbnail_job(source, dir_.path(), kThumbHash);
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(small()) && fs::exists(large()); }));
    expect_rgb_jpeg(small(), 64);
    expect_rgb_jpeg(large(), 128);
}

// A gate that holds a worker until the test opens it.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
};

TEST(ThumbnailWorkers, RunsEachKeyOnceAtATimeAndWaitsForRoomWhenFull) {
    Gate gate;  // before the workers: they are joined while it still exists
    thumbnails::ThumbnailWorkers workers(1, 2);
    std::atomic<int> started{0};
    std::atomic<int> ran{0};
    auto held = [&](std::stop_token) {
        ++started;
        gate.open.wait();
        ++ran;
    };
    ASSERT_TRUE(workers.queue("a", held));  // taken by the one worker, held there
    ASSERT_TRUE(test::wait_until([&] { return started.load() == 1; }));
    EXPECT_FALSE(workers.queue("a", held)) << "a key already running is not queued again";
    ASSERT_TRUE(workers.queue("b", held));
    ASSERT_TRUE(workers.queue("c", held));  // the queue (limit 2) is full now
    EXPECT_FALSE(workers.queue("b", held)) << "a key already waiting is not queued again";

    auto third = std::async(std::launch::async, [&] { return workers.queue("d", held); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "a full queue makes room first";
    gate.opened.set_value();
    EXPECT_TRUE(third.get());
    ASSERT_TRUE(test::wait_until([&] { return workers.pending() == 0; }));
    EXPECT_EQ(ran.load(), 4);
    EXPECT_TRUE(workers.queue("a", held)) << "a finished key may come again";
}

// Background work gives way to the scan: the workers, and the threads a job
// starts (as the image library starts its own), run below the caller.
TEST(ThumbnailWorkers, JobsAndTheThreadsTheyStartRunAtBackgroundPriority) {
    std::atomic<int> job_nice{-100};
    std::atomic<int> helper_nice{-100};
    {
        thumbnails::ThumbnailWorkers workers(1, 2);
        ASSERT_TRUE(workers.queue("nice", [&](std::stop_token) {
            job_nice = base::current_thread_nice();
            std::thread helper([&] { helper_nice = base::current_thread_nice(); });
            helper.join();
        }));
        ASSERT_TRUE(test::wait_until([&] { return workers.pending() == 0; }));
    }
    // A test run already niced further keeps its own value: nothing is raised.
    const int expected = std::max(base::kBackgroundNice, base::current_thread_nice());
    EXPECT_EQ(job_nice.load(), expected);
    EXPECT_EQ(helper_nice.load(), expected);
}

// A job that runs until its stop is asked for, as a long decode does.
struct StoppableJob {
    std::atomic<bool> running{false};
    std::atomic<bool> saw_stop{false};

    thumbnails::ThumbnailJob job() {
        return [this](std::stop_token stop) {
            running = true;
            std::mutex mutex;
            std::condition_variable_any woken;
            std::unique_lock lock(mutex);
            saw_stop = woken.wait_for(lock, stop, std::chrono::seconds(30), [] { return false; }) || stop.stop_requested();
        };
    }
};

// However long the queue, the stop waits only for the running job to give up:
// the waiting ones are dropped, from the blocking and the saving queue alike,
// and nothing is taken afterwards.
TEST(ThumbnailWorkers, StopDropsEveryWaitingJobAndCutsTheRunningOneShort) {
    struct Case {
        const char* name;
        bool saver;
    };
    for (const Case& c : {Case{"queue", false}, Case{"queue_without_waiting", true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> ran{0};
        StoppableJob held;
        thumbnails::ThumbnailWorkers workers(1, 2);
        const auto put = [&](const std::string& key, thumbnails::ThumbnailJob job) {
            return c.saver ? workers.queue_without_waiting(key, std::move(job)) : workers.queue(key, std::move(job));
        };
        ASSERT_TRUE(put("held", held.job()));
        ASSERT_TRUE(test::wait_until([&] { return held.running.load(); }));
        // The blocking queue takes two (its limit); the saver's takes five.
        const int waiting = c.saver ? 5 : 2;
        for (int i = 0; i < waiting; ++i)
            ASSERT_TRUE(put("job" + std::to_string(i), [&](std::stop_token) { ++ran; }));
        EXPECT_EQ(workers.pending(), static_cast<std::size_t>(waiting + 1));

        workers.stop();
        EXPECT_TRUE(held.saw_stop.load()) << "the running job was told to stop";
        EXPECT_EQ(ran.load(), 0) << "a waiting job ran after the stop";
        EXPECT_EQ(workers.pending(), 0u);
        EXPECT_FALSE(put("late", [&](std::stop_token) { ran += 100; }));
        workers.stop();  // a second stop is harmless
    }
}

// A saver never waits for room, however far past the limit the queue grows.
TEST(ThumbnailWorkers, ASaverNeverWaitsForRoom) {
    std::atomic<int> ran{0};
    Gate gate;
    thumbnails::ThumbnailWorkers workers(1, 2);
    std::atomic<bool> running{false};
    ASSERT_TRUE(workers.queue_without_waiting("held", [&](std::stop_token) {
        running = true;
        gate.open.wait();
    }));
    ASSERT_TRUE(test::wait_until([&] { return running.load(); }));
    auto queued = std::async(std::launch::async, [&] {
        int taken = 0;
        for (int i = 0; i < 5; ++i)
            taken += workers.queue_without_waiting("job" + std::to_string(i), [&](std::stop_token) { ++ran; }) ? 1 : 0;
        return taken;
    });
    ASSERT_EQ(queued.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "a saver waited for room";
    EXPECT_EQ(queued.get(), 5);
    EXPECT_FALSE(workers.queue_without_waiting("job1", [&](std::stop_token) { ran += 100; }))
        << "a waiting key is not queued again";
    gate.opened.set_value();
    ASSERT_TRUE(test::wait_until([&] { return workers.pending() == 0; }));
    EXPECT_EQ(ran.load(), 5);
}

TEST(ThumbnailWorkers, WithoutAPoolAJobRunsOnTheCallingThread) {
    std::thread::id ran_on;
    thumbnails::run_in_background("k", [&](std::stop_token stop) {
        ran_on = std::this_thread::get_id();
        EXPECT_FALSE(stop.stop_possible());
    });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    std::promise<std::thread::id> pooled;
    auto ran_in_pool = pooled.get_future();
    thumbnails::ThumbnailWorkers workers;
    thumbnails::run_in_background("k", [&](std::stop_token) { pooled.set_value(std::this_thread::get_id()); });
    ASSERT_EQ(ran_in_pool.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(ran_in_pool.get(), std::this_thread::get_id());
}

TEST_F(Thumbnails, ExistingThumbnailPathsAnswersEachSizeOnItsOwn) {
    write_text(large(), "x");
    const auto [one, two] = thumbnails::existing_thumbnail_paths(dir_.path(), kThumbHash);
    EXPECT_FALSE(one);
    EXPECT_EQ(two, large().string());
}

}  // namespace
}  // namespace larkspin
