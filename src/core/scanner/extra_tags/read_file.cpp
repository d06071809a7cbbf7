#include <algorithm>

#include "core/scanner/extra_tags/collectors.hpp"
#include "core/scanner/extra_tags/extra_tags.hpp"
#include "core/scanner/extra_tags/ratings.hpp"

namespace larkspin::scanner::extra_tags {

namespace {

using Collector = void (*)(std::vector<TagPair>&, const Tag&);

void collect_from(const FileTags& file, TagKind kind, Collector collector, std::vector<TagPair>& pairs) {
    if (const Tag* tag = file.tag_of(kind)) collector(pairs, *tag);
}

}  // namespace

ExtraTags read_file(const FileTags& file) {
    ExtraTags out;
    switch (file.type) {
        case FileType::Aac:
        case FileType::Aiff:
            collect_from(file, TagKind::Id3v2, from_id3v2, out.pairs);
            out.rating = id3v2_rating(file.tag_of(TagKind::Id3v2));
            break;
        case FileType::Ape:
        case FileType::WavPack: collect_from(file, TagKind::Ape, from_ape, out.pairs); break;
        case FileType::Flac:
        case FileType::Opus:
        case FileType::Vorbis:
        case FileType::Speex: collect_from(file, TagKind::VorbisComments, from_vorbis, out.pairs); break;
        case FileType::Mpeg:
            collect_from(file, TagKind::Id3v2, from_id3v2, out.pairs);
            collect_from(file, TagKind::Ape, from_ape, out.pairs);
            out.rating = id3v2_rating(file.tag_of(TagKind::Id3v2));
            break;
        case FileType::Mp4:
            collect_from(file, TagKind::Mp4Ilst, from_mp4, out.pairs);
            out.rating = mp4_rating(file.tag_of(TagKind::Mp4Ilst));
            break;
        case FileType::Wav:
            collect_from(file, TagKind::Id3v2, from_id3v2, out.pairs);
            collect_from(file, TagKind::RiffInfo, from_riff_info, out.pairs);
            out.rating = id3v2_rating(file.tag_of(TagKind::Id3v2));
            break;
        case FileType::Musepack:
        case FileType::Custom: break;
    }
    std::sort(out.pairs.begin(), out.pairs.end(), [](const TagPair& a, const TagPair& b) { return a.first < b.first; });
    return out;
}

}  // namespace larkspin::scanner::extra_tags
