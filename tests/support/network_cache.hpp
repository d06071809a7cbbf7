#pragma once
// The loaded profile's network cache in a test's folder: the process-wide source
// registry reserved for one profile with that cache folder and no sources, and
// finished copies of share files put there under the names the cache gives them.
// The registry is released again when the object goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/netlib/registry.hpp"
#include "core/netlib/cache.hpp"

namespace larkspin::test {

class ScopedNetworkCache {
public:
    ScopedNetworkCache(std::int64_t profile_id, const std::filesystem::path& database_path,
                       std::filesystem::path folder)
        : folder_(std::move(folder)) {
        netlib::sources::set_active_profile(profile_id);
        netlib::LoadedSources loaded;
        loaded.profile_id = profile_id;
        loaded.database_path = database_path;
        loaded.cache_dir = folder_;
        EXPECT_TRUE(netlib::sources::install(std::move(loaded)));
    }
    ~ScopedNetworkCache() { netlib::sources::set_active_profile(std::nullopt); }
    ScopedNetworkCache(const ScopedNetworkCache&) = delete;
    ScopedNetworkCache& operator=(const ScopedNetworkCache&) = delete;

    // Copies `file` into the cache as the finished copy of `uri`.
    void put_copy(std::string_view uri, const std::filesystem::path& file) {
        std::filesystem::create_directories(folder_);
        const auto name = netlib::cache::cache_name(uri);
        ASSERT_TRUE(name) << uri;
        std::filesystem::copy_file(file, folder_ / *name, std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::filesystem::path folder_;
};

}  // namespace larkspin::test
