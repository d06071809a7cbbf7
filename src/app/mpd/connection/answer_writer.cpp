#include "app/mpd/connection/answer_writer.hpp"

namespace larkspin::mpd::connection {

void AnswerWriter::send_full_piece() {
    if (pending_.size() < kAnswerPieceBytes || stream_ == nullptr) return;
    if (!failed_) {
        auto written = stream_->write_all(pending_);
        if (!written) failed_ = std::move(written.error());
    }
    sent_bytes_ += pending_.size();
    pending_.clear();
}

tl::expected<void, StreamError> AnswerWriter::finish() {
    if (stream_ == nullptr) return {};
    if (!failed_) {
        auto written = stream_->write_all(pending_);
        if (!written) failed_ = std::move(written.error());
    }
    sent_bytes_ += pending_.size();
    pending_.clear();
    if (!failed_) return {};
    auto error = std::move(*failed_);
    failed_.reset();
    return tl::unexpected(std::move(error));
}

}  // namespace larkspin::mpd::connection
