/*
 * Brings chapter lists to their normal form; tidy_chapters shortens and folds a raw list first,
 * then passes it to normalise_chapters.
 */
#include "core/podcast/chapter.hpp"

#include <algorithm>

#include "core/text/markup.hpp"

namespace larkspin::podcast {

std::vector<Chapter> normalise_chapters(std::vector<Chapter> chapters) {
    std::erase_if(chapters, [](const Chapter& c) { return c.title.empty() || c.start_ms >= kChapterStartLimitMs; });
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start_ms < b.start_ms; });
    const auto same_start = [](const Chapter& a, const Chapter& b) { return a.start_ms == b.start_ms; };
    // std::unique compares neighbours only, hence the sort before it: starts 5 "A", 0 "B", 5 "C"
    // become 0 "B", 5 "A".
    chapters.erase(std::unique(chapters.begin(), chapters.end(), same_start), chapters.end());
    if (chapters.size() > kChaptersKept) chapters.resize(kChaptersKept);
    return chapters;
}

std::vector<Chapter> tidy_chapters(std::vector<Chapter> chapters) {
    if (chapters.size() > kChaptersCollected) chapters.resize(kChaptersCollected);
    // Folding comes first so that a title left empty by it is dropped below.
    for (auto& chapter : chapters) chapter.title = markup::collapse_whitespace(chapter.title, kChapterTitleChars);
    return normalise_chapters(std::move(chapters));
}

}  // namespace larkspin::podcast
