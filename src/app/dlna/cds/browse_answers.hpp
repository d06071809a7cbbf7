#pragma once
// The Browse answers lately given, kept while the library's database sees no
// commit: a renderer that walks a folder or an album again, or asks for the same
// page from two of its screens, gets the answer without its statements run
// again. Any commit to the file, by any connection (a scan, an edit), drops
// every kept answer. Only the pages of children below the root are kept: the
// root's entries carry the container labels, which change without a commit.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/dlna/cds/folder_listings.hpp"
#include "app/dlna/cds/soap_request.hpp"
#include "core/base/error.hpp"

namespace larkspin::dlna {
struct DlnaState;
}

namespace larkspin::dlna::cds {

class BrowseAnswers {
public:
    // Answers read from the database file at `database`; the file is watched
    // from the first request on.
    explicit BrowseAnswers(std::filesystem::path database);
    ~BrowseAnswers();
    BrowseAnswers(const BrowseAnswers&) = delete;
    BrowseAnswers& operator=(const BrowseAnswers&) = delete;

    // The body of the control answer to `request` (browse_body() of browse()'s
    // escaped result), kept or read afresh. Blocking; safe from any thread.
    tl::expected<std::shared_ptr<const std::string>, DatabaseError> answer(const DlnaState& state,
                                                                         const BrowseRequest& request,
                                                                         std::string_view base_url);

    // The kept answer of `request`, or none; never blocks on another request
    // (none while one holds the answers).
    std::shared_ptr<const std::string> kept(const BrowseRequest& request, std::string_view base_url);

    // How much is kept at most: the answers of a few renderers walking a few
    // large containers each, their pages of 500 entries about half a megabyte.
    static constexpr std::size_t kMaxAnswers = 64;
    static constexpr std::size_t kMaxBytes = 16u << 20;

private:
    struct Kept;
    std::filesystem::path database_;
    std::mutex mutex_;
    std::unique_ptr<Kept> kept_;  // under mutex_
    // The listings of folders being walked, shared by the pages read afresh.
    FolderListings listings_;
};

// Whether an answer of `request` may be kept between commits.
bool keepable(const BrowseRequest& request);

}  // namespace larkspin::dlna::cds
