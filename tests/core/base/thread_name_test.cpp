#include "core/base/thread_name.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace larkspin::base {
namespace {

TEST(KernelThreadName, FitsInFifteenBytesAndKeepsNamesApart) {
    struct Case {
        const char* full;
        const char* kernel;
    };
    const Case cases[] = {
        {"", ""},
        {"larkspin-rt", "larkspin-rt"},
        {"larkspin-decode", "larkspin-decode"},  // exactly 15
        {"larkspin-signals", "signals"},         // 16: one word goes
        {"larkspin-audio-output", "audio-output"},
        {"larkspin-audio-decoder", "audio-decoder"},  // the two audio threads stay apart
        {"ls-default-device", "default-device"},
        {"larkspin-wasapi-exclusive", "exclusive"},  // 16 after one word: a second goes
        {"dlna_worker.pool thread", "pool thread"},
        // No word to drop, or none that leaves anything: cut at 15 bytes.
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmno"},
        {"larkspin-abcdefghijklmnopq", "abcdefghijklmno"},
        {"abcdefghijklmnop-", "abcdefghijklmno"},
        // A cut inside a character keeps only the whole characters before it.
        {"abcdefghijklmn\xc3\xb6", "abcdefghijklmn"},                  // ö: bytes 15 and 16
        {"abcdefghijklm\xe2\x82\xacx", "abcdefghijklm"},               // €: bytes 14 to 16
        {"abcdefghijkl\xf0\x9f\x8e\xb5x", "abcdefghijkl"},             // 🎵: bytes 13 to 16
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4",  // eight ä, 16 bytes
         "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"},
        {"abcdefghijklm\xc3\xb6", "abcdefghijklm\xc3\xb6"},  // 15 bytes ending in a whole ö
    };
    for (const auto& c : cases) {
        const std::string got = kernel_thread_name(c.full);
        EXPECT_EQ(got, c.kernel) << c.full;
        EXPECT_LE(got.size(), kKernelThreadNameMax) << c.full;
    }
}

// The name the kernel reports for the calling thread.
std::string own_kernel_name() {
    std::ifstream comm("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(SetCurrentThreadName, TheKernelTakesNamesOfAnyLength) {
    for (const char* full : {"larkspin-rt", "larkspin-audio-output", "abcdefghijklm\xe2\x82\xacx"}) {
        bool accepted = false;
        std::string seen;
        std::thread([&] {
            accepted = set_current_thread_name(full);
            seen = own_kernel_name();
        }).join();
        EXPECT_TRUE(accepted) << full;
        EXPECT_EQ(seen, kernel_thread_name(full)) << full;
    }
}

}  // namespace
}  // namespace larkspin::base
