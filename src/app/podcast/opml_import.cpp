/*
 * Lists an OPML import under the podcast refresh task kind, without its own.
 */
#include "app/podcast/opml_import.hpp"

namespace larkspin::podcast::opml_import {

std::optional<TaskHandle> start_task(const framework::AppHandle& app) {
    return tasks::start_if_managed(app, TaskKind::PodcastRefresh, 0);
}

}  // namespace larkspin::podcast::opml_import
