// Which files the scan indexes, by extension and, for WavPack, Monkey's Audio
// and Ogg, by what they hold; refusals are logged with the reason as `codec`.
#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>

#include "core/logging/installed.hpp"
#include "core/scanner/extract/indexable.hpp"
#include "core/scanner/tagged_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace fs = std::filesystem;

// This process's log records, kept in memory from the first use on.
class IndexableLog {
public:
    static IndexableLog& instance() {
        static IndexableLog log;
        return log;
    }
    std::string take() {
        std::lock_guard lock(mutex_);
        logger_->flush();
        std::string text = stream_.str();
        stream_.str({});
        return text;
    }

private:
    IndexableLog() {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink->set_pattern("%l %v");
        logger_ = std::make_shared<spdlog::logger>("indexable-test", sink);
        logger_->set_level(spdlog::level::trace);
        auto installed = std::make_unique<logging::detail::Installed>();
        installed->filter = *logging::LogFilter::parse("info");
        installed->logger = logger_;
        logging::detail::install(std::move(installed));
    }
    std::mutex mutex_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> logger_;
};

TEST(Indexable, ByExtensionAlone) {
    test::TempDir dir;
    const std::pair<const char*, bool> cases[] = {
        {"Song.FLAC", true}, {"a.aiff", true}, {"a.opus", true}, {"a.mp3", true}, {"a.WAV", true},
        {"a.aif", true},     {"a.m4a", true},  {"a.mp4", true},  {"a.aac", true}, {"a.dsf", true},
        {"a.dff", true},     {"a.m4b", false}, {"a.wma", false}, {"noext", false}, {"a.", false},
        {"a.txt", false},    {"a.fl\xC3\xA1" "c", false}, {"a.\xFF" "lac", false}, {"a.M\xC3\x93" "P3", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(is_indexable(dir.path() / name), expected) << name;
}

TEST(Indexable, ProbesWavPackApeAndOggContent) {
    IndexableLog::instance().take();
    test::TempDir dir;
    const fs::path fixtures = fixtures::tagged_fixtures();
    fs::copy_file(fixtures / "song.mp3", dir.path() / "not_wavpack.wv");
    fs::copy_file(fixtures / "song.mp3", dir.path() / "not_ape.ape");
    fs::copy_file(fixtures / "song.opus", dir.path() / "opus.ogg");

    EXPECT_TRUE(is_indexable(fixtures / "song.wv"));
    EXPECT_TRUE(is_indexable(fixtures / "song.ape"));
    EXPECT_TRUE(is_indexable(fixtures / "song.ogg"));
    EXPECT_TRUE(is_indexable(fixtures / "oggflac.ogg"));
    EXPECT_TRUE(is_indexable(dir.path() / "opus.ogg"));
    // Files that cannot be opened are left to the reading steps.
    EXPECT_TRUE(is_indexable(dir.path() / "missing.wv"));
    EXPECT_TRUE(is_indexable(dir.path() / "missing.ogg"));
    EXPECT_TRUE(is_indexable(dir.path() / "missing.ape"));
    EXPECT_EQ(IndexableLog::instance().take(), "");

    EXPECT_FALSE(is_indexable(dir.path() / "not_wavpack.wv"));
    std::string log = IndexableLog::instance().take();
    EXPECT_NE(log.find("info larkspin::scanner::extract: this build cannot decode the stream; not indexing it"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("codec=\"not a WavPack stream\""), std::string::npos) << log;
    EXPECT_NE(log.find("not_wavpack.wv"), std::string::npos) << log;

    EXPECT_FALSE(is_indexable(fixtures / "hybrid.wv"));
    log = IndexableLog::instance().take();
    EXPECT_NE(log.find("hybrid"), std::string::npos) << log;

    EXPECT_FALSE(is_indexable(dir.path() / "not_ape.ape"));
    log = IndexableLog::instance().take();
    EXPECT_NE(log.find("codec=\"not a Monkey's Audio stream\""), std::string::npos) << log;

    EXPECT_FALSE(is_indexable(fixtures / "speex.ogg"));
    log = IndexableLog::instance().take();
    EXPECT_NE(log.find("container holds a stream this build cannot decode; not indexing it"), std::string::npos) << log;
    EXPECT_NE(log.find("codec=Speex"), std::string::npos) << log;
}

}  // namespace
}  // namespace larkspin::scanner::extract
