#pragma once
// The artist page's enrichment commands.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// enrich_artist_by_name, enrich_artist_deezer.
void register_metadata_artist_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
