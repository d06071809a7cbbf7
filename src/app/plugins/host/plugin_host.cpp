/*
 * Builds the long-lived parts of the plug-in runtime once and hands out the short-lived parts each
 * call needs. Creation makes the HTTP client and the engine and keeps them with the setup in one
 * Shared block, which the other methods read. A call first loads a plug-in, then makes a store
 * from the loaded manifest, then a linker bound to that store's host state. Only loading writes to
 * the record of failed loads; a failure to build host state is just returned.
 */
#include "app/plugins/host/plugin_host.hpp"

#include <utility>

#include "app/plugins/enabled.hpp"
#include "app/plugins/host/host_linker.hpp"
#include "app/plugins/host/http_send.hpp"
#include "app/plugins/plugin_services.hpp"
#include "core/wasm/wasi/wasi.hpp"

namespace larkspin::plugins::host {

// Owned by the host alone, so references handed out by the accessors stay valid for as long as the
// host lives.
struct PluginHost::Shared {
    PluginHostSetup setup;
    wasm::Engine engine;
    http::Client client;
};

namespace {

// Wraps an engine message as a load error with an empty list of causes, since the engine gives one
// text and no chain.
PluginError engine_load_error(std::string text) {
    return PluginError{PluginError::Engine{ChainedError{std::move(text), {}}}};
}

// The whole compilation happens here, before anything runs: the bytes decode as a
// component, its types resolve and every core module inside compiles, so an
// invalid module is a load failure. The call instantiates this compiled form.
tl::expected<LoadedPlugin, PluginError> read_and_compile(const wasm::Engine& engine, const PluginFolders& folders,
                                                             std::string_view id) {
    // Three stages run in order and the first failure ends the load: reading the files, decoding
    // the component, compiling its modules. File errors keep their own kind; the other two become
    // Engine errors.
    auto files = read_plugin_files(folders, id);
    if (!files) return tl::unexpected(std::move(files.error()));
    auto decoded = wasm::component::decode_and_resolve(std::move(files->component));
    if (!decoded) return tl::unexpected(engine_load_error(std::move(decoded.error().message)));
    // Works on the decoded component in place, so this must come before that component is moved
    // into the result below.
    if (auto compiled = wasm::component::compile_modules(engine, *decoded); !compiled) {
        return tl::unexpected(engine_load_error(std::move(compiled.error().message)));
    }
    return LoadedPlugin{std::move(files->manifest), std::move(files->component_path), std::move(*decoded)};
}

}  // namespace

// Either returns a complete host or an HttpClient error; no host exists without a working client.
tl::expected<std::shared_ptr<PluginHost>, PluginError> PluginHost::create(PluginHostSetup setup) {
    auto client = make_plugin_http_client();
    if (!client) {
        return tl::unexpected(PluginError{PluginError::HttpClient{ChainedError{client.error().display(), {}}}});
    }
    // Built while setup is still whole: the next line moves setup away, and its epoch source would
    // go with it.
    wasm::Engine engine(setup.limits, setup.epoch);
    auto shared = std::unique_ptr<Shared>(new Shared{std::move(setup), std::move(engine), std::move(*client)});
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<PluginHost>(new PluginHost(std::move(shared)));
}

PluginHost::PluginHost(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
// Defined here, where Shared is a complete type, because the unique_ptr member needs that to
// delete it.
PluginHost::~PluginHost() = default;

const wasm::RuntimeLimits& PluginHost::limits() const noexcept { return shared_->engine.limits(); }
const wasm::Engine& PluginHost::engine() const noexcept { return shared_->engine; }
const PluginFolders& PluginHost::shared_folders() const noexcept { return shared_->setup.folders; }
PluginLocks& PluginHost::plugin_locks() const noexcept { return shared_->setup.services->locks; }

// Success and failure are both recorded, so the record follows the latest load of the id and not
// just the first bad one.
tl::expected<LoadedPlugin, PluginError> PluginHost::load_plugin(const PluginFolders& folders, std::string_view id) {
    auto loaded = read_and_compile(shared_->engine, folders, id);
    if (loaded) {
        shared_->setup.services->load_failures.record(id, {});
    } else {
        // The error is copied into the record because the same result is still returned to the
        // caller.
        shared_->setup.services->load_failures.record(id, tl::unexpected(loaded.error()));
    }
    return loaded;
}

std::optional<PluginFailure> PluginHost::load_failure(std::string_view id) const {
    return shared_->setup.services->load_failures.get(id);
}

void PluginHost::clear_load_failure(std::string_view id) { shared_->setup.services->load_failures.clear(id); }

// Needs a plug-in that load_plugin returned: the manifest gives the id and permissions, and the
// component's parent folder is where the bundled files are found. The setup's seal must not be
// null, as it is dereferenced here.
tl::expected<PluginStore, PluginError> PluginHost::new_store(const LoadedPlugin& plugin,
                                                                 const PluginFolders& folders,
                                                                 std::vector<HostArtist> artists) const {
    auto data = plugin_paths::data_dir(folders, plugin.manifest.plugin.id);
    if (!data) return tl::unexpected(std::move(data.error()));
    HostStateInputs inputs{plugin.component_path.parent_path(), std::move(*data), std::move(artists),
                           shared_->setup.offline, shared_->client};
    auto state = build_host_state(plugin.manifest, std::move(inputs), *shared_->setup.seal);
    if (!state) return tl::unexpected(PluginError{PluginError::Host{ChainedError{state.error().display(), {}}}});
    // The state sits on the heap, so moving the PluginStore leaves its address unchanged for the
    // host functions bound to it. The store member is declared after the state and is therefore
    // destroyed first.
    return PluginStore{std::make_unique<HostState>(std::move(*state)), std::make_unique<wasm::Store>(shared_->engine)};
}

// Starts from the WASI interfaces and adds the host's own. The latter are bound to this state, so
// the state must outlive the linker and any instance made with it.
wasm::component::Linker PluginHost::new_linker(HostState& state) const {
    wasm::component::Linker linker = wasm::wasi::wasi_interfaces();
    host_impl::add_to_linker(linker, state);
    return linker;
}

tl::expected<std::vector<std::string>, std::string> PluginHost::enabled_plugins(std::string_view world,
                                                                               std::optional<std::string_view> function) {
    // The qualified name reaches the free function; unqualified, it would find this method. The
    // folders are those of the setup, not ones given by a caller.
    auto ids = plugins::enabled_plugins(*shared_->setup.app_pool, shared_->setup.folders, world, function);
    if (!ids) return tl::unexpected(ids.error().to_string());
    return std::move(*ids);
}

}  // namespace larkspin::plugins::host
