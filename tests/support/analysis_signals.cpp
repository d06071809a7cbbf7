/*
 * Builds the command lines for a set of synthetic audio files, has them run once into a cached
 * folder, and offers the files as decoded samples, as a loudness figure or reduced to mono. The
 * other functions reach the files through analysis_signals, so the first call to any of them may
 * have to generate the whole set. The text of all commands is the cache's recipe, which ties the
 * stored files to the way they were made.
 */
#include "support/analysis_signals.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {
namespace {

using Command = std::vector<std::string>;

// The extra arguments go between the input and the output name because ffmpeg applies options to
// the file that follows them; "-ac 2" thus sets the output's channels. The file name is relative,
// so the command has to run inside the set's folder.
Command lavfi(const std::string& source, const std::string& file, const std::vector<std::string>& extra = {}) {
    Command c = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source};
    c.insert(c.end(), extra.begin(), extra.end());
    c.insert(c.end(), {"-c:a", "pcm_f32le", file});
    return c;
}

// At 120 bpm the period is 60 / 120 = 0.5 s. Each period opens with a 0.02 s burst that has
// decayed to exp(-4), about 2 %, when it is cut to zero, so the cut adds hardly any click of its
// own.
std::string click_source(int bpm) {
    const std::string period = std::to_string(60.0 / bpm);
    return "aevalsrc=exprs='if(lt(mod(t," + period + "),0.02),0.8*sin(2*PI*1500*t)*exp(-200*mod(t," + period +
           ")),0)':s=44100:d=30";
}

// One chain per file, made side by side; the filtered noise in the chain of
// the noise it is made from.
std::vector<ToolChain> signal_chains() {
    // The noise sources carry fixed seeds, so running the recipe again gives the same noise.
    // Chains may run at the same time, so a command that reads another's output belongs after it
    // in the same chain.
    std::vector<ToolChain> chains = {
        {lavfi("aevalsrc=exprs='sin(2*PI*1000*t)|0':c=stereo:s=48000:d=10", "sine1k_left.wav")},
        {lavfi("aevalsrc=exprs='0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t)|0.3*sin(2*PI*660*t)|0.95*sin(2*PI*50*t)|"
              "0.2*sin(2*PI*770*t)|0.2*sin(2*PI*880*t)':c=5.1:s=48000:d=10",
              "surround_lfe.wav")},
        {lavfi("anullsrc=r=44100:cl=stereo:d=30", "silence.wav")},
        {lavfi("aevalsrc=exprs='0.2*sin(2*PI*261.626*t)+0.2*sin(2*PI*329.628*t)+0.2*sin(2*PI*391.995*t)':s=44100:d=20",
               "chord_c.wav")},
        {lavfi("aevalsrc=exprs='0.2*sin(2*PI*220*t)+0.2*sin(2*PI*261.626*t)+0.2*sin(2*PI*329.628*t)':s=44100:d=20",
               "chord_am.wav")},
        {lavfi("anoisesrc=color=white:sample_rate=44100:amplitude=0.5:duration=10:seed=3", "noise.wav", {"-ac", "2"}),
         {"sox", "noise.wav", "noise_16k.wav", "sinc", "-16k"}},
    };
    for (int rate : {22050, 44100, 48000, 96000}) {
        const std::string r = std::to_string(rate);
        chains.push_back({lavfi("aevalsrc=exprs='0.5*sin(2*PI*997*t)':c=stereo:s=" + r + ":d=10", "tone_" + r + ".wav")});
        chains.push_back({lavfi("anoisesrc=color=pink:sample_rate=" + r + ":amplitude=0.4:duration=10:seed=11",
                                "pink_" + r + ".wav", {"-ac", "2"})});
    }
    for (int bpm : {90, 120, 140}) chains.push_back({lavfi(click_source(bpm), "clicks_" + std::to_string(bpm) + ".wav")});
    return chains;
}

// Every command in chain order, the set's recipe.
std::vector<Command> flattened(const std::vector<ToolChain>& chains) {
    std::vector<Command> commands;
    for (const auto& chain : chains) commands.insert(commands.end(), chain.begin(), chain.end());
    return commands;
}

}  // namespace

std::filesystem::path analysis_signals() {
    static const std::vector<ToolChain> chains = signal_chains();
    auto folder = cached_fixture("analysis-signals", recipe_text(flattened(chains)),
                                 [](const std::filesystem::path& dir) { return run_tool_chains_in(dir, chains); });
    // ADD_FAILURE does not stop the test, so callers carry on with an empty path and their own
    // reads then fail as well.
    if (!folder) ADD_FAILURE() << folder.error();
    return folder ? *folder : std::filesystem::path{};
}

std::vector<float> signal_samples(const std::string& name, int channels) {
    return cached_ffmpeg_decode(analysis_signals() / name, channels);
}

std::optional<double> ffmpeg_integrated_loudness(const std::string& name) {
    const std::string out = tool_output({"ffmpeg", "-hide_banner", "-nostats", "-i", (analysis_signals() / name).string(),
                                         "-af", "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=-", "-f",
                                         "null", "-"});
    const std::string key = "lavfi.r128.I=";
    // The filter prints a running value as it goes through the file; only the last one covers the
    // whole file, hence the search from the end.
    const auto at = out.rfind(key);
    if (at == std::string::npos) return std::nullopt;
    // strtod stops at the first character that cannot belong to the number, so the output after it
    // does no harm.
    return std::strtod(out.c_str() + at + key.size(), nullptr);
}

std::vector<float> boxcar_mono(std::span<const float> interleaved, std::size_t channels, std::size_t factor) {
    std::vector<float> out;
    float sum = 0.0f;
    std::size_t count = 0;
    // The condition leaves out an incomplete last frame. channels has to be above zero, since it
    // is also the step of the loop.
    for (std::size_t at = 0; at + channels <= interleaved.size(); at += channels) {
        float frame = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) frame += interleaved[at + c];
        sum += frame / static_cast<float>(channels);
        // Only full groups are written; leftover frames at the end are dropped. For stereo 1, 3,
        // 5, 7 and factor 2 the frames average 2 and 6, giving the single value 4.
        if (++count == factor) {
            out.push_back(sum / static_cast<float>(count));
            sum = 0.0f;
            count = 0;
        }
    }
    return out;
}

std::vector<float> decimated_signal(const std::string& name, int channels) {
    // The factor is fixed, so the resulting rate follows the file: 44100 / 4 = 11025, but a 48000
    // Hz file would come out at 12000.
    return boxcar_mono(signal_samples(name, channels), static_cast<std::size_t>(channels), 4);
}

}  // namespace larkspin::test
