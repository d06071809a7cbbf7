// The main of a fuzz target built without libFuzzer: it hands the target's input
// function the empty input, then every file it is given, and every file under each
// folder it is given (in name order), once each. A target that finds a fault
// aborts, as it would under the fuzzer, so the tests run it over its seeds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_under(const fs::path& named) {
    std::vector<fs::path> files;
    std::error_code error;
    if (!fs::is_directory(named, error)) return {named};
    for (const auto& entry : fs::recursive_directory_iterator(named, error))
        if (entry.is_regular_file(error)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool run_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    static const char none = 0;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.empty() ? &none : bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <input file or folder>...\n", argv[0]);
        return 2;
    }
    // libFuzzer's empty input has an address too.
    static const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(&none, 0);
    std::size_t ran = 0;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& file : files_under(argv[i])) {
            if (!run_file(file)) return 1;
            ++ran;
        }
    }
    // A seed folder that came out empty would pass without testing anything.
    if (ran == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    std::printf("%zu inputs ran\n", ran);
    return 0;
}
