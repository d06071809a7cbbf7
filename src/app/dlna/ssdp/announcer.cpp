#include "app/dlna/ssdp/announcer.hpp"

namespace larkspin::dlna::ssdp {

namespace {

// Holds nothing until the discovery tasks exist.
class IdleAnnouncer final : public Announcer {};

}  // namespace

tl::expected<std::unique_ptr<Announcer>, std::string> start_announcer(boost::asio::io_context&,
                                                                      AnnouncerConfig config) {
    if (config.interfaces.empty()) return tl::unexpected(std::string(kNoInterfaceError));
    return std::make_unique<IdleAnnouncer>();
}

}  // namespace larkspin::dlna::ssdp
