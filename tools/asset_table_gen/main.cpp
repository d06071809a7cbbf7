// Build-time host tool: reads the interface folder and writes the C++ source of
// the compiled-in asset table.
//   asset_table_gen <interface folder> <output .cpp>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/assets/asset_builder.hpp"

// Builds the asset table in memory, writes it to a temporary file and renames that over the
// output, so a failed build or write leaves an earlier output as it was. The exit status is 2 for
// a wrong argument count and 1 for a failed step.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <interface folder> <output .cpp>\n", argv[0]);
        return 2;
    }
    auto built = larkspin::assets::build_assets(argv[1]);
    if (!built) {
        std::fprintf(stderr, "asset_table_gen: %s\n", built.error().c_str());
        return 1;
    }
    const std::filesystem::path out_path = argv[2];
    std::error_code ec;
    // An error here is not reported by itself: without the folder the stream below cannot open,
    // and the write check ends the run.
    std::filesystem::create_directories(out_path.parent_path(), ec);
    // Being in the output's own folder keeps the rename within one filesystem.
    const auto tmp = out_path.string() + ".tmp";
    {
        // The inner block closes the stream, flushing its buffer, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << larkspin::assets::write_table_source(*built);
        if (!out) {
            std::fprintf(stderr, "asset_table_gen: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    std::filesystem::rename(tmp, out_path, ec);
    if (ec) {
        std::fprintf(stderr, "asset_table_gen: cannot write %s: %s\n", out_path.c_str(), ec.message().c_str());
        return 1;
    }
    std::size_t raw = 0, stored = 0;
    for (const auto& e : built->entries) {
        raw += e.size;
        stored += e.data.size();
    }
    std::printf("asset_table_gen: %zu files, %zu bytes stored for %zu, %zu script hashes, %zu pages\n",
                built->entries.size(), stored, raw, built->global.size(), built->pages.size());
    return 0;
}
