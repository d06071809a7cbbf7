// Every way a picture from outside reaches the image library (thumbnails of a
// cached file, the playlist cover preview, the composer's files and bytes, the
// profile picture) takes PNG, JPEG, GIF, WebP and (but for profile pictures) BMP
// by their content and nothing else: no other loader of the library runs, so a document, a renamed file or
// another picture format is refused, and no helper writes temporary files of its
// own (checked in a private TMPDIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/artwork/avatar.hpp"
#include "core/artwork/cover_composer.hpp"
#include "core/artwork/cover_preview.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "support/byte_files.hpp"
#include "support/image_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHash = "feedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedface";

// Points TMPDIR at a folder of the test's own for as long as it lives.
class PrivateTmpdir {
public:
    explicit PrivateTmpdir(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    ~PrivateTmpdir() {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    PrivateTmpdir(const PrivateTmpdir&) = delete;
    PrivateTmpdir& operator=(const PrivateTmpdir&) = delete;
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    std::optional<std::string> old_;
};

struct Sample {
    std::string name;  // the file name, which never decides
    bool picture;      // one of the formats taken
    bool avatar;       // taken for a profile picture too
};

class PictureLoad : public ::testing::Test {
protected:
    // A file made by ffmpeg in the format its extension names, or text.
    fs::path make(const Sample& s) {
        const fs::path file = dir_.path() / "in" / s.name;
        fs::create_directories(file.parent_path());
        if (s.name.ends_with(".xml.jpg")) {
            std::ofstream(file) << "<?xml version=\"1.0\"?><cover><title>not a picture</title></cover>\n";
        } else if (s.name.ends_with(".svg")) {
            std::ofstream(file) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                   "<rect width=\"8\" height=\"8\" fill=\"red\"/></svg>\n";
        } else if (s.name == "folder.png") {
            fs::create_directory(file);
        } else {
            EXPECT_TRUE(test::draw_image(file, "color=c=red:s=16x12")) << s.name;
        }
        return file;
    }

    test::TempDir dir_;
    PrivateTmpdir tmpdir_{dir_.path() / "tmp"};
};

TEST_F(PictureLoad, OnlyThePictureFormatsTakenAreDecodedByAnyPath) {
    const std::vector<Sample> samples = {
        {"a.png", true, true},   {"a.jpg", true, true},  {"a.gif", true, true},
        {"a.webp", true, true},  {"a.bmp", true, false}, {"a.tif", false, false},
        {"a.ppm", false, false}, {"a.svg", false, false}, {"cover.xml.jpg", false, false},
        {"folder.png", false, false},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.name);
        const fs::path file = make(s);
        const fs::path out = dir_.path() / ("out-" + s.name);
        fs::create_directories(out);
        const auto thumbs = thumbnails::generate_thumbnails(file, out, kHash);
        EXPECT_EQ(static_cast<bool>(thumbs), s.picture) << (thumbs ? "" : thumbs.error());
        EXPECT_EQ(fs::exists(out / (std::string(kHash) + "_1x.jpg")), s.picture);
        EXPECT_EQ(static_cast<bool>(cover::decode_input(file)), s.picture);
        if (fs::is_directory(file)) continue;
        const auto bytes = test::read_file(file);
        EXPECT_EQ(static_cast<bool>(cover::decode_bytes(bytes)), s.picture);
        EXPECT_EQ(static_cast<bool>(artwork::square_jpeg_preview(bytes, 32, 80)), s.picture);
        const auto avatar = artwork::avatar_from_image_bytes(bytes);
        EXPECT_EQ(static_cast<bool>(avatar), s.avatar);
        if (!s.avatar) {
            EXPECT_EQ(avatar.error(), artwork::AvatarError::Unsupported);
        }
    }
    EXPECT_EQ(test::entry_names(tmpdir_.folder()), std::vector<std::string>{}) << "nothing left in TMPDIR";
}

TEST_F(PictureLoad, ARefusalNamesTheFileAndWhy) {
    const fs::path xml = make({"cover.xml.jpg", false});
    const auto thumbs = thumbnails::generate_thumbnails(xml, dir_.path(), kHash);
    ASSERT_FALSE(thumbs);
    EXPECT_EQ(thumbs.error(), xml.string() + ": not a PNG, JPEG, GIF, WebP or BMP picture");
    const fs::path folder = make({"folder.png", false});
    EXPECT_EQ(cover::decode_input(folder).error(), folder.string() + ": Is a directory");
}

}  // namespace
}  // namespace larkspin
