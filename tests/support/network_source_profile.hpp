#pragma once
// An active profile with a value seal over an owner-only credential store in the
// test's folder, for tests of the network-source store and commands; the profile
// database is read back with the sqlite3 program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/active_profile.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {

class NetworkSourceProfileTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        netlib::sources::set_active_profile(profile_id);
    }
    void TearDown() override { netlib::sources::set_active_profile(std::nullopt); }

    // The output of one statement run by the sqlite3 program on the profile database.
    std::string sqlite(const std::string& sql) {
        auto pool = state->profile_pool();
        const std::filesystem::path script = tmp.path() / "statement.sql";
        std::ofstream(script) << sql << "\n";
        // The dot command splits its argument at spaces unless it is quoted.
        return tool_output({"sqlite3", (*pool)->database_path().string(), ".read '" + script.string() + "'"});
    }

    // Registers `sources` for this profile as a reload would (replacing what was
    // there), with the cache in `cache_dir` when one is given.
    void install_sources(const std::vector<std::shared_ptr<netlib::LiveNetworkSource>>& sources,
                         const std::filesystem::path& cache_dir = {}) {
        netlib::LoadedSources loaded;
        loaded.profile_id = profile_id;
        loaded.database_path = (*state->profile_pool())->database_path();
        loaded.cache_dir = cache_dir;
        for (const auto& source : sources) loaded.sources.emplace(source->id(), source);
        ASSERT_TRUE(netlib::sources::install(std::move(loaded)));
    }

    std::shared_ptr<credential_store::CredentialStore> credentials =
        credential_store::CredentialStore::open_owner_only(tmp.path() / "keys");
    std::shared_ptr<credential_store::ValueSeal> seal = std::make_shared<credential_store::ValueSeal>(credentials);
};

}  // namespace larkspin::test
