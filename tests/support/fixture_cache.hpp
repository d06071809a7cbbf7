#pragma once
// Generated fixture files made once per build and shared by every test process:
// with one test per process, a suite that made its files in each process paid
// for the tools (ffmpeg, sox, encoders) once per test.
//
// A set lives in <build dir>/test-fixtures/<name>-<key>, the key a hash of the
// set's recipe, so a changed recipe makes a new set rather than reusing an old
// one; a name stands for one recipe at a time, and making a set removes those an
// earlier recipe of the same name left. Processes that start together take a lock on the set: one makes it, the
// others wait and then use it. It is made under a temporary name and renamed into
// place once complete, so a set that is found is whole, and a maker that died
// half-way leaves nothing that is ever used.
//
// A set is shared: tests read its files and write whatever they derive from them
// into their own temporary folder.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::test {

// Fills the empty folder it is given; answers whether every file was made.
// An exception it throws counts as a failure.
using FixtureMaker = std::function<bool(const std::filesystem::path& folder)>;

// The folder of the set `name`, made by `make` when no set of this recipe exists
// yet. `recipe` holds everything that decides the files (the command lines and
// parameters, with file names relative to the folder), and nothing that differs
// from run to run. Blocks while another process makes the same set. Fails when
// `make` fails or the folder cannot be made; nothing of the attempt remains.
tl::expected<std::filesystem::path, std::string> cached_fixture(std::string_view name, std::string_view recipe,
                                                                 const FixtureMaker& make);

// The same, under `root` instead of the build's test-fixtures folder.
tl::expected<std::filesystem::path, std::string> cached_fixture_in(const std::filesystem::path& root,
                                                                   std::string_view name, std::string_view recipe,
                                                                   const FixtureMaker& make);

// The set `name` made by running `script` with Python in the set's folder; the
// script is the whole recipe.
tl::expected<std::filesystem::path, std::string> python_fixture(std::string_view name, const std::string& script);

// A recipe made of command lines (argv lists): every argument, in order.
std::string recipe_text(const std::vector<std::vector<std::string>>& commands);

// A recipe part for files this test program's own code makes (a database filled
// by the code under test): the program's path, size and modification time, so
// every rebuild of the program makes the set anew. Such a set needs a name no
// other program uses.
std::string program_identity();

// A short stable hash of `text` (16 hex digits), for a name that must differ
// with what a set is made from.
std::string text_hash(std::string_view text);

// Runs `command` through the shell with `folder` as its working directory, so a
// recipe can name its files relative to the folder; answers whether it exited 0.
bool run_shell_in(const std::filesystem::path& folder, const std::string& command);

// Runs each group's commands in order in `folder`, the groups side by side (one
// shell, each group in the background); answers whether every command exited 0.
// For recipes of independent files, which a waiting test would otherwise make
// one after another.
bool run_shell_groups_in(const std::filesystem::path& folder, const std::vector<std::vector<std::string>>& groups);

// Commands (argv lists) run one after another: each may read what the one
// before it wrote.
using ToolChain = std::vector<std::vector<std::string>>;

// The same for argv lists, each argument quoted for the shell: the chains side by
// side in `folder`, each chain's commands in order.
bool run_tool_chains_in(const std::filesystem::path& folder, const std::vector<ToolChain>& chains);

// Each command on its own, all side by side in `folder`.
bool run_tools_side_by_side_in(const std::filesystem::path& folder, const std::vector<std::vector<std::string>>& commands);

}  // namespace larkspin::test
