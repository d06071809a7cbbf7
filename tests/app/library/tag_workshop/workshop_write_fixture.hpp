#pragma once
// The tag editor's library of real files (every writable container, scanned)
// plus files whose album artist holds two values (a FLAC with two ALBUMARTIST
// comments, an MP3 whose TPE2 frame holds two texts, both written by mutagen)
// and a FLAC without a title; the tag workshop's writing commands registered, a
// task registry in the managed state, and readers of the journal and the files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/commands/edit/edit_fixture.hpp"
#include "app/commands/tag/tag_commands.hpp"
#include "app/tasks/registry.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {

inline constexpr const char* kWriteFixtureScript = R"PY(
import subprocess
import mutagen.flac, mutagen.id3
def ff(out, *args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=0.4',
                    *args, out], check=True)
ff('duo.flac', '-metadata', 'title=Duo F', '-metadata', 'artist=Ann', '-metadata', 'album=Pair')
f = mutagen.flac.FLAC('duo.flac'); f['albumartist'] = ['Ann', 'Bob']; f.save()
ff('duo.mp3', '-metadata', 'title=Duo M', '-metadata', 'artist=Ann', '-metadata', 'album=Pair', '-c:a', 'libmp3lame')
t = mutagen.id3.ID3('duo.mp3'); t.delall('TPE2'); t.add(mutagen.id3.TPE2(encoding=3, text=['Ann', 'Bob'])); t.save(v2_version=4)
ff('untitled.flac', '-metadata', 'artist=Nobody', '-metadata', 'album=Untitled')
)PY";

inline fs::path write_fixture() {
    static const auto made = cached_fixture("tag-workshop-write", kWriteFixtureScript, [](const fs::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kWriteFixtureScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

// The album-artist values mutagen reads from a FLAC or an MP3, joined with "|".
inline std::string mutagen_album_artists(const fs::path& file) {
    return run_mutagen("f=mutagen.File(sys.argv[1])\n"
                       "v=f.tags.getall('TPE2') if hasattr(f.tags,'getall') else None\n"
                       "print('|'.join(v[0].text if v else []) if v is not None else '|'.join(f.get('albumartist',[])))\n",
                       file);
}

// mutagen's first title of the file, "" when it has none.
inline std::string mutagen_title(const fs::path& file) {
    return run_mutagen("f=mutagen.File(sys.argv[1],easy=True)\nprint((f.tags or {}).get('title',[''])[0])\n", file);
}

class WorkshopWriteTest : public TagEditTest {
protected:
    void SetUp() override {
        TagEditTest::SetUp();
        commands::register_tag_workshop_write_commands(h.table);
        h.app->state->manage(TaskRegistry::create(h.app));
        for (const auto* name : {"duo.flac", "duo.mp3", "untitled.flac"})
            fs::copy_file(write_fixture() / name, music() / name);
        scan(false);
        ASSERT_EQ(count("SELECT COUNT(*) FROM track"), static_cast<std::int64_t>(kEditFormats.size() + 3));
        events();
        refreshes = 0;
    }

    // The changes as the interface sends them: one object per track.
    static std::string change(std::int64_t id, std::string_view values, std::string_view expected) {
        return R"({"track_id":)" + std::to_string(id) + R"(,"values":)" + std::string(values) + R"(,"expected":)" +
               std::string(expected) + "}";
    }
    Answer apply(const std::vector<std::string>& changes, std::string_view extra = R"("label":"batch")") {
        std::string list;
        for (const auto& c : changes) list += (list.empty() ? "" : ",") + c;
        return h.call("tag_workshop_apply", R"({"profileId":)" + std::to_string(profile_id) + R"(,"changes":[)" + list +
                                                "]," + std::string(extra) + "}");
    }
    Answer undo(std::int64_t batch_id) {
        return h.call("tag_workshop_undo",
                      R"({"profileId":)" + std::to_string(profile_id) + R"(,"batchId":)" + std::to_string(batch_id) + "}");
    }
    // The newest batch's id (0 without one).
    std::int64_t last_batch() {
        const auto id = value("SELECT ifnull(max(id), 0) FROM tag_workshop_batch");
        return id ? std::stoll(*id) : 0;
    }
    // One line per journalled file of the batch: track, status, error, then its
    // fields as field=old>new{old_values}.
    std::string journal_of(std::int64_t batch_id) {
        return value(R"SQL(SELECT group_concat(line, char(10)) FROM (SELECT
              ifnull(f.track_id, '-') || ' ' || f.status || ' ' || ifnull(f.error, '-') || ' ' ||
              ifnull((SELECT group_concat(field || '=' || ifnull(old_value, 'NULL') || '>' || new_value ||
                                          ifnull(old_values, ''), ' ')
                      FROM (SELECT * FROM tag_workshop_field WHERE file_id = f.id ORDER BY field)), '') AS line
            FROM tag_workshop_file f WHERE f.batch_id = ? ORDER BY f.id))SQL",
                     batch_id)
            .value_or("");
    }

    // Every event sent since the last call, task list changes included.
    std::vector<framework::Event> all_events() { return h.take_events(); }
};

}  // namespace larkspin::test
