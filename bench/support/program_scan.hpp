#pragma once
// A folder scan as a user runs it: the program started afresh (a new profile,
// through RunningProgram), a library made and the folder added to it by the
// program's own commands, then `larkspin call scan_folder` timed from launch to
// exit. The program's CPU seconds and peak resident size are read from /proc
// around the call; the writer's share from the "scan complete" line it logged.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/wire/value.hpp"
#include "support/beside_mpd.hpp"
#include "support/child_process.hpp"
#include "support/process_cpu.hpp"
#include "support/process_memory.hpp"
#include "support/running_program.hpp"
#include "support/scan_log.hpp"

namespace larkspin::bench {

class ProgramScan {
public:
    ProgramScan(const std::string& program, const std::filesystem::path& music)
        : program_path_(program), program_(std::make_unique<RunningProgram>(program)) {
        const std::string library = id_of(call("create_library", R"({"input":{"name":"Music"}})"));
        folder_id_ = id_of(call("add_folder_to_library", R"({"libraryId":)" + library + R"(,"path":)" +
                                                              json_text(music.string()) + "}"));
    }

    // One timed `larkspin call scan_folder`, failing unless it added `added`
    // files (0: any number).
    TimedRun timed_scan(long added) const {
        const auto output = program_->dir() / "scan_folder.out";
        const auto argv = program_->with_env(
            {program_path_, "call", "scan_folder", R"({"folderId":)" + folder_id_ + R"(,"deep":false})"});
        std::ofstream(std::filesystem::path("/proc") / std::to_string(program_->pid()) / "clear_refs") << "5";
        const double cpu_before = process_cpu_seconds_of(program_->pid());
        const auto began = std::chrono::steady_clock::now();
        const int status = run_program(argv, output);
        TimedRun out{seconds_since(began), process_cpu_seconds_of(program_->pid()) - cpu_before, {}};
        out.peak_rss_mib = status_mib(std::to_string(program_->pid()), "VmHWM:");
        out.rss_after_mib = status_mib(std::to_string(program_->pid()), "VmRSS:");
        out.writer_share = writer_share_of(last_complete_line());
        const std::string answer = read_text(output);
        if (status != 0) out.fault = "scan_folder failed: " + answer;
        else if (added > 0 && count_of(answer, "added") != added)
            out.fault = "scan_folder answered " + answer + ", not " + std::to_string(added) + " added";
        return out;
    }

private:
    std::string call(const std::string& command, const std::string& args) const {
        auto answer = program_->call(command, args);
        if (!answer) throw std::runtime_error(command + " failed");
        return *answer;
    }

    // The id a command answered: the answer itself, or its "id" field.
    static std::string id_of(const std::string& answer) {
        const auto value = wire::Value::parse(answer);
        const std::int64_t* id = value ? value->if_int() : nullptr;
        if (id == nullptr && value) id = (*value)["id"].if_int();
        if (id == nullptr) throw std::runtime_error("no id in " + answer);
        return std::to_string(*id);
    }

    static long count_of(const std::string& answer, const std::string& key) {
        const auto value = wire::Value::parse(answer);
        const std::int64_t* n = value ? (*value)[key].if_int() : nullptr;
        return n == nullptr ? -1 : static_cast<long>(*n);
    }

    static std::string json_text(const std::string& text) {
        if (text.find_first_of("\"\\") != std::string::npos) throw std::runtime_error("path unfit for JSON: " + text);
        return "\"" + text + "\"";
    }

    static std::string read_text(const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string last_complete_line() const {
        std::ifstream in(program_->output());
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.find("scan complete ") != std::string::npos) last = line;
        return last;
    }

    std::string program_path_;
    std::unique_ptr<RunningProgram> program_;
    std::string folder_id_;
};

}  // namespace larkspin::bench
