// Previewing and importing profile archives through the commands, on a real
// scanned and exported library: the round trip with equal row counts, artwork
// and picture; the refusals with their texts that leave no row, folder or
// scratch file; the line-ending checksum repair; and hostile archives made by
// Python's zipfile (escaping names, links, a bomb, a size liar, a planted trigger,
// and entries past their limits refused before anything is unpacked); and what
// the next start finds of an import killed after any of its steps.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/commands/browse/browse_fixture.hpp"
#include "app/commands/app/app_commands.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/profile/profile_commands.hpp"
#include "app/db/migration.hpp"
#include "app/profiles/archive/export.hpp"
#include "app/profiles/archive/import.hpp"
#include "app/state/unfinished_imports.hpp"
#include "core/db/sqlite.hpp"
#include "support/image_files.hpp"
#include "support/program.hpp"
#include "support/tool_output.hpp"
#include "support/zip_inspect.hpp"

namespace larkspin::profiles::archive {
namespace {

namespace fs = std::filesystem;

// Exercises the archive commands end to end against a library that the fixture scans and exports
// anew for every test. From that export come the archive and its database, and the tests make
// variants of them with SQL on a copy or with a Python script that writes the zip. Most tests note
// the profile rows and the next id first, run a command, then compare rows, folders, shared
// artwork or scratch files with what was noted. That order matters, because the next id names the
// folders a refused import must not leave. Two tests call the import functions directly, to stop
// an import between steps or to restore a picture alone.
std::set<std::string> files_below(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    // A folder that does not exist counts as empty, so a caller can compare it without checking
    // first; the error code keeps this test from throwing.
    if (!fs::exists(folder, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // Paths are kept relative to the folder, so trees of two profiles compare equal when they
        // hold the same files under the same names. Contents are not compared.
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).string());
    }
    return out;
}

// Looks at the top level of the temporary folder, which follows TMPDIR and so is the private one
// from SetUp. Callers compare the set from before a command with the set after it, instead of
// expecting it to be empty.
std::set<std::string> preview_scratch_files() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("larkspin-preview-")) out.insert(name);
    }
    return out;
}

// A value of another type turns into a marker text, so the comparison fails with something
// readable instead of dereferencing a null pointer.
std::string text_of(const wire::Value& v) { return v.if_string() ? *v.if_string() : std::string("<not text>"); }
// A value that is no number becomes -1, which no count, version or id in these tests equals, so an
// absent field fails its comparison.
std::int64_t int_of(const wire::Value& v) { return static_cast<std::int64_t>(v.number().value_or(-1)); }

// Two lower-case digits a byte, high half first: 0x1f gives "1f". SQLite's own hex() answers in
// upper case, so a comparison with it has to convert one side.
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Runs `body` in Python with `z` an open zipfile.ZipFile on `archive`, `db` the
// path of a database file and `manifest` a valid version 1 manifest text.
void python_zip(const fs::path& archive, const fs::path& db, const std::string& body) {
    // The body runs between opening `z` and closing it. A body that patches the finished file has
    // to close `z` itself and bind the name to another archive, because the last lines still call
    // z.close(). "made" is printed last, so a script that raised an exception earlier does not
    // produce the expected output.
    const std::string script =
        "import sys, zipfile, os\n"
        "archive, db = sys.argv[1], sys.argv[2]\n"
        "manifest = '{\"archive_version\": 1, \"app_version\": \"2.4.0\", \"profile_name\": \"Eve\", "
        "\"source_profile_id\": 7, \"exported_at\": \"2025-01-01T00:00:00+00:00\"}'\n"
        "z = zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED)\n" +
        body + "\nz.close()\nprint('made')\n";
    // The script lies beside its archive under the same name plus ".py", so archives of different
    // names never share a script.
    fs::path file = archive;
    file += ".py";
    std::ofstream(file) << script;
    // ASSERT macros return without a value and so need a void function; that is why the archive
    // path is passed in here and handed back by archive_of.
    ASSERT_EQ(test::tool_output({"python3", file.string(), archive.string(), db.string()}), "made\n") << body;
}

// Gives each test a profile named Ann with tracks, artwork, a picture and one shared artwork file,
// and an export of it all. Everything meant to be in the archive must exist before export_profile
// runs in SetUp.
class ImportTest : public test::BrowseFixture {
protected:
    void SetUp() override {
        // Preview scratch folders are counted in the temporary folder: a private
        // one keeps the previews of tests running beside this one out of the count.
        // Set before the fixture's work starts: the idle pool threads read no environment.
        fs::create_directories(tmp.path() / "system-tmp");
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        // Staying empty means TMPDIR was not set, and TearDown then removes the variable instead
        // of setting it.
        if (const char* usual = std::getenv("TMPDIR")) usual_tmpdir = usual;
        ::setenv("TMPDIR", (tmp.path() / "system-tmp").c_str(), 1);
        test::BrowseFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so without this check
        // the scan would start on a half-built fixture.
        if (HasFatalFailure()) return;
        scan_generated_library();
        // The archive and the folders are compared file by file: the thumbnails
        // the scan queued must be on disk before the export walks the folder.
        ASSERT_TRUE(thumbnails_made());
        commands::register_profile_archive_import_commands(h.table);
        commands::register_profile_import_commands(h.table);
        // The picture and the shared artwork file are drawn before the export, so the archive
        // carries both and the round trip can look for them afterwards.
        ASSERT_TRUE(test::draw_image(state->paths().profile_avatar_path(profile_id), "color=c=red:s=300x200"));
        fs::create_directories(metadata_artwork / "ab");
        ASSERT_TRUE(test::draw_image(metadata_artwork / "ab" / "shared.jpg", "color=c=blue:s=32x32"));
        archive = tmp.path() / "Ann.larkspin";
        ASSERT_TRUE(export_profile(*state, std::nullopt, archive));
        exported_db = tmp.path() / "exported.db";
        // The stream is a temporary, closed at the end of this statement, so the whole database is
        // on disk before a test copies or packs it.
        std::ofstream(exported_db, std::ios::binary) << test::zip_entry_text(archive, "data.db");
    }

    // The private folder goes with the test: a later test in this process
    // must find the temporary folder it started with.
    void TearDown() override {
        // The base class cleans up while TMPDIR still names the private folder; the earlier value
        // comes back after that.
        test::BrowseFixture::TearDown();
        if (usual_tmpdir) ::setenv("TMPDIR", usual_tmpdir->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

    fs::path app_db() const { return state->paths().app_db_path(); }
    std::string profiles_rows() const { return test::sqlite_answer(app_db(), "SELECT COUNT(*) FROM profile"); }
    // Predicts the id the next import will take: with a highest id of 1 it answers 2, and with no
    // rows 1. It must be read before the import, since a successful one moves it on. The kill test
    // confirms the prediction by finding this id in the note.
    std::int64_t next_id() const {
        return std::stoll(test::sqlite_answer(app_db(), "SELECT COALESCE(MAX(id), 0) + 1 FROM profile"));
    }

    // An archive of the manifest text and the database file at `db`.
    fs::path archive_of(const std::string& name, const std::string& manifest_python, const fs::path& db) {
        const fs::path out = tmp.path() / name;
        python_zip(out, db, "z.writestr('manifest.json', " + manifest_python + ")\nz.write(db, 'data.db')");
        return out;
    }

    // A copy of the exported database changed by `sql`.
    fs::path changed_db(const std::string& name, const std::string& sql) {
        const fs::path copy = tmp.path() / name;
        // Works on a copy, so exported_db stays as exported and several variants can be made in
        // one test.
        fs::copy_file(exported_db, copy, fs::copy_options::overwrite_existing);
        auto conn = db::SqliteConnection::open_existing(copy);
        // EXPECT and not ASSERT, because this function returns a value. Changes that did not apply
        // are still reported, with the SQL that failed.
        EXPECT_TRUE(conn && (*conn)->exec(sql)) << sql;
        return copy;
    }

    fs::path archive;
    // The data.db entry of `archive` as a file of its own. Tests read it or copy it but do not
    // write to it, since other archives of the same test are packed from it.
    fs::path exported_db;
    std::optional<std::string> usual_tmpdir;
};

// Checks the preview's figures against the live profile, then imports the same archive twice to
// see that a second copy gets its own id and name.
TEST_F(ImportTest, ExportPreviewImportKeepsEveryRowTheArtworkAndThePicture) {
    const wire::Value preview = ok("preview_profile_archive", "{\"sourcePath\":\"" + archive.string() + "\"}");
    EXPECT_EQ(text_of(preview["profileName"]), "Ann");
    EXPECT_EQ(text_of(preview["compatibility"]["kind"]), "compatible");
    // A compatible verdict carries no version field at all, not even a null one.
    EXPECT_FALSE(preview["compatibility"].contains("version"));
    EXPECT_EQ(int_of(preview["archiveVersion"]), 1);
    // The schema version is that of the last migration in the list. Both sides agree here because
    // the archive was exported by this same build.
    EXPECT_EQ(int_of(preview["schemaVersion"]), migrations::profile_migrations().back().version);
    EXPECT_EQ(int_of(preview["localSchemaVersion"]), migrations::profile_migrations().back().version);
    const fs::path live = state->paths().profile_db_path(profile_id);
    // SQLite's answer arrives as text, so the number from the preview is converted to text and not
    // the other way round.
    EXPECT_EQ(std::to_string(int_of(preview["contents"]["tracks"])), test::sqlite_answer(live, "SELECT count(*) FROM track"));
    EXPECT_EQ(std::to_string(int_of(preview["contents"]["settings"])),
              test::sqlite_answer(live, "SELECT count(*) FROM profile_setting"));
    EXPECT_EQ(int_of(preview["artworkFiles"]), static_cast<std::int64_t>(files_below(artwork).size()));
    EXPECT_EQ(int_of(preview["metadataArtworkFiles"]), static_cast<std::int64_t>(files_below(metadata_artwork).size()));
    EXPECT_EQ(int_of(preview["sizeBytes"]), static_cast<std::int64_t>(fs::file_size(archive)));

    // Taken after the preview above, so the later comparison covers the two imports.
    const auto scratch_before = preview_scratch_files();
    const wire::Value first = ok("import_profile", "{\"sourcePath\":\"" + archive.string() + "\"}");
    // A name of blanks counts as no name, and the import falls back to the one in the manifest.
    const wire::Value second = ok("import_profile", "{\"sourcePath\":\"" + archive.string() + "\",\"name\":\"  \"}");
    // "Ann" is still taken by the exported profile, so the first import becomes "Ann (2)"; with
    // that taken too, the second becomes "Ann (3)".
    EXPECT_EQ(text_of(first["name"]), "Ann (2)");
    EXPECT_EQ(text_of(second["name"]), "Ann (3)");
    EXPECT_NE(int_of(first["id"]), int_of(second["id"]));
    EXPECT_EQ(preview_scratch_files(), scratch_before);

    const std::int64_t id = int_of(first["id"]);
    const fs::path imported = state->paths().profile_db_path(id);
    EXPECT_EQ(test::sqlite_answer(imported, "PRAGMA quick_check"), "ok");
    // Row counts are compared with the live profile table by table, and the trace names the table
    // that differs.
    for (const char* table : {"track", "album", "artist", "playlist", "library_folder", "profile_setting"}) {
        const std::string count = std::string("SELECT count(*) FROM ") + table;
        EXPECT_EQ(test::sqlite_answer(imported, count), test::sqlite_answer(live, count)) << table;
    }
    EXPECT_EQ(files_below(state->paths().profile_artwork_dir(id)), files_below(artwork));
    EXPECT_TRUE(fs::is_regular_file(state->paths().profile_avatar_path(id)));
    // sqlite joins the columns with a bar, so for id 2 the expected answer is
    // "profiles/2|1|emerald", where the 1 says that a picture hash is stored.
    EXPECT_EQ(test::sqlite_answer(app_db(), "SELECT data_dir, avatar_hash IS NOT NULL, color_id FROM profile WHERE id = " +
                                                std::to_string(id)),
              "profiles/" + std::to_string(id) + "|1|emerald");
    EXPECT_EQ(test::sqlite_answer(app_db(), "SELECT length(avatar_hash) FROM profile WHERE id = " + std::to_string(id)), "64");
    // The import activates nothing.
    EXPECT_EQ(*state->active_profile_id(), profile_id);
}

// Runs each case through both commands, because they answer differently: an archive of a newer
// version is an error to the import, while the preview succeeds and reports the reason as its
// compatibility kind.
TEST_F(ImportTest, RefusedArchivesLeaveNoRowFolderOrScratchFile) {
    const fs::path not_a_db = tmp.path() / "garbage.db";
    // Several pages' worth of the letter x, so the file has a plausible size but no SQLite header.
    std::ofstream(not_a_db) << std::string(8192, 'x');
    // The added row has a version this build does not know. Its one-byte checksum plays no part,
    // since an unknown version is refused before any checksum could be compared.
    const fs::path from_newer = changed_db(
        "newer.db", "INSERT INTO _sqlx_migrations (version, description, installed_on, success, checksum, execution_time) "
                    "VALUES (99991231235959, 'future', '2099-01-01', 1, X'00', 0)");
    struct Case {
        std::string what;
        fs::path archive;
        // Compared as a prefix, because some messages end in text from a library that this test
        // does not pin down.
        std::string import_error;   // prefix
        std::string preview_error;  // prefix; empty when the preview answers
        std::string preview_kind;
    };
    // Builds a quoted Python literal without an archive_version, so each case adds its own.
    // `fields` must start with a comma, as it follows the last field: with ", \"archive_version\":
    // 0" the object ends in \"exported_at\": \"x\", \"archive_version\": 0. Giving profile_name
    // again makes the duplicate that one case needs.
    auto manifest_with = [](const std::string& fields) {
        return "'{\"app_version\": \"2.4.0\", \"profile_name\": \"Eve\", \"source_profile_id\": 7, "
               "\"exported_at\": \"x\"" + fields + "}'";
    };
    const fs::path no_manifest = tmp.path() / "no-manifest.zip";
    python_zip(no_manifest, exported_db, "z.write(db, 'data.db')");
    const fs::path text_file = tmp.path() / "plain.zip";
    std::ofstream(text_file) << "not a zip at all";
    // One of this build's own triggers with its SQL stored as a blob: read by
    // column name, the schema's rows fail instead of matching as text.
    const fs::path blob_schema = changed_db(
        "blob-schema.db", "PRAGMA writable_schema = ON;"
                          "UPDATE sqlite_master SET sql = CAST(sql AS BLOB) WHERE name = "
                          "(SELECT MIN(name) FROM sqlite_master WHERE type = 'trigger');"
                          "PRAGMA writable_schema = OFF");
    // Proves that the schema edit took effect. Had it not, the archive would hold an ordinary
    // database and the case would say nothing about mistyped rows.
    ASSERT_EQ(test::sqlite_answer(blob_schema, "SELECT COUNT(*) FROM sqlite_master WHERE typeof(sql) = 'blob'"), "1");
    const std::vector<Case> cases = {
        {"version 0", archive_of("v0.zip", manifest_with(", \"archive_version\": 0"), exported_db),
         "incompatible archive (version 0, expected 1)", "", "unsupportedArchive"},
        {"version 2", archive_of("v2.zip", manifest_with(", \"archive_version\": 2"), exported_db),
         "incompatible archive (version 2, expected 1)", "", "newerArchive"},
        {"no manifest", no_manifest, "missing manifest.json: ", "archive: unreadable: no manifest.json: ", ""},
        {"not a zip", text_file, "open archive: ", "archive: unreadable: not a zip: ", ""},
        {"no such file", tmp.path() / "absent.zip", "io error: No such file or directory (os error 2)",
         "io error: No such file or directory (os error 2)", ""},
        {"a field twice",
         archive_of("twice.zip", manifest_with(", \"archive_version\": 1, \"profile_name\": \"Bob\""), exported_db),
         "decode manifest: duplicate field `profile_name`", "archive: unreadable: decode manifest: duplicate field", ""},
        {"a newer migration", archive_of("newer.zip", "manifest", from_newer),
         "archive contains migration 99991231235959 not present in this build — export was produced by a newer "
         "Larkspin version",
         "", "newerSchema"},
        {"a data.db that is no database", archive_of("garbage.zip", "manifest", not_a_db), "database error: ",
         "archive: unreadable: ", ""},
        {"a schema row of another type", archive_of("blob-schema.zip", "manifest", blob_schema),
         "database error: error decoding column \"COALESCE(sql, '')\": mismatched types; expected TEXT, found BLOB",
         "", "compatible"},
    };
    const auto scratch_before = preview_scratch_files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for every case, so a row or folder left by one case is reported under that
        // case's trace and does not blur the next.
        const std::string rows = profiles_rows();
        const std::int64_t id = next_id();
        const std::string args = "{\"sourcePath\":\"" + c.archive.string() + "\"}";
        const auto imported = h.call("import_profile", args);
        EXPECT_FALSE(imported.ok);
        EXPECT_TRUE(text_of(test::parse_json(imported.json)).starts_with(c.import_error)) << imported.json;
        EXPECT_EQ(profiles_rows(), rows);
        EXPECT_FALSE(fs::exists(state->paths().profile_dir(id)));
        EXPECT_FALSE(fs::exists(state->paths().profile_cache_dir(id)));

        const auto preview = h.call("preview_profile_archive", args);
        // An empty preview_error means the preview must answer, and then the kind is what gets
        // compared.
        if (c.preview_error.empty()) {
            ASSERT_TRUE(preview.ok) << preview.json;
            EXPECT_EQ(text_of(test::parse_json(preview.json)["compatibility"]["kind"]), c.preview_kind);
        } else {
            EXPECT_FALSE(preview.ok);
            EXPECT_TRUE(text_of(test::parse_json(preview.json)).starts_with(c.preview_error)) << preview.json;
        }
        // Checked inside the loop after both commands, so it also covers a preview that failed
        // halfway through.
        EXPECT_EQ(preview_scratch_files(), scratch_before);
    }
}

// What a kill leaves: the import ends at the step, with nothing after it done.
struct Killed {};

// An import killed after any of its steps, then the start-up's clearing: the
// profile is there whole, its database holding every track, or not at all, with
// no folder of it and no note left. An import finished beside one killed keeps
// the other's note, which the clearing then takes with its profile.
TEST_F(ImportTest, AfterAKillAtAnyStepTheNextStartFindsTheImportWholeOrAbsent) {
    const std::string tracks = test::sqlite_answer(state->paths().profile_db_path(profile_id), "SELECT count(*) FROM track");
    // Answers 'none' when no note is stored. Otherwise the note is a list of ids in brackets, such
    // as "[2]" for one unfinished import.
    const std::string noted = "SELECT COALESCE((SELECT value FROM app_setting WHERE key = 'profiles.unfinished_imports'), 'none')";
    // Calls the start-up's clearing directly, so the test needs no second program start.
    const auto clear = [&] { state::unfinished_imports::clear_unfinished_imports(state->app_pool(), state->paths()); };
    // Absent means all three at once: no row, no profile folder and no cache folder. A folder
    // without a row would go unnoticed by a check of the table alone.
    const auto gone = [&](std::int64_t id) {
        return test::sqlite_answer(app_db(), "SELECT count(*) FROM profile WHERE id = " + std::to_string(id)) == "0" &&
               !fs::exists(state->paths().profile_dir(id)) && !fs::exists(state->paths().profile_cache_dir(id));
    };
    using enum ImportStep;
    for (const ImportStep step : {Registered, Unpacked, PictureInstalled, Checked, Finished}) {
        const std::string name = "Killed " + std::to_string(static_cast<int>(step));
        SCOPED_TRACE(name);
        const std::int64_t id = next_id();
        // The import calls this after each step, and the exception stands in for the kill. It must
        // come out of import_profile as Killed: if the import caught it and tidied up, the state
        // left behind would not be that of a killed process.
        const auto kill_at = [&](ImportStep reached) {
            if (reached == step) throw Killed{};
        };
        EXPECT_THROW((void)import_profile(*state, archive, name, kill_at), Killed);
        // The note must be there from the first step on and gone by the time Finished is reported.
        // With id 2, a kill at Registered, Unpacked, PictureInstalled or Checked leaves "[2]", and
        // one at Finished leaves "none".
        EXPECT_EQ(test::sqlite_answer(app_db(), noted), step == Finished ? "none" : "[" + std::to_string(id) + "]");
        clear();
        EXPECT_EQ(test::sqlite_answer(app_db(), noted), "none");
        // Before Finished, the clearing has to take everything away. At Finished there is no note,
        // so the same clearing must leave the profile untouched, and the checks below look for it
        // whole.
        if (step != Finished) {
            EXPECT_TRUE(gone(id));
            continue;
        }
        EXPECT_EQ(test::sqlite_answer(app_db(), "SELECT name, data_dir FROM profile WHERE id = " + std::to_string(id)),
                  name + "|profiles/" + std::to_string(id));
        EXPECT_EQ(test::sqlite_answer(state->paths().profile_db_path(id), "SELECT count(*) FROM track"), tracks);
    }

    // Leaves one import killed while its note and row are still in place, then lets another run to
    // its end.
    const std::int64_t killed = next_id();
    EXPECT_THROW((void)import_profile(*state, archive, "Left", [](ImportStep reached) {
        if (reached == Unpacked) throw Killed{};
    }), Killed);
    const auto whole = import_profile(*state, archive, "Whole");
    ASSERT_TRUE(whole) << whole.error().to_string();
    // The finished import takes just its own id out of the note. Removing the whole note would
    // leave the killed profile with nothing to tell the next start about it.
    EXPECT_EQ(test::sqlite_answer(app_db(), noted), "[" + std::to_string(killed) + "]");
    clear();
    EXPECT_TRUE(gone(killed));
    EXPECT_EQ(test::sqlite_answer(state->paths().profile_db_path(whole->id), "SELECT count(*) FROM track"), tracks);
    EXPECT_EQ(test::sqlite_answer(app_db(), noted), "none");
}

// Packs two things into one database: a first migration whose checksum is that of the same SQL
// with CRLF line endings, and triggers that would fire on the very updates the import makes.
TEST_F(ImportTest, ACrlfChecksumIsRepairedAndAPlantedTriggerNeverFires) {
    const migrations::Migration& first = migrations::profile_migrations().front();
    std::string crlf;
    // Puts a carriage return before every line feed, so "a;\nb;\n" becomes "a;\r\nb;\r\n". The
    // statements are the same but their checksum differs.
    for (const char c : first.sql) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // The UPDATE and the INSERT run before the triggers exist, so the canary table is empty when
    // packed. Both triggers wait for updates of tables the import has to change, one to repair the
    // checksum and one to clear the stored credential, so a row in the canary afterwards would
    // show that a trigger fired.
    const fs::path db = changed_db(
        "planted.db",
        "UPDATE _sqlx_migrations SET checksum = X'" + hex(migrations::sha384(crlf)) + "' WHERE version = " +
            std::to_string(first.version) +
            ";"
            "INSERT INTO network_source (uuid, kind, name, endpoint, secret, created_at) VALUES "
            "('u-1', 'smb', 'NAS', 'nas.local', 'hunter2', 1);"
            "CREATE TABLE canary (x);"
            "CREATE TRIGGER planted_1 AFTER UPDATE ON _sqlx_migrations BEGIN INSERT INTO canary VALUES (1); END;"
            "CREATE TRIGGER \"odd\"\"name\" AFTER UPDATE ON network_source BEGIN INSERT INTO canary VALUES (2); END;");
    // The underscore in LIKE matches any one character, so 'odd_name' finds the trigger whose name
    // has a double quote in that place. Such a name must be quoted properly to be dropped.
    const std::string kPlanted =
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND (name = 'planted_1' OR name LIKE 'odd_name')";
    ASSERT_EQ(test::sqlite_answer(db, kPlanted), "2");
    const fs::path planted = archive_of("planted.zip", "manifest", db);

    const wire::Value preview = ok("preview_profile_archive", "{\"sourcePath\":\"" + planted.string() + "\"}");
    EXPECT_EQ(text_of(preview["compatibility"]["kind"]), "compatible");
    const wire::Value imported = ok("import_profile", "{\"sourcePath\":\"" + planted.string() + "\"}");
    const fs::path out = state->paths().profile_db_path(int_of(imported["id"]));
    // The stored checksum must now be this build's own and not the CRLF one. hex() gives
    // upper-case digits, hence upper() on the expected side.
    EXPECT_EQ(test::sqlite_answer(out, "SELECT hex(checksum) FROM _sqlx_migrations WHERE version = " +
                                           std::to_string(first.version)),
              test::sqlite_answer(out, "SELECT upper('" + hex(first.checksum) + "')"));
    // An answer of "0" also shows that the canary table itself came through the import; a dropped
    // table would make the query fail.
    EXPECT_EQ(test::sqlite_answer(out, "SELECT COUNT(*) FROM canary"), "0");
    EXPECT_EQ(test::sqlite_answer(out, kPlanted), "0");
    EXPECT_EQ(test::sqlite_answer(out, "SELECT COALESCE(secret, 'none') FROM network_source"), "none");
    // This build's own triggers are all there.
    EXPECT_EQ(test::sqlite_answer(out, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"),
              test::sqlite_answer(state->paths().profile_db_path(profile_id),
                                  "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"));
}

TEST_F(ImportTest, HostileNamesAndLinksWriteNothingOutsideTheTargets) {
    const fs::path hostile = tmp.path() / "hostile.zip";
    // zipfile cuts a name at a NUL, so the entry is written with an X that is swapped for the NUL
    // once the file is closed. Both names are eight bytes long, so no length or offset in the
    // archive changes. The link is marked by create_system 3 (Unix) and a symlink mode in the
    // upper 16 bits of its attributes. Last, `z` is bound to the null device, so python_zip's
    // closing line does not act on the patched file.
    python_zip(hostile, exported_db,
               "z.writestr('manifest.json', manifest)\n"
               "z.write(db, 'data.db')\n"
               "z.writestr('../x.db', 'escape')\n"
               "z.writestr('artwork/../../y.db', 'escape')\n"
               "z.writestr('/abs-larkspin-test.db', 'escape')\n"
               "z.writestr('artwork/nulXname.jpg', 'nul')\n"
               "z.writestr('artwork\\\\ab\\\\cd.jpg', 'backslashes')\n"
               "link = zipfile.ZipInfo('artwork/link.jpg')\n"
               "link.create_system = 3\n"
               "link.external_attr = 0o120777 << 16\n"
               "z.writestr(link, '/etc/passwd')\n"
               "z.close()\n"
               "data = open(archive, 'rb').read().replace(b'nulXname', b'nul\\0name')\n"
               "open(archive, 'wb').write(data)\n"
               "z = zipfile.ZipFile(os.devnull, 'w')");
    // The import is expected to succeed: entries with unusable names and the link are skipped, not
    // treated as a reason to refuse the archive.
    const wire::Value imported = ok("import_profile", "{\"sourcePath\":\"" + hostile.string() + "\"}");
    const fs::path art = state->paths().profile_artwork_dir(int_of(imported["id"]));
    // The entry named with backslashes is the one that lands, its separators read as slashes, so
    // artwork\ab\cd.jpg is stored as ab/cd.jpg. The NUL name and the link leave nothing in the
    // artwork folder.
    EXPECT_EQ(files_below(art), std::set<std::string>{"ab/cd.jpg"});
    EXPECT_EQ(test::read_text(art / "ab" / "cd.jpg"), "backslashes");
    EXPECT_FALSE(fs::exists(fs::path("/abs-larkspin-test.db")));
    for (const fs::path& p : {tmp.path() / "x.db", tmp.path() / "y.db", state->paths().profile_dir(0) / "x.db"}) {
        EXPECT_FALSE(fs::exists(p)) << p;
    }
    const std::int64_t id = int_of(imported["id"]);
    // is_symlink looks at the entry itself, whereas the regular-file test in files_below follows
    // links. This walk therefore finds a link whatever it points to.
    for (const fs::path& folder : {state->paths().profile_dir(id), state->paths().profile_cache_dir(id), metadata_artwork}) {
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            EXPECT_FALSE(e.is_symlink()) << e.path();
            EXPECT_NE(e.path().filename().string(), "x.db");
            EXPECT_NE(e.path().filename().string(), "y.db");
        }
    }
}

// Needs a real small file system, so that an import which wrote too much would meet a full disk.
TEST_F(ImportTest, ABombAndASizeLiarAreRefusedWithTheDiskIntact) {
    // The shared metadata-artwork folder on a 16 MiB file system of its own.
    fs::create_directories(metadata_artwork);
    // Mounting needs privileges, so the test is skipped where they are not granted. The mount
    // hides the shared.jpg from SetUp, which is why the folder can be expected to be empty further
    // down.
    if (::mount("tmpfs", metadata_artwork.c_str(), "tmpfs", 0, "size=16m") != 0) {
        GTEST_SKIP() << "no tmpfs mount here";
    }
    // Created after the mount succeeded and destroyed on every way out of the test, a failed
    // ASSERT included, so the folder is free again before TearDown. MNT_DETACH lets the unmount go
    // through even if something still has the folder open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{metadata_artwork};

    // 64 blocks of 1 MiB of zeros make 67108864 bytes, four times what the mounted file system
    // holds, yet they compress to a small archive.
    const fs::path bomb = tmp.path() / "bomb.zip";
    python_zip(bomb, exported_db,
               "z.writestr('manifest.json', manifest)\n"
               "z.write(db, 'data.db')\n"
               "with z.open('metadata_artwork/bomb.bin', 'w', force_zip64=True) as f:\n"
               "    block = bytes(1 << 20)\n"
               "    for _ in range(64): f.write(block)");
    // The entry holds 1 MiB but states 1000 bytes. A local header is 30 bytes long with the size
    // at offset 22, a central one 46 bytes with the size at 24, and the name follows directly. The
    // first hit of the name is thus the local header's and the next the central directory's, and
    // both are patched so that they agree with each other.
    const fs::path liar = tmp.path() / "liar.zip";
    python_zip(liar, exported_db,
               "z.writestr('manifest.json', manifest)\n"
               "z.write(db, 'data.db')\n"
               "z.writestr('metadata_artwork/liar.bin', bytes(1 << 20))\n"
               "z.close()\n"
               "data = bytearray(open(archive, 'rb').read())\n"
               "import struct\n"
               "name = b'metadata_artwork/liar.bin'\n"
               "at = data.find(name)\n"
               "struct.pack_into('<I', data, at - 30 + 22, 1000)\n"
               "central = data.find(name, at + 1)\n"
               "struct.pack_into('<I', data, central - 46 + 24, 1000)\n"
               "open(archive, 'wb').write(bytes(data))\n"
               "z = zipfile.ZipFile(os.devnull, 'w')");
    for (const fs::path& hostile : {bomb, liar}) {
        SCOPED_TRACE(hostile.filename().string());
        const std::string rows = profiles_rows();
        const std::int64_t id = next_id();
        const auto answer = h.call("import_profile", "{\"sourcePath\":\"" + hostile.string() + "\"}");
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(text_of(test::parse_json(answer.json)).starts_with("archive: ") ||
                    text_of(test::parse_json(answer.json)).starts_with("zip error: "))
            << answer.json;
        EXPECT_EQ(profiles_rows(), rows);
        EXPECT_FALSE(fs::exists(state->paths().profile_dir(id)));
        // Checked after each archive, so nothing unpacked into the shared folder may remain, not
        // even part of a file.
        EXPECT_TRUE(files_below(metadata_artwork).empty());
    }
    // Pins the bomb's message: the declared total is weighed against the free space before
    // unpacking. The text stops at "but " because the free figure depends on the file system.
    EXPECT_TRUE(text_of(test::parse_json(h.call("import_profile", "{\"sourcePath\":\"" + bomb.string() + "\"}").json))
                    .starts_with("archive: entries need 67108864 bytes but "));
}

// Python that closes `z` and defines declare(name, size), which rewrites the
// uncompressed size that the entry's local header and central directory state,
// and finish(), which writes the changed archive back.
const std::string kDeclareSizes =
    "z.close()\n"
    "import struct\n"
    "data = bytearray(open(archive, 'rb').read())\n"
    "def declare(name, size):\n"
    "    name = name.encode()\n"
    "    at = data.find(name)\n"
    "    struct.pack_into('<I', data, at - 30 + 22, size)\n"
    "    central = data.find(name, at + 1)\n"
    "    struct.pack_into('<I', data, central - 46 + 24, size)\n"
    "def finish():\n"
    "    open(archive, 'wb').write(bytes(data))\n";
// Opens with a line feed so that it can follow a declare() call directly. finish() must come
// before `z` is rebound, and the new `z` gives python_zip's closing line a harmless target.
const std::string kReopenDummy = "\nfinish()\nz = zipfile.ZipFile(os.devnull, 'w')";

// Shared by the import and the preview of one case, which wrap the same text in different
// openings.
const std::string kNoZip64Record =
    "an entry marks a size or offset as kept in a ZIP64 record (0xFFFFFFFF) and has no such record";

// Unlike the test on the small file system, this one needs no mount and compares whole messages,
// so it shows which limit stopped each archive.
TEST_F(ImportTest, BombsAreRefusedAndLeaveNoFileBehind) {
    // The exported file is exactly as long as its database header says, so declaring 4096 bytes
    // more is enough to be refused.
    const auto db_size = std::to_string(fs::file_size(exported_db));
    struct Case {
        std::string what;
        std::string python;         // after the manifest is written
        std::string import_error;
        std::string preview_error;  // empty when the preview answers
    };
    // Each case aims at one limit. 0xFFFFFFF0 is 4294967280, over the 268435456 an entry may hold.
    // In the case of 257 entries each declares 256 << 20, exactly that allowance, so none is
    // refused alone, but together they declare 68987912192 bytes, more than the 68719476736 for a
    // whole archive. The manifest of just over 2 MiB passes its 1048576 limit while being
    // inflated.
    const std::vector<Case> cases = {
        {"an artwork entry of 4 GiB",
         "z.write(db, 'data.db')\nz.writestr('artwork/big.jpg', bytes(1 << 20))\n" + kDeclareSizes +
             "declare('artwork/big.jpg', 0xFFFFFFF0)" + kReopenDummy,
         "archive: entry artwork/big.jpg declares 4294967280 bytes, more than the 268435456 it may hold", ""},
        // 0xFFFFFFFF says the size is in a ZIP64 record, which the entry lacks.
        {"an entry that claims 4 GiB without its ZIP64 record",
         "z.write(db, 'data.db')\nz.writestr('artwork/big.jpg', bytes(1 << 20))\n" + kDeclareSizes +
             "declare('artwork/big.jpg', 0xFFFFFFFF)" + kReopenDummy,
         "open archive: " + kNoZip64Record, "archive: unreadable: not a zip: " + kNoZip64Record},
        {"entries that together exceed the archive's limit",
         "z.write(db, 'data.db')\n"
         "for i in range(257): z.writestr('metadata_artwork/%04d.jpg' % i, b'x')\n" +
             kDeclareSizes + "for i in range(257): declare('metadata_artwork/%04d.jpg' % i, 256 << 20)" + kReopenDummy,
         "archive: entries declare more than the 68719476736 bytes an archive may unpack to", ""},
        {"a data.db of 4 GiB that is no database",
         "z.writestr('data.db', bytes(1 << 20))\n" + kDeclareSizes + "declare('data.db', 0xFFFFFFF0)" + kReopenDummy,
         "database error: file is not a database", "archive: unreadable: data.db: file is not a database"},
        {"a data.db larger than its own header says",
         "z.write(db, 'data.db')\n" + kDeclareSizes + "declare('data.db', os.path.getsize(db) + 4096)" + kReopenDummy,
         "archive: entry data.db declares " + std::to_string(fs::file_size(exported_db) + 4096) +
             " bytes, more than the " + db_size + " its database header states",
         "archive: unreadable: data.db: declares " + std::to_string(fs::file_size(exported_db) + 4096) +
             " bytes, more than the " + db_size + " its database header states"},
        {"an entry that inflates past its size after a good shared picture",
         "z.write(db, 'data.db')\nz.writestr('metadata_artwork/good.jpg', b'good')\n"
         "z.writestr('metadata_artwork/liar.bin', bytes(1 << 20))\n" +
             kDeclareSizes + "declare('metadata_artwork/liar.bin', 1000)" + kReopenDummy,
         "archive: entry metadata_artwork/liar.bin inflates past its declared size", ""},
        {"a manifest of 2 MiB",
         "z.writestr('manifest.json', manifest + ' ' * (2 << 20), compress_type=zipfile.ZIP_DEFLATED)\n"
         "z.write(db, 'data.db')",
         "io error: inflates past 1048576 bytes", "archive: unreadable: read manifest: inflates past 1048576 bytes"},
    };
    // The shared folder already holds the file from SetUp, so it is compared with this snapshot
    // and not with an empty set. That also catches good.jpg, which precedes the lying entry in its
    // archive and must not stay behind when the import fails.
    const auto shared_before = files_below(metadata_artwork);
    const auto scratch_before = preview_scratch_files();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bomb = tmp.path() / ("bomb-" + std::to_string(n++) + ".zip");
        // A case that writes its own manifest must not get the valid one as well, or the archive
        // would hold two. This is recognised by how its Python text begins, so such a case has to
        // start with that very call.
        const bool own_manifest = c.python.starts_with("z.writestr('manifest.json'");
        python_zip(bomb, exported_db, (own_manifest ? "" : "z.writestr('manifest.json', manifest)\n") + c.python);
        const std::string rows = profiles_rows();
        const std::int64_t id = next_id();
        const std::string args = "{\"sourcePath\":\"" + bomb.string() + "\"}";

        const auto imported = h.call("import_profile", args);
        EXPECT_FALSE(imported.ok);
        EXPECT_EQ(text_of(test::parse_json(imported.json)), c.import_error);
        EXPECT_EQ(profiles_rows(), rows);
        EXPECT_FALSE(fs::exists(state->paths().profile_dir(id)));
        EXPECT_FALSE(fs::exists(state->paths().profile_cache_dir(id)));
        EXPECT_EQ(files_below(metadata_artwork), shared_before);

        const auto preview = h.call("preview_profile_archive", args);
        // The preview may answer even where the import refuses: in those cases the trouble lies in
        // the sizes of artwork entries, while the manifest and data.db can be read.
        if (c.preview_error.empty()) {
            EXPECT_TRUE(preview.ok) << preview.json;
        } else {
            EXPECT_FALSE(preview.ok);
            EXPECT_EQ(text_of(test::parse_json(preview.json)), c.preview_error);
        }
        EXPECT_EQ(preview_scratch_files(), scratch_before);
    }
}

// Calls restore_avatar without an import around it. The result has two layers: an error if the
// archive could not be handled, and otherwise a hash or nothing.
TEST_F(ImportTest, RestoreAvatarStoresAUsablePictureAndLeavesOutOneThatIsNone) {
    // Far above the ids in use, so no folder or picture of an existing profile can make the checks
    // pass.
    const std::int64_t id = next_id() + 100;
    auto restored = restore_avatar(archive, state->paths(), id);
    ASSERT_TRUE(restored) << restored.error().to_string();
    ASSERT_TRUE(*restored);
    EXPECT_EQ(restored->value().size(), 64u);
    EXPECT_TRUE(fs::is_regular_file(state->paths().profile_avatar_path(id)));

    const fs::path without = archive_of("no-picture.larkspin", "manifest", exported_db);
    const fs::path broken = tmp.path() / "not-a-picture.larkspin";
    python_zip(broken, exported_db,
               "z.writestr('manifest.json', manifest)\nz.write(db, 'data.db')\nz.writestr('avatar.png', 'not a picture')");
    // Having no picture and having an unusable one end alike, as success without a hash, so
    // neither can make an import fail.
    for (const fs::path& source : {without, broken}) {
        auto none = restore_avatar(source, state->paths(), id + 1);
        ASSERT_TRUE(none) << source << ": " << none.error().to_string();
        EXPECT_FALSE(*none) << source;
    }
    // Both archives used the same id, so this one check after the loop covers them both.
    EXPECT_FALSE(fs::exists(state->paths().profile_avatar_path(id + 1)));
}

}  // namespace
}  // namespace larkspin::profiles::archive
