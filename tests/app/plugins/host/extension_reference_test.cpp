// The interface-extension test plug-in in the runtime beside the reference
// host's answers: its mount point, its views (the artists it reads through the
// host, with the largest id and a name that needs escaping) and its events.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/plugins/host/plugin_host.hpp"
#include "app/plugins/plugin_services.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/value.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/plugin_fixtures.hpp"
#include "support/plugin_packages.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::plugins::host {
namespace {

// A text call's outcome as the reference host writes it: {"ok": text} or {"err": text}.
wire::Value text_outcome(const tl::expected<std::string, PluginCallError>& called) {
    wire::Value out = wire::Value::object();
    if (called) {
        out.set("ok", wire::Value(*called));
    } else {
        EXPECT_EQ(called.error().kind, PluginCallError::Kind::Plugin) << called.error().message;
        out.set("err", wire::Value(called.error().text));
    }
    return out;
}

TEST(ExtensionReference, TheExtensionAnswersAsTheReferenceHost) {
    test::TempDir tmp;
    const PluginFolders folders{tmp.path() / "plugins", std::nullopt, tmp.path() / "plugin-data"};
    test::write_plugin(folders.plugins_dir, "ext",
                       test::plugin_manifest("ext", "Ext", "1.0.0", "larkspin:ui/v1",
                                             "\n[permissions]\nlibrary_read_artists = true\n"),
                       test::plugin_fixture("extension"));
    PluginHostSetup setup;
    setup.offline = [] { return false; };
    setup.services = std::make_shared<PluginServices>();
    setup.seal = std::make_shared<credential_store::ValueSeal>(credential_store::CredentialStore::open(tmp.path()));
    setup.folders = folders;
    auto host = PluginHost::create(std::move(setup));
    ASSERT_TRUE(host) << host.error().to_string();
    // The artists the reference host's library interface hands out.
    const std::vector<HostArtist> artists{{7, "Sigur Rós", 3},
                                          {std::numeric_limits<std::uint64_t>::max(), "Quote \" and \\ back\n", 0}};

    const wire::Value answers = test::plugin_reference_answers()["extension"];
    auto mount = (*host)->call_ui_manifest(folders, "ext");
    ASSERT_TRUE(mount) << mount.error().message;
    EXPECT_EQ(test::camel_case_keys(*wire::Value::parse(wire::to_json(*mount))).dump(), answers["manifest"].dump());
    ASSERT_FALSE(answers["render"].members().empty());
    ASSERT_FALSE(answers["on-event"].members().empty());
    for (const auto& [path, expected] : answers["render"].members()) {
        if (path.starts_with("/fetch/")) continue;  // a request the reference host answered itself
        EXPECT_EQ(text_outcome((*host)->call_ui_render(folders, "ext", path, artists)).dump(), expected.dump()) << path;
    }
    for (const auto& [key, expected] : answers["on-event"].members()) {
        const auto bar = key.find('|');
        EXPECT_EQ(text_outcome((*host)->call_ui_event(folders, "ext", key.substr(0, bar), key.substr(bar + 1), {}))
                      .dump(),
                  expected.dump())
            << key;
    }
}

}  // namespace
}  // namespace larkspin::plugins::host
