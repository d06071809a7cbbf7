#pragma once

// Discovery and listening history over the active profile's library: what the
// user played, what sounds like it, and where to go next. Each concern has its
// own folder here; this header only names the namespace they share.
namespace larkspin::discovery {}
