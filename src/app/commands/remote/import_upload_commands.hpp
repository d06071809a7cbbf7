#pragma once
// The commands that move files between the library and the companion server:
// the import of server tracks into a library folder (and the folders that can
// take one), the upload survey, the upload sweep, its cancel, and the server
// libraries that take uploads.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_remote_import_upload_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
