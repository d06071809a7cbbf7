#pragma once
// An active profile whose state the application handle manages, as the
// enrichment engine's commands and passes reach it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/framework/app_handle.hpp"
#include "support/active_profile.hpp"

namespace larkspin::test {

class EngineProfileTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        if (HasFatalFailure()) return;
        app.state = std::make_shared<framework::ManagedState>();
        app.state->manage(state);
    }

    framework::AppHandle app;
};

}  // namespace larkspin::test
