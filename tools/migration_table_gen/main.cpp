// Build-time host tool: reads the two migration folders and writes the C++
// source of the compiled-in migration table (SQL bytes and SHA-384 checksums).
//   migration_table_gen <app folder> <profile folder> <output .cpp>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/db/migration_source.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <app folder> <profile folder> <output .cpp>\n", argv[0]);
        return 2;
    }
    auto app = larkspin::migrations::load_folder(argv[1]);
    if (!app) {
        std::fprintf(stderr, "migration_table_gen: %s\n", app.error().c_str());
        return 1;
    }
    auto profile = larkspin::migrations::load_folder(argv[2]);
    if (!profile) {
        std::fprintf(stderr, "migration_table_gen: %s\n", profile.error().c_str());
        return 1;
    }
    const std::filesystem::path out_path = argv[3];
    std::error_code ec;
    std::filesystem::create_directories(out_path.parent_path(), ec);
    const auto tmp = out_path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << larkspin::migrations::write_table_source(*app, *profile);
        if (!out) {
            std::fprintf(stderr, "migration_table_gen: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    std::filesystem::rename(tmp, out_path, ec);
    if (ec) {
        std::fprintf(stderr, "migration_table_gen: cannot write %s: %s\n", out_path.c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("migration_table_gen: %zu application and %zu profile migrations\n", app->size(), profile->size());
    return 0;
}
