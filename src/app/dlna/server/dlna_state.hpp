#pragma once
// What every request handler of one server start reads: built once per
// successful bind, never changed, shared by reference count (handlers still
// answering after a stop keep their own reference).
#include <filesystem>
#include <memory>
#include <string>

namespace larkspin::db {
class Pool;
}

namespace larkspin::dlna {

class SharedLabels;
namespace cds {
class BrowseAnswers;
}

struct DlnaState {
    std::string server_name;
    std::string base_url;  // "http://host:port", the status's bound_url
    std::filesystem::path artwork_dir;
    std::filesystem::path metadata_artwork_dir;
    std::shared_ptr<db::Pool> pool;  // the profile database at the start
    std::shared_ptr<const SharedLabels> labels;
    // The Browse answers kept between commits to the database; none: every
    // answer is read afresh.
    std::shared_ptr<cds::BrowseAnswers> answers;
};

}  // namespace larkspin::dlna
