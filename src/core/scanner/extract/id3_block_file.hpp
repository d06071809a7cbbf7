#pragma once
// A TagLib file over bytes in memory, so the ID3v2 parser can read (and render)
// a block that our own reader found, such as a DSF file's tag. TagLib-facing:
// included only by the scanner's sources.
#include <taglib/tbytevectorstream.h>
#include <taglib/tfile.h>

namespace larkspin::scanner::extract {

class Id3BlockFile final : public TagLib::File {
public:
    explicit Id3BlockFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

}  // namespace larkspin::scanner::extract
