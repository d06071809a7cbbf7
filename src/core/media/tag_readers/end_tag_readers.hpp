#pragma once
// The framework's readers for the tags that usually end a stream (ID3v1, APE).
// The probe meets them at a stream's start only in odd files; they read what
// they can and leave the source after the tag.
#include "core/media/probe.hpp"

namespace larkspin::media::tag_readers {

class Id3v1Reader final : public MetadataReader {
public:
    Result<MetadataRevision> read_all(MediaSource& source) override;
};

class ApeTagReader final : public MetadataReader {
public:
    Result<MetadataRevision> read_all(MediaSource& source) override;
};

}  // namespace larkspin::media::tag_readers
