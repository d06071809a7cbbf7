#pragma once
// The scanner tests' mutagen script (tag_scripts/mutagen_tags.py): real files
// tagged, and read back, by an independent tagger.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/dirs.hpp"
#include "support/json_value.hpp"

namespace larkspin::test::mutagen_script {

inline std::string script() { return (source_dir() / "tests/core/scanner/tag_scripts/mutagen_tags.py").string(); }

inline void make_dsf(const std::filesystem::path& path) {
    ASSERT_TRUE(run_tool({"/usr/bin/python3", script(), "dsf", path.string()}));
}

// Tags as the script takes them, {"KEY": ["value", …]}, in its key convention.
using Tags = std::map<std::string, std::vector<std::string>>;

inline void tag(const std::filesystem::path& path, const Tags& spec) {
    ASSERT_TRUE(run_tool({"/usr/bin/python3", script(), "tag", path.string(), wire::to_json(spec)}));
}

// The file's tags as mutagen reads them.
inline wire::Value dump(const std::filesystem::path& path) {
    const std::string command = "/usr/bin/python3 '" + script() + "' dump '" + path.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return test::parse_json_or_null(out);
}

// A short audio file made by ffmpeg; the extension picks the format. Bit-exact
// output leaves ffmpeg's version out of the file's tags.
inline void make_audio(const std::filesystem::path& path, const std::string& codec = {}) {
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "sine=duration=0.2"};
    if (!codec.empty()) argv.insert(argv.end(), {"-c:a", codec});
    argv.insert(argv.end(), {"-fflags", "+bitexact", "-flags:a", "+bitexact"});
    argv.push_back(path.string());
    ASSERT_TRUE(run_tool(argv));
}

}  // namespace larkspin::test::mutagen_script
