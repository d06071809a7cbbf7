/*
 * Builds, through cached_fixture, the folder of ffmpeg output that the HLS tests read, including
 * the elementary streams ffmpeg copies out of the AAC and MP2 playlists for comparison.
 */
#pragma once
// HLS streams made by ffmpeg once per build: AAC and MP2 audio in MPEG-TS
// segments, and a multivariant playlist over two AAC renditions.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture_cache.hpp"

namespace larkspin::test {

inline std::filesystem::path hls_fixtures() {
    // 14 s cut every 6 s gives three segments of about 6, 6 and 2 s.
    const std::string tone = "-f lavfi -i sine=frequency=440:duration=14 -ac 2";
    // The commands are joined with &&, so the first failure stops the recipe. The reference files
    // come last because they are read from the finished playlists.
    const std::string recipe =
        "ffmpeg -hide_banner -loglevel error " + tone +
        " -c:a aac -b:a 96k -f hls -hls_time 6 -hls_list_size 0 -hls_segment_filename aac_%d.ts aac.m3u8 && "
        "ffmpeg -hide_banner -loglevel error " + tone +
        " -c:a mp2 -b:a 128k -f hls -hls_time 6 -hls_list_size 0 -hls_segment_filename mp2_%d.ts mp2.m3u8 && "
        "ffmpeg -hide_banner -loglevel error " + tone +
        " -map 0:a -map 0:a -c:a aac -b:a:0 64k -b:a:1 128k -f hls -hls_time 6 -hls_list_size 0"
        " -var_stream_map 'a:0 a:1' -master_pl_name master.m3u8 -hls_segment_filename 'v%v_%d.ts' 'v%v.m3u8' && "
        "ffmpeg -hide_banner -loglevel error -i aac.m3u8 -c copy -f adts aac_reference.aac && "
        "ffmpeg -hide_banner -loglevel error -i mp2.m3u8 -c copy -f mp2 mp2_reference.mp2";
    auto folder = cached_fixture("hls-streams", recipe, [&](const std::filesystem::path& dir) {
        return run_shell_in(dir, recipe);
    });
    // ADD_FAILURE does not return, so after a failed build the caller goes on with an empty path.
    if (!folder) ADD_FAILURE() << folder.error();
    return folder.value_or(std::filesystem::path());
}

}  // namespace larkspin::test
