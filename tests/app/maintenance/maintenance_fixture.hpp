#pragma once
// A real application state with profiles made by the profile commands, a task
// registry in the managed state and the harness's recorded events, for the
// backup, reset and artwork maintenance tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/profiles/fixture.hpp"
#include "app/tasks/registry.hpp"
#include "core/db/pool.hpp"

namespace larkspin::test {

class MaintenanceFixture : public ProfilesFixture {
protected:
    void SetUp() override {
        ProfilesFixture::SetUp();
        if (HasFatalFailure()) return;
        registry = TaskRegistry::create(h.app);
        h.app->state->manage(registry);
    }

    // Events of `name` recorded so far (taken from the harness).
    std::vector<std::string> payloads_of(const std::string& name) {
        for (auto& e : h.take_events()) kept.push_back(std::move(e));
        std::vector<std::string> out;
        for (const auto& e : kept)
            if (e.name == name) out.push_back(e.payload_json);
        return out;
    }

    static std::vector<std::string> names_in(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<TaskRegistry> registry;
    std::vector<framework::Event> kept;
};

}  // namespace larkspin::test
