#include "app/dlna/cds/browse_answers.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

#include "app/dlna/cds/browse.hpp"
#include "app/dlna/cds/control.hpp"
#include "app/dlna/cds/object_id.hpp"
#include "core/db/data_version.hpp"

namespace larkspin::dlna::cds {

// The answers of one data version of the file, the oldest first in `order`.
// Every drop starts a new epoch: an answer read before it is not kept after it,
// even when a watch opened again counts its versions from the same number.
struct BrowseAnswers::Kept {
    std::unique_ptr<db::CommitWatch> watch;
    std::int64_t version = 0;
    std::uint64_t epoch = 0;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> answers;
    std::deque<std::string> order;
    std::size_t bytes = 0;

    void drop_all() {
        ++epoch;
        answers.clear();
        order.clear();
        bytes = 0;
    }
    void drop_oldest() {
        const auto it = answers.find(order.front());
        bytes -= it->first.size() + it->second->size();
        answers.erase(it);
        order.pop_front();
    }
};

namespace {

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

}  // namespace

bool keepable(const BrowseRequest& request) {
    if (request.browse_flag != BrowseFlag::DirectChildren) return false;
    const auto id = ObjectId::parse(request.object_id);
    return id && id->kind != ObjectKind::Root;
}

BrowseAnswers::BrowseAnswers(std::filesystem::path database)
    : database_(std::move(database)), kept_(std::make_unique<Kept>()) {}

BrowseAnswers::~BrowseAnswers() = default;

std::shared_ptr<const std::string> BrowseAnswers::kept(const BrowseRequest& request, std::string_view base_url) {
    if (!keepable(request)) return nullptr;
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !kept_->watch) return nullptr;
    // The watch reads the log's index header, and asks SQLite only after a commit.
    const auto now = kept_->watch->version();
    if (!now || *now != kept_->version) return nullptr;
    const auto hit = kept_->answers.find(answer_key(request, base_url));
    return hit == kept_->answers.end() ? nullptr : hit->second;
}

tl::expected<std::shared_ptr<const std::string>, DatabaseError> BrowseAnswers::answer(const DlnaState& state,
                                                                                    const BrowseRequest& request,
                                                                                    std::string_view base_url) {
    const auto read = [&](const ListingMemo* memo) -> tl::expected<std::shared_ptr<const std::string>, DatabaseError> {
        // The envelope's start leads the result, which is then written in place.
        auto result = browse(state, request, base_url, didl::Form::Escaped, browse_body_head("Browse"), memo);
        if (!result) return tl::unexpected(result.error());
        finish_browse_body(result->result, "Browse", *result);
        return std::make_shared<const std::string>(std::move(result->result));
    };
    if (!keepable(request)) return read(nullptr);
    std::string key = answer_key(request, base_url);
    // The version is read before the rows it vouches for: a commit in between
    // only makes the kept answer newer than its version, and the next request
    // reads afresh.
    std::optional<std::int64_t> version;
    std::uint64_t epoch = 0;
    {
        const std::lock_guard lock(mutex_);
        Kept& kept = *kept_;
        if (!kept.watch) {
            if (auto watch = db::CommitWatch::open(database_)) kept.watch = std::move(*watch);
        }
        if (kept.watch) {
            if (auto now = kept.watch->version()) version = *now;
        }
        if (!version) {
            // A watch that cannot tell keeps nothing.
            kept.drop_all();
            kept.watch.reset();
        } else if (*version != kept.version) {
            kept.drop_all();
            kept.version = *version;
        } else if (const auto hit = kept.answers.find(key); hit != kept.answers.end()) {
            return hit->second;
        }
        epoch = kept.epoch;
    }
    std::optional<ListingMemo> memo;
    if (version) memo = ListingMemo{&listings_, DataGeneration{epoch, *version}};
    auto fresh = read(memo ? &*memo : nullptr);
    if (!fresh || !version) return fresh;
    const std::lock_guard lock(mutex_);
    Kept& kept = *kept_;
    if (kept.epoch != epoch || kept.version != *version || kept.answers.contains(key)) return fresh;
    kept.bytes += key.size() + (*fresh)->size();
    kept.order.push_back(key);
    kept.answers.emplace(std::move(key), *fresh);
    while (!kept.order.empty() && (kept.order.size() > kMaxAnswers || kept.bytes > kMaxBytes)) kept.drop_oldest();
    return fresh;
}

}  // namespace larkspin::dlna::cds
