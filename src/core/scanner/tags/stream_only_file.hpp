#pragma once
// A TagLib file that only lends its stream to the ID3v2 tag reader, so the
// parser can read (and render) a tag that our own code found: in a raw AAC
// stream, in a DSF file's block held in memory. TagLib-facing: included only by
// the scanner's sources.
#include <taglib/tbytevectorstream.h>
#include <taglib/tfile.h>

namespace larkspin::scanner::tags {

class StreamOnlyFile final : public TagLib::File {
public:
    explicit StreamOnlyFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

}  // namespace larkspin::scanner::tags
