/*
 * Chooses by file type which tags are read, with which collector and in which order, and where the
 * format rating comes from. The collectors append to one shared list, and since the first pair of
 * a key wins, the order of the calls is the order of precedence between tags. The final step sorts
 * the list and drops the repeats.
 */
#include "core/scanner/extra_tags/admission.hpp"
#include "core/scanner/extra_tags/collectors.hpp"
#include "core/scanner/extra_tags/extra_tags.hpp"
#include "core/scanner/extra_tags/ratings.hpp"

namespace larkspin::scanner::extra_tags {

namespace {

using ExtraTagsCollector = void (*)(std::vector<TagPair>&, const Tag&);

void extra_tags_collect_from(const FileTags& file, TagKind kind, ExtraTagsCollector collector, std::vector<TagPair>& pairs) {
    // A tag the file does not have adds nothing.
    if (const Tag* tag = file.tag_of(kind)) collector(pairs, *tag);
}

}  // namespace

ExtraTags read_file(const FileTags& file) {
    ExtraTags out;
    switch (file.type) {
        case FileType::Aac:
        case FileType::Aiff:
            extra_tags_collect_from(file, TagKind::Id3v2, from_id3v2, out.pairs);
            out.rating = id3v2_rating(file.tag_of(TagKind::Id3v2));
            break;
        case FileType::Ape:
        // The rating is left not applicable here and for the Vorbis comment types.
        case FileType::WavPack: extra_tags_collect_from(file, TagKind::Ape, from_ape, out.pairs); break;
        case FileType::Flac:
        case FileType::Opus:
        case FileType::Vorbis:
        case FileType::Speex: extra_tags_collect_from(file, TagKind::VorbisComments, from_vorbis, out.pairs); break;
        case FileType::Mpeg:
            // ID3v2 as a whole outranks APE: even its user text frames beat a generic APE item
            // with the same key. Swapping the two calls would change which values are kept.
            extra_tags_collect_from(file, TagKind::Id3v2, from_id3v2, out.pairs);
            extra_tags_collect_from(file, TagKind::Ape, from_ape, out.pairs);
            out.rating = id3v2_rating(file.tag_of(TagKind::Id3v2));
            break;
        case FileType::Mp4:
            extra_tags_collect_from(file, TagKind::Mp4Ilst, from_mp4, out.pairs);
            out.rating = mp4_rating(file.tag_of(TagKind::Mp4Ilst));
            break;
        case FileType::Wav:
            extra_tags_collect_from(file, TagKind::Id3v2, from_id3v2, out.pairs);
            // INFO items only fill in keys that the ID3v2 tag did not supply.
            extra_tags_collect_from(file, TagKind::RiffInfo, from_riff_info, out.pairs);
            out.rating = id3v2_rating(file.tag_of(TagKind::Id3v2));
            break;
        case FileType::Musepack:
        case FileType::Custom: break;
    }
    // Needed for types with a single tag as well, since one tag can repeat a key.
    keep_first_of_each_key(out.pairs);
    return out;
}

}  // namespace larkspin::scanner::extra_tags
