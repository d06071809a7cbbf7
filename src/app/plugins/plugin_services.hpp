#pragma once
// What the plug-in commands share for the process's life: the per-plug-in
// locks, the record of failed loads and where the store looks. Start-up keeps
// one in the managed state; commands reach it by injection. Every member is safe
// from any thread.
#include "app/plugins/plugin_locks.hpp"
#include "app/plugins/plugin_store/store_settings.hpp"
#include "core/plugins/plugin_load.hpp"

namespace larkspin::plugins {

struct PluginServices {
    PluginLocks locks;
    LoadFailures load_failures;
    plugin_store::StoreSettings store;  // fixed once start-up has put the services in place
};

}  // namespace larkspin::plugins
