// The detached play queue: installing, stepping under each repeat mode, jumping,
// the generation checks that let a newer action win, snapshots and the poisoned
// state after a failed copy.
#include "app/queue/detached_session.hpp"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

namespace larkspin::queue {
namespace {

using Session = DetachedSession<std::string>;
using Items = std::vector<std::string>;

const Items kThree{"a", "b", "c"};

// The generation a session is at, read without changing anything observable:
// an install answers the previous generation plus one.
std::uint64_t generation_after_reinstall(Session& s, Items items, std::size_t index) {
    return s.install(std::move(items), index) - 1;
}

TEST(DetachedSession, StepsFollowTheRepeatMode) {
    struct Case {
        const char* name;
        std::size_t from;
        StepDirection direction;
        RepeatMode repeat;
        std::optional<std::string> item;  // none: the queue ended
    };
    const Case cases[] = {
        {"next under off", 0, StepDirection::Next, RepeatMode::Off, "b"},
        {"next past the end under off ends", 2, StepDirection::Next, RepeatMode::Off, std::nullopt},
        {"previous from the first under off stays", 0, StepDirection::Previous, RepeatMode::Off, "a"},
        {"previous under off", 2, StepDirection::Previous, RepeatMode::Off, "b"},
        {"next from the last under all wraps", 2, StepDirection::Next, RepeatMode::All, "a"},
        {"previous from the first under all wraps", 0, StepDirection::Previous, RepeatMode::All, "c"},
        {"next under one stays", 1, StepDirection::Next, RepeatMode::One, "b"},
        {"previous under one stays", 1, StepDirection::Previous, RepeatMode::One, "b"},
        {"next from past the end under off ends", 7, StepDirection::Next, RepeatMode::Off, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        const std::uint64_t g = s.install(kThree, c.from);
        EXPECT_EQ(s.step(c.direction, c.repeat), c.item);
        EXPECT_EQ(s.is_active(), c.item.has_value());
        // Every step on an installed queue raises the generation, also one that
        // stays on the same item or ends the queue.
        EXPECT_FALSE(s.end_if_generation(g));
        EXPECT_EQ(s.install(kThree, 0), g + 2);
    }
}

TEST(DetachedSession, AnEmptyListIsInstalledButHasNoItem) {
    Session s;
    const std::uint64_t g = s.install({}, 0);
    EXPECT_TRUE(s.is_active());
    EXPECT_EQ(s.current(), std::nullopt);
    EXPECT_EQ(s.current_index(), 0U);
    // A jump on an empty list changes nothing, the generation included.
    EXPECT_EQ(s.jump_to(3), std::nullopt);
    EXPECT_TRUE(s.end_if_generation(g));
    // A step on an empty list ends it.
    s.install({}, 0);
    EXPECT_EQ(s.step(StepDirection::Next, RepeatMode::All), std::nullopt);
    EXPECT_FALSE(s.is_active());
}

TEST(DetachedSession, AnIndexPastTheEndIsKeptAsStored) {
    Session s;
    s.install(kThree, 5);
    EXPECT_EQ(s.current(), std::nullopt);
    EXPECT_EQ(s.current_index(), 5U);
    ASSERT_TRUE(s.snapshot());
    EXPECT_EQ(s.snapshot()->index, 5U);
    EXPECT_EQ(s.snapshot()->items, kThree);
}

TEST(DetachedSession, JumpsClampToTheLastItemAndRaiseTheGeneration) {
    Session s;
    const std::uint64_t g = s.install(kThree, 2);
    EXPECT_EQ(s.jump_to(99), "c");
    EXPECT_EQ(s.current_index(), 2U);
    EXPECT_FALSE(s.end_if_generation(g));  // raised although the index stayed
    EXPECT_TRUE(s.end_if_generation(g + 1));
    EXPECT_EQ(s.jump_to(0), std::nullopt);  // no queue: nothing
}

TEST(DetachedSession, NothingInstalledAnswersNoneAndKeepsTheGeneration) {
    Session s;
    const std::uint64_t g = s.install(kThree, 0);
    s.clear();
    EXPECT_FALSE(s.is_active());
    EXPECT_EQ(s.step(StepDirection::Next, RepeatMode::All), std::nullopt);
    EXPECT_EQ(s.current(), std::nullopt);
    EXPECT_EQ(s.current_index(), std::nullopt);
    EXPECT_EQ(s.snapshot(), std::nullopt);
    // clear left the counter alone, so the cleared installation's generation
    // still matches, but there is nothing to end.
    EXPECT_FALSE(s.end_if_generation(g));
    EXPECT_EQ(generation_after_reinstall(s, kThree, 0), g);
}

TEST(DetachedSession, OnlyTheCurrentGenerationEndsOrRestores) {
    Session s;
    const std::uint64_t mine = s.install(kThree, 0);
    const std::uint64_t theirs = s.install({"x"}, 0);
    EXPECT_FALSE(s.end_if_generation(mine));
    EXPECT_FALSE(s.restore_if_generation(mine, std::nullopt));
    EXPECT_EQ(s.current(), "x");

    // A restore puts the earlier queue back and raises the generation.
    EXPECT_TRUE(s.restore_if_generation(theirs, Session::State{kThree, 1}));
    EXPECT_EQ(s.current(), "b");
    EXPECT_FALSE(s.end_if_generation(theirs));
    EXPECT_TRUE(s.restore_if_generation(theirs + 1, std::nullopt));  // an empty earlier state ends it
    EXPECT_FALSE(s.is_active());
}

TEST(DetachedSession, RestoreFailsOnceTheQueueWasCleared) {
    Session s;
    const std::uint64_t g = s.install(kThree, 0);
    s.clear();
    EXPECT_FALSE(s.restore_if_generation(g, Session::State{kThree, 2}));
    EXPECT_FALSE(s.is_active());
}

// An item whose copy can fail, as a copy that runs out of memory would.
struct Fragile {
    bool fail_copy = false;
    Fragile() = default;
    explicit Fragile(bool fail) : fail_copy(fail) {}
    Fragile(const Fragile& other) : fail_copy(other.fail_copy) {
        if (fail_copy) throw std::bad_alloc();
    }
    Fragile(Fragile&&) noexcept = default;
    Fragile& operator=(const Fragile&) = default;
    Fragile& operator=(Fragile&&) noexcept = default;
};

TEST(DetachedSession, AFailedCopyPoisonsTheQueueForGood) {
    DetachedSession<Fragile> s;
    std::vector<Fragile> items;
    items.emplace_back(true);
    s.install(std::move(items), 0);
    EXPECT_THROW((void)s.current(), std::bad_alloc);
    for (int i = 0; i < 2; ++i) {
        try {
            (void)s.is_active();
            ADD_FAILURE() << "a poisoned queue answered";
        } catch (const detached::SessionPoisoned& e) {
            EXPECT_STREQ(e.what(), "detached session poisoned");
        }
    }
    EXPECT_THROW(s.clear(), detached::SessionPoisoned);
}

}  // namespace
}  // namespace larkspin::queue
