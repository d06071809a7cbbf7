#pragma once
// Finding an artwork file on disk by its hash: the path text of a picture that is
// there, or none.
#include <filesystem>
#include <optional>
#include <string>

namespace larkspin::artwork {

// folder/<hash>.jpg; existence not tested.
std::filesystem::path jpg_path(const std::filesystem::path& folder, const std::string& hash);

// folder/<hash>.jpg as text when its metadata can be read (the error is dropped);
// text that is not valid UTF-8 is replaced with U+FFFD.
std::optional<std::string> existing_jpg_path(const std::filesystem::path& folder, const std::string& hash);

// folder/<hash>.<format> as text when both are given and the file is there (any
// kind of entry); none without touching the disk when either is missing.
std::optional<std::string> existing_path_with_format(const std::filesystem::path& folder,
                                                     const std::optional<std::string>& hash,
                                                     const std::optional<std::string>& format);

// folder/<hash>.<format> when hash and format are both given and the file is
// there; otherwise existing_jpg_path(second_folder, *second_hash) when a second
// hash is given; otherwise none.
std::optional<std::string> existing_path_or_jpg(const std::filesystem::path& folder,
                                                const std::optional<std::string>& hash,
                                                const std::optional<std::string>& format,
                                                const std::filesystem::path& second_folder,
                                                const std::optional<std::string>& second_hash);

}  // namespace larkspin::artwork
