/*
 * Writes the files that the asset tests build their tables from. write_fixture_dist lays out the
 * whole folder through write_file, which tests also call directly for files of their own.
 */
#pragma once
// A tiny interface folder: two pages (one inline script, one style element),
// two scripts, a style sheet, a font, a nested index page and a file whose name
// holds a space.
#include <filesystem>
#include <fstream>
#include <string>

namespace larkspin::test {

// The line breaks at both ends belong to the script: a policy hash covers the text between the
// tags byte for byte.
inline constexpr char kInlineScript[] = "\n  document.documentElement.dataset.theme = \"dark\";\n";

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline void write_fixture_dist(const std::filesystem::path& dist, bool with_index = true) {
    // Without the index only the top page is missing; docs/index.html is still written.
    if (with_index) {
        // The commented-out script must not count as a script, while the one in upper-case tags
        // must.
        write_file(dist / "index.html",
                   std::string("<!doctype html><html><head><title>Main</title>\n"
                               "<!-- <script>not a script</script> -->\n"
                               "<script type=\"module\" src=\"/assets/app-AbC_12-x.js\"></script>\n"
                               "<SCRIPT>") + kInlineScript + "</SCRIPT>\n"
                               "</head><body><div id=\"root\"></div></body></html>\n");
    }
    write_file(dist / "splash.html",
               "<!doctype html><html><head><style>body { background: #121212; }</style>"
               "<script src=\"splash.js\"></script></head><body>splash</body></html>\n");
    write_file(dist / "splash.js", "document.addEventListener('contextmenu', e => e.preventDefault());\n");
    write_file(dist / "assets/app-AbC_12-x.js", "export const answer = 42;\n");
    write_file(dist / "assets/index-Zz9.css", "body { color: white; }\n");
    // The length is given because the text holds NUL bytes: 4 + 4 + 9 = 17, where a plain literal
    // would stop after wOF2.
    write_file(dist / "assets/font-Q1.woff2", std::string("wOF2\0\1\0\0fontbytes", 17));
    write_file(dist / "docs/index.html", "<!doctype html><p>docs</p>\n");
    write_file(dist / "my file.txt", "spaced\n");
}

}  // namespace larkspin::test
