#pragma once
// What standard zip readers say about an archive: Python's zipfile for the
// entries and their options, `unzip -t` for the integrity check and `zipinfo -v`
// for the extra fields. For tests of the archives the program writes.
#include <filesystem>
#include <string>

#include "support/tool_output.hpp"

namespace larkspin::test {

// One line per entry, in archive order: "name|method|mode|date_time|is_dir",
// method 8 for Deflate, mode the octal Unix mode from the external attributes,
// date_time as Python prints the tuple.
inline std::string zip_entries(const std::filesystem::path& archive) {
    return tool_output({"python3", "-c",
                        "import sys, zipfile\n"
                        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                        "    print(\"%s|%d|%o|%s|%d\" % (i.filename, i.compress_type, i.external_attr >> 16,\n"
                        "          i.date_time, i.is_dir()))\n",
                        archive.string()});
}

// The bytes of one entry, read by Python's zipfile.
inline std::string zip_entry_text(const std::filesystem::path& archive, const std::string& name) {
    return tool_output({"python3", "-c",
                        "import sys, zipfile\n"
                        "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n",
                        archive.string(), name});
}

// True when `unzip -t` finds no error.
inline bool unzip_test_passes(const std::filesystem::path& archive) {
    return tool_output({"sh", "-c", "unzip -tq \"$0\" >/dev/null 2>&1 && echo ok", archive.string()}) == "ok\n";
}

// `zipinfo -v` of the archive (the extra fields of every entry are listed).
inline std::string zipinfo_verbose(const std::filesystem::path& archive) {
    return tool_output({"zipinfo", "-v", archive.string()});
}

}  // namespace larkspin::test
