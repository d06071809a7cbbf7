/*
 * Checks the task entry shown while an import runs and the JSON form of its failures. The value
 * start_task returns owns the entry: it is listed while that value lives and goes when it is
 * reset. Without a managed registry there is no value, which is not an error.
 */
#include "app/podcast/opml_import.hpp"

#include <gtest/gtest.h>

#include "app/podcast/refresh_records.hpp"
#include "core/wire/codec.hpp"
#include "support/task_events.hpp"

namespace larkspin::podcast::opml_import {
namespace {

TEST(OpmlImportTask, ListsOneUnlabelledRefreshTaskOnlyWhereATaskListIsKept) {
    test::TaskEventsApp f;
    EXPECT_FALSE(start_task(*f.app));  // no task list: the import runs unlisted
    EXPECT_EQ(f.count(), 0U);

    // Managing the registry in the app state is what makes the second start_task call differ from
    // the first.
    f.app->state->manage(f.registry);
    auto task = start_task(*f.app);
    ASSERT_TRUE(task);
    const auto listed = f.registry->snapshot();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].kind, TaskKind::PodcastRefresh);
    EXPECT_FALSE(listed[0].detail);
    EXPECT_EQ(f.count(), 1U);  // "tasks:changed" at once

    task.reset();  // the import's end takes it off the list
    EXPECT_TRUE(f.registry->snapshot().empty());
}

TEST(OpmlImportAnswer, AFailureWithoutATitleWritesNullBeforeItsCode) {
    const std::vector<OpmlImportFailure> failed = {{std::nullopt, "http"}, {"News", "parse"}};
    EXPECT_EQ(wire::to_json(failed), R"([{"title":null,"code":"http"},{"title":"News","code":"parse"}])");
}

}  // namespace
}  // namespace larkspin::podcast::opml_import
