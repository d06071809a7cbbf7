#pragma once
// Server track ids that an import is copying right now, process-wide, so two
// imports started at once never copy the same track side by side.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::remote_library::import {

// Holds one claimed id; the id leaves the set when the claim ends.
class ImportClaim {
public:
    explicit ImportClaim(std::string track_id) : track_id_(std::move(track_id)) {}
    ImportClaim(ImportClaim&& other) noexcept : track_id_(std::move(other.track_id_)), held_(other.held_) {
        other.held_ = false;
    }
    ImportClaim& operator=(ImportClaim&&) = delete;
    ImportClaim(const ImportClaim&) = delete;
    ImportClaim& operator=(const ImportClaim&) = delete;
    ~ImportClaim();

    const std::string& track_id() const { return track_id_; }

private:
    std::string track_id_;
    bool held_ = true;
};

// A claim on `track_id`, or none while another claim holds it.
std::optional<ImportClaim> claim_track(std::string_view track_id);

}  // namespace larkspin::remote_library::import
