#pragma once
// The committed test plug-ins; shared with the plug-in runtime's tests.
#include "support/plugin_fixtures.hpp"
