// The taskbar buttons' texts and the wake-up of the toolbar that shows them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/taskbar/taskbar_labels.hpp"

namespace larkspin::taskbar {
namespace {

// Runs TaskbarLabels with small callbacks in place of a toolbar: replace stores four texts, then
// calls the callback, which can read them back through texts. The tests check that the new texts
// are in place when the callback runs, that a failed wake-up is reported without undoing them, and
// that two writing threads never let a reader see a mixture.
TEST(TaskbarLabels, EveryReplaceKeepsTheNewTextsAndWakesTheToolbar) {
    std::vector<ButtonTexts> seen_by_toolbar;
    TaskbarLabels* self = nullptr;
    TaskbarLabels labels([&]() -> tl::expected<void, std::string> {
        seen_by_toolbar.push_back(self->texts());
        return {};
    });
    self = &labels;
    // The buttons start with their own tooltips.
    EXPECT_EQ(labels.texts(), (ButtonTexts{"Previous", "Play", "Pause", "Next"}));

    ASSERT_TRUE(labels.replace("Préc", "Lire", "Pause", "Suiv"));
    // An empty text is stored as given; the default "Pause" does not come back in its place.
    ASSERT_TRUE(labels.replace("Back", "Play", "", "Next"));
    EXPECT_EQ(labels.texts(), (ButtonTexts{"Back", "Play", "", "Next"}));
    // One wake-up per call; the lock is free while the toolbar reads.
    ASSERT_EQ(seen_by_toolbar.size(), 2u);
    EXPECT_EQ(seen_by_toolbar[0], (ButtonTexts{"Préc", "Lire", "Pause", "Suiv"}));
}

TEST(TaskbarLabels, AToolbarThatIsGoneFailsTheWakeButTheTextsStay) {
    TaskbarLabels gone([]() -> tl::expected<void, std::string> { return tl::unexpected(std::string("Invalid window handle.")); });
    auto done = gone.replace("a", "b", "c", "d");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Invalid window handle.");
    EXPECT_EQ(gone.texts(), (ButtonTexts{"a", "b", "c", "d"}));

    // With no callback to run, replace reports failure too, but the texts have already been
    // stored.
    TaskbarLabels without_window({});
    EXPECT_FALSE(without_window.replace("a", "b", "c", "d"));
    EXPECT_EQ(without_window.texts().next, "d");
}

TEST(TaskbarLabels, ConcurrentReplacesNeverMixTexts) {
    std::atomic<int> wakes{0};
    TaskbarLabels labels([&]() -> tl::expected<void, std::string> {
        ++wakes;
        return {};
    });
    auto writer = [&](const std::string& word) {
        for (int i = 0; i < 500; ++i) (void)labels.replace(word, word, word, word);
    };
    std::thread a(writer, std::string("alpha"));
    std::thread b(writer, std::string("beta"));
    for (int i = 0; i < 500; ++i) {
        const auto t = labels.texts();
        // Each writer puts one word in all four places, so a snapshot holding both "alpha" and
        // "beta" breaks this chain. The defaults differ from each other and are accepted
        // separately, for reads made before the first replace.
        const bool one_writer = t.previous == t.play && t.play == t.pause && t.pause == t.next;
        EXPECT_TRUE(one_writer || t == default_button_labels()) << t.previous << "/" << t.next;
    }
    a.join();
    b.join();
    // Two writers make 500 calls each, and no wake-up may be merged or lost. The count is final
    // only after both joins.
    EXPECT_EQ(wakes.load(), 1000);
}

}  // namespace
}  // namespace larkspin::taskbar
