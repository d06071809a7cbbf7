/*
 * Runs a TimeshiftReader over a Timeshift buffer and checks what a decoder would get from it: byte
 * counts, the end, errors, refused seeks and the titles published on the way. The tests act as the
 * writer and push bytes and title marks into the buffer. A read moves the cursor, and a mark it
 * passes goes to LiveNowPlaying, which stores the value and calls the publisher callback. Reader
 * and writer share the buffer, so dropping the reader records an end that the writer's side can
 * see. The last test puts the MP3 decoder on top, with a second thread feeding the buffer.
 */
#include "core/playback/live/timeshift_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "core/playback/stereo_layout.hpp"
#include "core/playback/stream/open_track_decoder.hpp"
#include "support/audio_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::live {
namespace {

using namespace std::chrono_literals;
using ReaderBytes = std::vector<std::uint8_t>;

// A station's buffer, its now-playing state and the reader, with every value the
// reader publishes recorded.
class LiveReading : public ::testing::Test {
protected:
    // The metadata has to exist before the reader, which takes both shared objects at
    // construction. The tests look at published() straight after a read without waiting, so they
    // rely on the callback having run by the time read() returns.
    LiveReading() {
        metadata_ = std::make_shared<LiveNowPlaying>([this](const std::optional<NowPlaying>& value) {
            std::lock_guard lock(mutex_);
            published_.push_back(value);
        });
        reader_ = std::make_unique<TimeshiftReader>(buffer_, metadata_);
    }

    void push(std::size_t n) { buffer_->push(ReaderBytes(n, 0x5a)); }

    // A failed read is reported here and then comes back as 0, the same number as an end. Call it
    // with bytes buffered or an end recorded, because on an open, empty buffer the reader blocks
    // until another thread acts.
    std::size_t read(std::size_t n) {
        ReaderBytes out(n);
        auto got = reader_->read(out);
        EXPECT_TRUE(got) << got.error().display();
        return got ? *got : 0;
    }

    // Returns a copy made under the lock, so a test compares it without holding the mutex the
    // callback needs.
    std::vector<std::optional<NowPlaying>> published() {
        std::lock_guard lock(mutex_);
        return published_;
    }

    std::shared_ptr<Timeshift> buffer_ = std::make_shared<Timeshift>();
    std::shared_ptr<LiveNowPlaying> metadata_;
    std::unique_ptr<TimeshiftReader> reader_;
    std::mutex mutex_;
    std::vector<std::optional<NowPlaying>> published_;
};

TEST_F(LiveReading, TitleIsPublishedWhenPlaybackReachesItsAnnouncement) {
    // The mark lies after byte 100: a cursor at 99 has not reached it, and the one-byte read that
    // follows does. The text before " - " becomes the second field of NowPlaying and the text
    // after it the first.
    push(100);
    buffer_->push_title_mark("Artist - Song");
    push(100);
    EXPECT_EQ(read(99), 99u);
    EXPECT_TRUE(published().empty());
    EXPECT_FALSE(metadata_->fields().title_seen);
    EXPECT_EQ(read(1), 1u);
    const std::vector<std::optional<NowPlaying>> expected{NowPlaying{"Song", "Artist"}};
    EXPECT_EQ(published(), expected);
    EXPECT_TRUE(metadata_->fields().title_seen);
    EXPECT_EQ(metadata_->fields().now_playing, (NowPlaying{"Song", "Artist"}));
}

TEST_F(LiveReading, SameTitleTwicePublishesOnce) {
    // The marks lie at bytes 10 and 30, and the two reads end at 20 and 40, so each read passes
    // one mark. The second value equals the stored one, which is why the callback is not called
    // again.
    for (int i = 0; i < 2; ++i) {
        push(10);
        buffer_->push_title_mark("Artist - Song");
        push(10);
        read(20);
    }
    EXPECT_EQ(published().size(), 1u);
}

TEST_F(LiveReading, TitlelessMarkAfterATitledOnePublishesAbsentOnce) {
    push(10);
    buffer_->push_title_mark(std::nullopt);  // nothing stored yet: no change
    push(10);
    buffer_->push_title_mark("Plain title");
    push(10);
    buffer_->push_title_mark(std::nullopt);
    push(10);
    buffer_->push_title_mark(std::nullopt);
    push(10);
    // Five separate reads let each mark take effect by itself; one read of 50 bytes would keep
    // just the last. The cursor reaches 10 (absent, nothing stored), 20 (title published), 30
    // (absent published), 40 (absent again, no change) and 50 (no mark).
    for (int i = 0; i < 5; ++i) read(10);
    const std::vector<std::optional<NowPlaying>> expected{NowPlaying{"Plain title", std::nullopt}, std::nullopt};
    EXPECT_EQ(published(), expected);
    EXPECT_TRUE(metadata_->fields().title_seen);  // stays raised
}

TEST_F(LiveReading, TwoAnnouncementsPassedByOneReadShowOnlyTheLatter) {
    push(10);
    buffer_->push_title_mark("First - One");
    push(10);
    buffer_->push_title_mark("Second - Two");
    push(10);
    // The destination is larger than the 30 buffered bytes, so the read comes back short instead
    // of waiting for more. It passes the marks at 10 and 20 in one step.
    EXPECT_EQ(read(1000), 30u);
    const std::vector<std::optional<NowPlaying>> expected{NowPlaying{"Two", "Second"}};
    EXPECT_EQ(published(), expected);
}

TEST_F(LiveReading, EmptyDestinationAnswersZeroAtOnce) {
    ReaderBytes none;
    // The buffer is open and empty, so a read with room for bytes would block here. This zero is
    // not an end, which the end_state() check confirms.
    auto got = reader_->read(none);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 0u);
    EXPECT_FALSE(buffer_->end_state());
}

TEST_F(LiveReading, EndedBufferReadsAsTheEndAndFailedOneAsItsError) {
    buffer_->finish(TimeshiftEnd::finished());
    EXPECT_EQ(read(64), 0u);

    // A second buffer is needed because the first recorded end stays: buffer_ is already finished
    // and would ignore a failure. The five bytes pushed before the failure are still delivered,
    // and the error comes with the next read.
    auto failed = std::make_shared<Timeshift>();
    failed->push(ReaderBytes(5, 1));
    failed->finish(TimeshiftEnd::failed("radio stream lost"));
    TimeshiftReader reader(failed, metadata_);
    ReaderBytes out(64);
    auto data = reader.read(out);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, 5u);
    auto error = reader.read(out);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().kind, media::Error::Kind::Io);
    EXPECT_EQ(error.error().io_kind, media::IoKind::Other);
    EXPECT_EQ(error.error().display(), "radio stream lost");
}

// The reader never reports its half-second waits: a read on an empty buffer stays
// blocked until another thread pushes or ends the stream.
TEST_F(LiveReading, BlockedReadWakesForAPushOrACloseFromAnotherThread) {
    for (bool close : {false, true}) {
        auto buffer = std::make_shared<Timeshift>();
        TimeshiftReader reader(buffer, metadata_);
        // The future is declared after the reader it uses, so its destructor, which waits for the
        // async task, runs before the reader is destroyed.
        auto blocked = std::async(std::launch::async, [&reader] {
            ReaderBytes out(64);
            return reader.read(out);
        });
        // Longer than one wait step: the would-block answers stay inside the reader.
        ASSERT_EQ(blocked.wait_for(TimeshiftReader::kWaitStep + 300ms), std::future_status::timeout);
        std::thread other([&] {
            // close() records an end here because nothing is unread. The blocked read then answers
            // 0 as a normal result, not as an error.
            if (close) buffer->close();
            else buffer->push(ReaderBytes(9, 3));
        });
        other.join();
        ASSERT_EQ(blocked.wait_for(10s), std::future_status::ready);
        auto got = blocked.get();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, close ? 0u : 9u);
    }
}

TEST_F(LiveReading, EverySeekIsRefused) {
    push(100);
    EXPECT_FALSE(reader_->is_seekable());
    EXPECT_FALSE(reader_->byte_length());
    // Even seeks that would leave the cursor where it is, such as Current with 0, are refused.
    const std::pair<media::Whence, std::int64_t> seeks[] = {
        {media::Whence::Start, 0}, {media::Whence::Current, 0}, {media::Whence::Current, 10}, {media::Whence::End, 0}};
    for (const auto& [whence, offset] : seeks) {
        auto got = reader_->seek(whence, offset);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, media::Error::Kind::Io);
        EXPECT_EQ(got.error().io_kind, media::IoKind::Unsupported);
        EXPECT_EQ(got.error().display(), "a live stream is not seekable");
    }
    EXPECT_EQ(read(1000), 100u);  // the refused seeks moved nothing
}

TEST_F(LiveReading, DroppingTheReaderClosesTheStreamButKeepsAnEarlierEnd) {
    push(100);  // unread bytes: the engine's close would change nothing
    buffer_->close();
    EXPECT_FALSE(buffer_->end_state());
    // Unlike the buffer's own close(), which did nothing while 100 bytes were unread, destroying
    // the reader records the closed end regardless of them.
    reader_.reset();
    EXPECT_EQ(buffer_->end_state(), TimeshiftEnd::closed());

    auto failed = std::make_shared<Timeshift>();
    // The failure is recorded before the reader exists, so the reader's destructor finds an end
    // already there and must not replace it.
    failed->finish(TimeshiftEnd::failed("offline mode is enabled"));
    { TimeshiftReader reader(failed, metadata_); }
    EXPECT_EQ(failed->end_state(), TimeshiftEnd::failed("offline mode is enabled"));
}

TEST_F(LiveReading, ThrowingPublisherDoesNotFailTheRead) {
    auto throwing = std::make_shared<LiveNowPlaying>([](const std::optional<NowPlaying>&) {
        throw std::runtime_error("display gone");
    });
    TimeshiftReader reader(buffer_, throwing);
    push(10);
    buffer_->push_title_mark("Song");
    push(10);
    ReaderBytes out(20);
    auto got = reader.read(out);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 20u);
    // The new value is stored although the callback threw, so an exception in the display code
    // costs neither the bytes nor the stored title.
    EXPECT_EQ(throwing->fields().now_playing, (NowPlaying{"Song", std::nullopt}));
}

// A station as the decoder will play it: an MP3 stream pushed by a writer thread
// in network-sized slices, probed and decoded through the reader, with a title
// announced part-way.
TEST(TimeshiftReaderDecoding, DecoderPlaysAStationThroughTheReader) {
    test::TempDir dir;
    const auto wav = dir.path() / "tone.wav";
    const auto mp3 = dir.path() / "station.mp3";
    ASSERT_TRUE(test::make_sine(wav, 44100, 2, 2.0, "-b16"));
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.string(), "-c:a", "libmp3lame",
                                "-b:a", "128k", mp3.string()}));
    std::ifstream in(mp3, std::ios::binary);
    const ReaderBytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The size has to exceed one 16,384-byte slice. With a shorter file the writer's loop would
    // not reach its second slice, and the title mark would not be pushed.
    ASSERT_GT(file.size(), 20'000u);

    auto buffer = std::make_shared<Timeshift>();
    // 128 kbit/s is 16,000 bytes a second, the same rate as the encoded file.
    buffer->set_byte_rate(16'000.0);
    std::mutex published_mutex;
    std::vector<std::optional<NowPlaying>> published;
    auto metadata = std::make_shared<LiveNowPlaying>([&](const std::optional<NowPlaying>& value) {
        std::lock_guard lock(published_mutex);
        published.push_back(value);
    });
    // The thread holds its own reference to the buffer but borrows the file bytes, so it has to be
    // joined before they go out of scope.
    std::thread writer([buffer, &file] {
        constexpr std::size_t kSlice = 16'384;
        for (std::size_t at = 0; at < file.size(); at += kSlice) {
            if (at == kSlice) buffer->push_title_mark("Tone Makers - Sine");
            buffer->push(std::span(file).subspan(at, std::min(kSlice, file.size() - at)));
        }
        // Without a recorded end the reader would block after the last byte and the decoder would
        // not see the stream finish.
        buffer->finish(TimeshiftEnd::finished());
    });

    auto stream = host_impl::open_track_decoder(std::make_unique<TimeshiftReader>(buffer, metadata), "mp3", {},
                                                "radio");
    ASSERT_TRUE(stream) << stream.error();
    std::vector<float> samples;
    std::vector<float> scratch;
    bool ended = false;
    // decode_next adds to samples on each call, and its result says whether the stream has ended.
    // The step limit makes a decoder that does not reach the end fail the check below instead of
    // looping on.
    for (int step = 0; step < 100'000 && !ended; ++step) {
        auto got = stream->decode_next(samples, scratch, 44100, test::kStereo);
        ASSERT_TRUE(got) << got.error();
        ended = *got;
    }
    writer.join();
    ASSERT_TRUE(ended);
    const auto reference = test::ffmpeg_decode(mp3, 2);
    ASSERT_FALSE(reference.empty());
    // The whole stream came through: within one MP3 frame of ffmpeg's length.
    EXPECT_NEAR(static_cast<double>(samples.size()), static_cast<double>(reference.size()), 2.0 * 1152 * 2);
    std::lock_guard lock(published_mutex);
    // One entry is expected, although both probing and decoding read through the same reader.
    const std::vector<std::optional<NowPlaying>> expected{NowPlaying{"Sine", "Tone Makers"}};
    EXPECT_EQ(published, expected);
}

}  // namespace
}  // namespace larkspin::live
