#pragma once
// The "ape-decoder" worker: decodes the frames a reader sends it, one job at a
// time, and answers each with the frame's PCM or the frame decoder's error.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/audio_format/ape/channel.hpp"
#include "core/audio_format/ape/frame_decoder.hpp"
#include "core/media/error.hpp"

namespace larkspin::audio_format::ape {

// One frame to decode (reader to worker). The bytes move with the job.
struct DecodeJob {
    std::vector<std::uint8_t> bytes;  // the frame's compressed bytes; past `valid_length` they are zero
    std::uint64_t valid_length = 0;
    std::uint64_t blocks = 0;
    std::uint32_t frame_index = 0;
    std::uint32_t skip = 0;  // bytes before the frame starts, 0-3
};

// The answer to one job (worker to reader): the PCM, or the error text.
struct DecodeReply {
    std::uint32_t frame_index = 0;
    std::variant<std::vector<std::uint8_t>, std::string> result;
};

// The worker as the reader holds it: its job sender and its reply receiver.
// The thread itself is let go: dropping the handle closes both channels and
// returns at once, and the worker ends when it next waits for a job or tries to
// answer, so a seek never waits for a frame it no longer wants.
struct WorkerHandle {
    Sender<DecodeJob> jobs;
    Receiver<DecodeReply> replies;
};

// Body of the worker thread: takes jobs until the job channel closes, answers
// each until the reply channel closes. Anything thrown inside is logged and ends
// the worker, which the reader sees as closed channels.
void decode_worker(std::unique_ptr<FrameDecoder> decoder, Receiver<DecodeJob> jobs, Sender<DecodeReply> replies) noexcept;

// Starts a detached thread named "ape-decoder" running decode_worker with
// `decoder`. A thread that cannot be started is an I/O error.
media::Result<WorkerHandle> start_decode_worker(std::unique_ptr<FrameDecoder> decoder);

}  // namespace larkspin::audio_format::ape
