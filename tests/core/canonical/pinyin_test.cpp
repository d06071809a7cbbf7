/*
 * Checks the pinyin search key: all syllables joined, a space, then the first letter of each.
 * Other characters add nothing, and malformed UTF-8 gives no key.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/canonical/pinyin.hpp"

namespace larkspin {
namespace {

TEST(PinyinKey, SyllablesThenInitialsOfTheHanCharactersOnly) {
    // An initial is one letter, so zhong gives z, and ü is kept as it is.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"中国人", "zhongguoren zgr"},
        {"Hello 世界!", "shijie sj"},
        {"晴天 (Live) 2", "qingtian qt"},
        {"绿", "lü l"},
        {"Beyoncé", std::nullopt},
        {"", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(canonical::pinyin_blob(text), expected) << text;
}

TEST(PinyinKey, SameAnswerOnEveryThread) {
    std::vector<std::thread> threads;
    std::vector<std::optional<std::string>> answers(4);
    // Each thread writes its own preallocated element, so no lock is needed.
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&answers, i] { answers[i] = canonical::pinyin_blob("七里香"); });
    for (auto& t : threads) t.join();
    for (const auto& a : answers) EXPECT_EQ(a, "qilixiang qlx");
}

}  // namespace
}  // namespace larkspin
