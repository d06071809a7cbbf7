#include "core/audio_format/ape/decode_worker.hpp"

#include <span>
#include <system_error>
#include <thread>

#include "core/base/exception_text.hpp"
#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio_format::ape {

void decode_worker(std::unique_ptr<FrameDecoder> decoder, Receiver<DecodeJob> jobs,
                   Sender<DecodeReply> replies) noexcept {
    try {
        while (auto job = jobs.receive()) {
            DecodeReply reply;
            reply.frame_index = job->frame_index;
            auto bytes = std::span<const std::uint8_t>(job->bytes).first(
                static_cast<std::size_t>(std::min<std::uint64_t>(job->valid_length, job->bytes.size())));
            auto pcm = decoder->decode(bytes, job->skip, job->blocks);
            if (pcm) {
                reply.result = std::move(*pcm);
            } else {
                reply.result = std::move(pcm.error());
            }
            job.reset();  // the compressed bytes are not needed any more
            if (!replies.send(std::move(reply))) return;
        }
    } catch (...) {
        // Ending is the answer: the reader learns of it through the closed channels.
        log::warn("larkspin_core::audio_format::ape", "ape decode worker ended on an exception",
                  {{"err", base::exception_text(std::current_exception())}});
    }
}

media::Result<WorkerHandle> start_decode_worker(std::unique_ptr<FrameDecoder> decoder) {
    auto [job_sender, job_receiver] = make_channel<DecodeJob>();
    auto [reply_sender, reply_receiver] = make_channel<DecodeReply>();
    try {
        // Everything the thread touches is moved into it: the frame decoder and its
        // ends of the two channels, whose shared state outlives whichever side ends
        // last. That is what lets it run detached.
        std::thread([decoder = std::move(decoder), jobs = std::move(job_receiver),
                     replies = std::move(reply_sender)]() mutable {
            base::set_current_thread_name("ape-decoder");
            decode_worker(std::move(decoder), std::move(jobs), std::move(replies));
        }).detach();
    } catch (const std::system_error& e) {
        return tl::unexpected(media::Error::io(media::IoKind::Other, e.what()));
    }
    return WorkerHandle{std::move(job_sender), std::move(reply_receiver)};
}

}  // namespace larkspin::audio_format::ape
