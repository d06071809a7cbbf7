#pragma once
// The metadata artwork commands on a real profile: a loopback stand-in of the
// Deezer API (answers from a plan), a loopback picture host behind the
// public-looking name img.example.com (the client's test seam maps it to
// 127.0.0.1), and pictures made by ImageMagick.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/library/library_fixture.hpp"
#include "app/commands/artist/artist_commands.hpp"
#include "core/wire/codec.hpp"
#include "app/commands/video_cover_fixture.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/offline.hpp"
#include "core/http/test_network.hpp"
#include "core/metadata/deezer_client.hpp"
#include "support/http_peers.hpp"
#include "support/metadata_peer.hpp"
#include "support/program.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"
#include "app/commands/album/album_commands.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::test {

class MetadataArtworkFixture : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_album_artwork_commands(h.table);
        commands::register_metadata_artwork_commands(h.table);
        commands::register_radio_artwork_commands(h.table);
        fs::create_directories(image_root());
        fs::create_directories(tmp.path() / "deezer");
        // The servers work on these directories, so the directories are made first.
        deezer.emplace(tmp.path() / "deezer");
        images.emplace(image_root());
        ASSERT_FALSE(deezer->base().empty());
        ASSERT_FALSE(images->base().empty());
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), preferences::setting::deezer_api_base.key, deezer->base(),
                                                    preferences::SettingType::String));
        const std::string port = images->base().substr(images->base().rfind(':') + 1);
        image_origin = "http://img.example.com:" + port;
        http::TestNetwork network;
        // The entry reads host:port:address and has to carry the same port as image_origin.
        network.resolve.push_back("img.example.com:" + port + ":127.0.0.1");
        network.allow_loopback = true;
        network.timeout_cap = std::chrono::milliseconds(3000);
        seam.emplace(std::move(network));
    }
    void TearDown() override {
        // A test that went offline must not leave the next one in this process offline.
        offline::set_offline(false);
        seam.reset();
        LibraryCommandsFixture::TearDown();
    }

    // An application setting, as the settings commands store it.
    void setting(std::string_view key, const std::string& value) {
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), key, value, preferences::SettingType::String));
    }
    std::int64_t artist(const std::string& name, std::optional<std::int64_t> deezer_id = std::nullopt) {
        // Without a Deezer id the column stays NULL, which makes the artist one not yet linked.
        return run("INSERT INTO artist (name, canonical_name, deezer_id) VALUES (?, lower(?), ?)", name, name,
                   deezer_id);
    }

    fs::path artwork_dir() const { return state->paths().profile_artwork_dir(profile_id); }
    fs::path image_root() const { return tmp.path() / "images"; }
    // A picture of the picture host, made by ImageMagick ("png:x.png", "jpg:x.jpg").
    fs::path picture(const std::string& name, const std::string& colour = "red") const {
        const fs::path file = image_root() / name;
        // The shell runs this, so the name must hold no single quote. The extension picks the
        // format, and another colour gives other bytes and so another hash.
        const int status =
            std::system(("convert -size 16x16 xc:" + colour + " '" + file.string() + "' 2>/dev/null").c_str());
        EXPECT_EQ(status, 0) << "convert " << name;
        return file;
    }
    std::string picture_url(const std::string& name) const { return image_origin + "/file/" + name; }

    // The whole profile database as sqlite3 dumps it.
    std::string profile_dump() const {
        // Comparing two dumps shows whether a refused command wrote anything.
        return tool_output({"sqlite3", state->paths().profile_db_path(profile_id).string(), ".dump"});
    }
    std::string app_db_value(const std::string& sql) const {
        return tool_output({"sqlite3", state->paths().app_db_path().string(), sql});
    }

    // Optional because they can start only once SetUp has made their directories.
    std::optional<MetadataPeer> deezer;
    std::optional<PythonHttpPeer> images;
    std::optional<http::ScopedTestNetwork> seam;
    std::string image_origin;
};

}  // namespace larkspin::test
