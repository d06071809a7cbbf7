/*
 * Hands answer text to the stream in pieces while it grows, and flushes the rest in finish. Both
 * methods share the pending text and the first write failure: once that is set, the stream is not
 * called again and text is only counted and dropped, until finish returns the failure and clears
 * it for the next answer.
 */
#include "app/mpd/connection/answer_writer.hpp"

namespace larkspin::mpd::connection {

void AnswerWriter::send_full_piece(std::optional<std::size_t> max_pending) {
    if (pending_.size() < next_attempt_at_ || stream_ == nullptr) return;
    std::size_t taken = pending_.size();
    if (!failed_) {
        auto written = stream_->write_without_waiting(pending_);
        if (written) {
            taken = *written;
        } else {
            failed_ = std::move(written.error());
        }
    }
    sent_bytes_ += taken;
    pending_.erase(0, taken);
    if (!failed_ && max_pending && pending_.size() > *max_pending) {
        if (auto written = stream_->write_all(pending_); !written) failed_ = std::move(written.error());
        sent_bytes_ += pending_.size();
        pending_.clear();
    }
    // If the client takes 10 KiB of a 64 KiB piece, 54 KiB stay and the next attempt waits for 118
    // KiB, so a slow client does not cost a write on each call.
    next_attempt_at_ = pending_.size() + kAnswerPieceBytes;
}

tl::expected<void, StreamError> AnswerWriter::finish(NextWrite next) {
    if (stream_ == nullptr) return {};
    if (!failed_) {
        auto written = next == NextWrite::Follows ? stream_->write_all_before_more(pending_) : stream_->write_all(pending_);
        if (!written) failed_ = std::move(written.error());
    }
    sent_bytes_ += pending_.size();
    pending_.clear();
    next_attempt_at_ = kAnswerPieceBytes;
    if (!failed_) return {};
    auto error = std::move(*failed_);
    failed_.reset();
    return tl::unexpected(std::move(error));
}

}  // namespace larkspin::mpd::connection
