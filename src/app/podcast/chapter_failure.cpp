#include "app/podcast/chapter_failure.hpp"

namespace larkspin::podcast {

namespace {

// Failures that may pass on their own: the server or the way to it, not the request.
bool may_pass(const FetchFailure& f) {
    using K = FetchFailure::Kind;
    if (f.kind == K::Unreached) return true;
    if (f.kind != K::Http) return false;
    return f.status == 408 || f.status == 425 || f.status == 429 || f.status >= 500;
}

}  // namespace

ChapterLookup ChapterLookup::failed(const FetchError& error) {
    if (std::holds_alternative<FetchOffline>(error)) return ChapterLookup{std::nullopt, "offline", false};
    const auto& failure = std::get<FetchFailure>(error);
    return ChapterLookup{std::nullopt, failure.code(), !may_pass(failure)};
}

}  // namespace larkspin::podcast
