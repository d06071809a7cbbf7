#include "app/dlna/cds/browse_answers.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

#include "app/dlna/cds/browse.hpp"
#include "app/dlna/cds/control.hpp"
#include "app/dlna/cds/object_id.hpp"
#include "core/db/data_version.hpp"
#include "core/logging/log.hpp"

namespace larkspin::dlna::cds {

// An answer and the TotalMatches it gave.
struct BrowseAnswers::KeptAnswer {
    std::shared_ptr<const std::string> body;
    std::int64_t total = 0;
};

// The answers of one data version of the file, the oldest first in `order`.
// Every drop starts a new epoch: an answer read before it is not kept after it,
// even when a watch opened again counts its versions from the same number.
struct BrowseAnswers::Kept {
    std::unique_ptr<db::CommitWatch> watch;
    std::int64_t version = 0;
    std::uint64_t epoch = 0;
    std::unordered_map<std::string, KeptAnswer> answers;
    std::deque<std::string> order;
    std::size_t bytes = 0;
    // The pages being read now, by key, with how many read each.
    std::unordered_map<std::string, int> reading;

    void drop_all() {
        ++epoch;
        answers.clear();
        order.clear();
        bytes = 0;
    }
    void drop_oldest() {
        const auto it = answers.find(order.front());
        bytes -= it->first.size() + it->second.body->size();
        answers.erase(it);
        order.pop_front();
    }
    // The file's data version now, the kept answers dropped when they are of
    // another; none when the watch cannot tell, and then nothing is kept.
    std::optional<std::int64_t> current_version(const std::filesystem::path& database) {
        if (!watch) {
            if (auto opened = db::CommitWatch::open(database)) watch = std::move(*opened);
        }
        std::optional<std::int64_t> now;
        if (watch) {
            if (auto seen = watch->version()) now = *seen;
        }
        if (!now) {
            drop_all();
            watch.reset();
        } else if (*now != version) {
            drop_all();
            version = *now;
        }
        return now;
    }
    bool kept_or_reading(const std::string& key) const { return answers.contains(key) || reading.contains(key); }
    void keep(const std::string& key, KeptAnswer answer) {
        bytes += key.size() + answer.body->size();
        order.push_back(key);
        answers.emplace(key, std::move(answer));
        while (!order.empty() && (order.size() > kMaxAnswers || bytes > kMaxBytes)) drop_oldest();
    }
};

namespace {

constexpr std::string_view kAnswersLogTarget = "larkspin_lib::dlna::cds";
// How long a request waits for another's read of the same page before it reads
// the page itself.
constexpr auto kPageReadWait = std::chrono::seconds(10);
// How many helpers may write parts of a page beside its reader.
constexpr std::size_t kAskedPageHelpers = 2;
constexpr std::size_t kAheadPageHelpers = 1;

template <class Run>
struct AtExit {
    Run run;
    ~AtExit() { run(); }
};

// Everything an answer depends on besides the database: the request and the
// address the renderer reached, which every resource URL starts with.
std::string answer_key(const BrowseRequest& request, std::string_view base_url) {
    std::string key = request.object_id;
    key += '\n';
    key += std::to_string(request.starting_index);
    key += '\n';
    key += std::to_string(request.requested_count);
    key += '\n';
    key += base_url;
    return key;
}

// The request a walker sends after `request`, when children remain after its
// page: the same count from the first child the page left out.
std::optional<BrowseRequest> next_page(const BrowseRequest& request, std::int64_t total) {
    const Paging page = paging_of(request);
    if (page.offset >= total - page.limit) return std::nullopt;
    BrowseRequest next = request;
    next.starting_index = page.offset + page.limit;
    return next;
}

}  // namespace

bool keepable(const BrowseRequest& request) {
    if (request.browse_flag != BrowseFlag::DirectChildren) return false;
    const auto id = ObjectId::parse(request.object_id);
    return id && id->kind != ObjectKind::Root;
}

BrowseAnswers::BrowseAnswers(std::filesystem::path database, Post post)
    : database_(std::move(database)), post_(std::move(post)), kept_(std::make_unique<Kept>()) {}

BrowseAnswers::~BrowseAnswers() = default;

std::optional<BrowseRequest> BrowseAnswers::next_to_read(const BrowseRequest& request, std::string_view base_url,
                                                         std::int64_t total) const {
    if (!post_) return std::nullopt;
    auto next = next_page(request, total);
    if (!next || kept_->kept_or_reading(answer_key(*next, base_url))) return std::nullopt;
    return next;
}

void BrowseAnswers::read_ahead(const DlnaState& state, BrowseRequest next, std::string_view base_url) {
    auto self = weak_from_this().lock();
    if (!self) return;
    post_([self = std::move(self), state = std::make_shared<const DlnaState>(state), next = std::move(next),
           base = std::string(base_url)] {
        try {
            if (auto read = self->fetch(*state, next, base, Reader::Ahead); !read) {
                log::debug(kAnswersLogTarget, "a Browse page read ahead failed", {{"err", read.error().message}});
            }
        } catch (const std::exception& e) {
            // The page is read again when it is asked for, and fails there.
            log::debug(kAnswersLogTarget, "a Browse page read ahead failed", {{"err", e.what()}});
        }
    });
}

std::shared_ptr<const std::string> BrowseAnswers::kept(const DlnaState& state, const BrowseRequest& request,
                                                       std::string_view base_url) {
    if (!keepable(request)) return nullptr;
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !kept_->watch) return nullptr;
    // The watch reads the log's index header, and asks SQLite only after a commit.
    const auto now = kept_->watch->version();
    if (!now || *now != kept_->version) return nullptr;
    const auto hit = kept_->answers.find(answer_key(request, base_url));
    if (hit == kept_->answers.end()) return nullptr;
    auto body = hit->second.body;
    auto next = next_to_read(request, base_url, hit->second.total);
    lock.unlock();
    if (next) read_ahead(state, std::move(*next), base_url);
    return body;
}

tl::expected<std::shared_ptr<const std::string>, DatabaseError> BrowseAnswers::answer(const DlnaState& state,
                                                                                    const BrowseRequest& request,
                                                                                    std::string_view base_url) {
    if (!keepable(request)) {
        auto result = browse(state, request, base_url, didl::Form::Escaped, browse_body_head("Browse"));
        if (!result) return tl::unexpected(result.error());
        finish_browse_body(result->result, "Browse", *result);
        return std::make_shared<const std::string>(std::move(result->result));
    }
    return fetch(state, request, base_url, Reader::Asked);
}

tl::expected<std::shared_ptr<const std::string>, DatabaseError> BrowseAnswers::fetch(const DlnaState& state,
                                                                                   const BrowseRequest& request,
                                                                                   std::string_view base_url,
                                                                                   Reader reader) {
    std::string key = answer_key(request, base_url);
    std::unique_lock lock(mutex_);
    Kept& kept = *kept_;
    if (reader == Reader::Ahead) {
        if (kept.reading.contains(key)) return nullptr;
    } else {
        page_read_.wait_for(lock, kPageReadWait, [&] { return !kept.reading.contains(key); });
    }
    // The version is read before the rows it vouches for: a commit in between
    // only makes the kept answer newer than its version, and the next request
    // reads afresh.
    const auto version = kept.current_version(database_);
    if (const auto hit = kept.answers.find(key); version && hit != kept.answers.end()) {
        if (reader == Reader::Ahead) return nullptr;
        auto body = hit->second.body;
        auto next = next_to_read(request, base_url, hit->second.total);
        lock.unlock();
        if (next) read_ahead(state, std::move(*next), base_url);
        return body;
    }
    const std::uint64_t epoch = kept.epoch;
    ++kept.reading[key];
    lock.unlock();
    // However the read ends, the requests waiting for it go on.
    const AtExit unmark{[&] {
        const std::lock_guard relock(mutex_);
        if (const auto it = kept.reading.find(key); it != kept.reading.end() && --it->second == 0) {
            kept.reading.erase(it);
        }
        page_read_.notify_all();
    }};

    // The page read ahead is cut in fewer parts than the page asked for: it is
    // waited for only when the renderer is quick, and its parts and the asked
    // page's share the cores.
    WalkMemo memo{version ? &listings_ : nullptr, DataGeneration{epoch, version.value_or(0)}, {}, post_,
                  reader == Reader::Asked ? kAskedPageHelpers : kAheadPageHelpers};
    // A page read without a version is not kept, so neither is the next one.
    if (reader == Reader::Asked && version) {
        memo.total_known = [&](std::int64_t total) {
            std::unique_lock relock(mutex_);
            auto next = next_to_read(request, base_url, total);
            relock.unlock();
            if (next) read_ahead(state, std::move(*next), base_url);
        };
    }
    // The envelope's start leads the result, which is then written in place.
    auto result = browse(state, request, base_url, didl::Form::Escaped, browse_body_head("Browse"), &memo);
    if (!result) return tl::unexpected(result.error());
    finish_browse_body(result->result, "Browse", *result);
    auto body = std::make_shared<const std::string>(std::move(result->result));
    if (!version) return body;
    const std::lock_guard relock(mutex_);
    if (kept.epoch == epoch && kept.version == *version && !kept.answers.contains(key)) {
        kept.keep(key, KeptAnswer{body, result->total_matches});
    }
    return body;
}

}  // namespace larkspin::dlna::cds
