/*
 * Runs ffmpeg and sox as child processes to create test audio and to decode files into float
 * samples. decode_command and sine_command only build argument lists, and run_tool executes them
 * and reports failure on stderr. Decoding goes through a raw file that read_floats loads:
 * ffmpeg_decode uses a scratch file and deletes it, while cached_ffmpeg_decode keeps it in the
 * fixture cache. A failed decode gives an empty vector, so callers should check for that before
 * using the samples.
 */
#include "support/audio_fixture.hpp"

#include <atomic>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include <unistd.h>

#include "support/fixture_cache.hpp"
#include "support/program.hpp"

// POSIX leaves the declaration of environ to the program, so it stands here, outside the
// namespace, to name the C library's variable.
extern char** environ;

namespace larkspin::test {

namespace {
std::vector<std::string> inherited_env() {
    std::vector<std::string> env;
    // The array has no length; a null pointer marks its end.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

// Unique per call as well as per process, so threads may run tools side by side.
std::filesystem::path scratch_file(const char* name) {
    // The process id separates programs running at the same time, and the atomic counter separates
    // threads and repeated calls within one.
    static std::atomic<unsigned> serial{0};
    return std::filesystem::temp_directory_path() / (std::string("larkspin-fixture-") + std::to_string(::getpid()) +
                                                     "-" + std::to_string(serial++) + name);
}

std::vector<std::string> decode_command(const std::filesystem::path& file, const std::filesystem::path& raw,
                                        int channels, std::optional<int> rate,
                                        const std::optional<std::string>& decoder) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    // Given before -i, the codec option picks the decoder for the input; after it, the same option
    // would choose the output's encoder.
    if (decoder) {
        argv.push_back("-c:a");
        argv.push_back(*decoder);
    }
    argv.insert(argv.end(), {"-i", file.string(), "-ac", std::to_string(channels)});
    // Without a rate no resampling is requested, and the samples keep the rate of the file.
    if (rate) argv.insert(argv.end(), {"-ar", std::to_string(*rate)});
    argv.insert(argv.end(), {"-f", "f32le", raw.string()});
    return argv;
}

std::string read_bytes(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> read_floats(const std::filesystem::path& raw) {
    const std::string bytes = read_bytes(raw);
    // The integer division drops an incomplete value at the end: 10 bytes give 2 floats. The bytes
    // are copied unchanged, so the f32le output has to match the host's own float layout.
    std::vector<float> samples(bytes.size() / sizeof(float));
    // An empty file leaves no buffer to copy into (memcpy takes no null pointer).
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}
}  // namespace

bool run_tool(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
    Launch launch{argv, inherited_env(), scratch_file(".out"), scratch_file(".err"), cwd};
    RunResult result = run(launch, std::chrono::seconds(120));
    // Both files go before the status is checked, so a failed tool leaves none behind; the message
    // below uses the text held in result.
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
    std::vector<float> samples;
    // samples is filled only on success, while the raw file is removed either way, even if ffmpeg
    // stopped halfway.
    if (run_tool(decode_command(file, raw, channels, rate, decoder))) samples = read_floats(raw);
    std::filesystem::remove(raw);
    return samples;
}

std::vector<float> cached_ffmpeg_decode(const std::filesystem::path& file, int channels, std::optional<int> rate,
                                        std::optional<std::string> decoder) {
    // The recipe holds the file's bytes and the command as it would name the file
    // inside the set, so neither the file's folder nor a run's scratch names count.
    const std::string content = read_bytes(file);
    const std::string recipe =
        recipe_text({decode_command(file.filename(), "decoded.f32", channels, rate, decoder)}) + content;
    // Named by the recipe too: files of the same name with other content or other
    // arguments are other sets, which must not replace each other.
    const std::string name = "ffmpeg-decode-" + file.filename().string() + "-" + text_hash(recipe);
    // The command that really runs has the full paths; they differ from the recipe's names only in
    // the folder, which does not affect the samples.
    auto made = cached_fixture(name, recipe, [&](const std::filesystem::path& folder) {
        return run_tool(decode_command(file, folder / "decoded.f32", channels, rate, decoder));
    });
    if (!made) {
        std::cerr << made.error() << "\n";
        return {};
    }
    return read_floats(*made / "decoded.f32");
}

bool make_sine(const std::filesystem::path& file, int rate, int channels, double seconds, const std::string& extra) {
    return run_tool(sine_command(file, rate, channels, seconds, extra));
}

std::vector<std::string> sine_command(const std::filesystem::path& file, int rate, int channels, double seconds,
                                      const std::string& extra) {
    std::vector<std::string> argv{"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels)};
    // extra is passed as a single argument, so an option and its value separated by a space would
    // not be split. Standing before the file name, it applies to the output.
    if (!extra.empty()) argv.push_back(extra);
    argv.push_back(file.string());
    argv.insert(argv.end(), {"synth", std::to_string(seconds)});
    // sox takes one waveform and frequency per channel; different pitches make swapped or mixed
    // channels noticeable. Channel 0 gets 440 Hz, channel 1 gets 550 Hz.
    for (int c = 0; c < channels; ++c) {
        argv.push_back("sine");
        argv.push_back(std::to_string(440 + 110 * c));
    }
    argv.insert(argv.end(), {"vol", "0.5"});
    return argv;
}

}  // namespace larkspin::test
