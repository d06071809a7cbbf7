#pragma once
// The Browse answers lately given, kept while the library's database sees no
// commit: a renderer that walks a folder or an album again, or asks for the same
// page from two of its screens, gets the answer without its statements run
// again. Any commit to the file, by any connection (a scan, an edit), drops
// every kept answer. Only the pages of children below the root are kept: the
// root's entries carry the container labels, which change without a commit.
//
// A renderer walks a large container page after page, each request sent once
// the last answer is in. So when a page is asked for and more children follow
// it, the next page of the same size is read alongside on another blocking
// thread and kept, ready when its request comes; a request for a page being
// read waits for that read rather than running it a second time.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

class BrowseAnswers : public std::enable_shared_from_this<BrowseAnswers> {
public:
    // Runs a job later on one of the server's blocking threads; the job owns
    // what it needs.
    using Post = std::function<void(std::function<void()>)>;

    // Answers read from the database file at `database`; the file is watched
    // from the first request on. Without `post`, or when not owned by a
    // shared_ptr, no page is read ahead.
    explicit BrowseAnswers(std::filesystem::path database, Post post = {});
    ~BrowseAnswers();
    BrowseAnswers(const BrowseAnswers&) = delete;
    BrowseAnswers& operator=(const BrowseAnswers&) = delete;

    // The body of the control answer to `request` (browse_body() of browse()'s
    // escaped result), kept or read afresh. Blocking; safe from any thread.
    tl::expected<std::shared_ptr<const std::string>, DatabaseError> answer(const DlnaState& state,
                                                                         const BrowseRequest& request,
                                                                         std::string_view base_url);

    // The kept answer of `request`, or none; never blocks on another request
    // (none while one holds the answers, or while the page is being read).
    std::shared_ptr<const std::string> kept(const DlnaState& state, const BrowseRequest& request,
                                            std::string_view base_url);

    // How much is kept at most: the answers of a few renderers walking a few
    // large containers each, their pages of 500 entries about half a megabyte.
    static constexpr std::size_t kMaxAnswers = 64;
    static constexpr std::size_t kMaxBytes = 16u << 20;

private:
    struct Kept;
    struct KeptAnswer;
    enum class Reader : std::uint8_t { Asked, Ahead };

    // The answer of a keepable request. Asked: waits for a read of the same
    // page already running, and starts the next page's read. Ahead: gives none
    // when the page is kept or being read.
    tl::expected<std::shared_ptr<const std::string>, DatabaseError> fetch(const DlnaState& state,
                                                                        const BrowseRequest& request,
                                                                        std::string_view base_url, Reader reader);
    // The page after `request`, when its `total` children leave one and that
    // page is neither kept nor being read. Under mutex_.
    std::optional<BrowseRequest> next_to_read(const BrowseRequest& request, std::string_view base_url,
                                              std::int64_t total) const;
    // Posts the read of `next` at Reader::Ahead.
    void read_ahead(const DlnaState& state, BrowseRequest next, std::string_view base_url);

    std::filesystem::path database_;
    Post post_;
    std::mutex mutex_;
    std::condition_variable page_read_;  // a page's read ended (under mutex_)
    std::unique_ptr<Kept> kept_;         // under mutex_
    // The listings of folders being walked, shared by the pages read afresh.
    FolderListings listings_;
};

// Whether an answer of `request` may be kept between commits.
bool keepable(const BrowseRequest& request);

}  // namespace larkspin::dlna::cds
