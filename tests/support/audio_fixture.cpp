#include "support/audio_fixture.hpp"

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include <unistd.h>

#include "support/program.hpp"

extern char** environ;

namespace larkspin::test {

namespace {
std::vector<std::string> inherited_env() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

std::filesystem::path scratch_file(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("larkspin-fixture-") + std::to_string(::getpid()) + name);
}
}  // namespace

bool run_tool(const std::vector<std::string>& argv) {
    Launch launch{argv, inherited_env(), scratch_file(".out"), scratch_file(".err")};
    RunResult result = run(launch, std::chrono::seconds(120));
    std::filesystem::remove(launch.out);
    std::filesystem::remove(launch.err);
    if (result.status != 0) {
        std::cerr << argv[0] << " failed (" << result.status << "): " << result.err << "\n";
        return false;
    }
    return true;
}

std::vector<float> ffmpeg_decode(const std::filesystem::path& file, int channels, std::optional<int> rate,
                                 std::optional<std::string> decoder) {
    auto raw = scratch_file(".f32");
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    if (decoder) {
        argv.push_back("-c:a");
        argv.push_back(*decoder);
    }
    argv.insert(argv.end(), {"-i", file.string(), "-ac", std::to_string(channels)});
    if (rate) argv.insert(argv.end(), {"-ar", std::to_string(*rate)});
    argv.insert(argv.end(), {"-f", "f32le", raw.string()});
    std::vector<float> samples;
    if (run_tool(argv)) {
        std::ifstream in(raw, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        samples.resize(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    }
    std::filesystem::remove(raw);
    return samples;
}

bool make_sine(const std::filesystem::path& file, int rate, int channels, double seconds, const std::string& extra) {
    std::vector<std::string> argv{"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels)};
    if (!extra.empty()) argv.push_back(extra);
    argv.push_back(file.string());
    argv.insert(argv.end(), {"synth", std::to_string(seconds)});
    for (int c = 0; c < channels; ++c) {
        argv.push_back("sine");
        argv.push_back(std::to_string(440 + 110 * c));
    }
    argv.insert(argv.end(), {"vol", "0.5"});
    return run_tool(argv);
}

}  // namespace larkspin::test
