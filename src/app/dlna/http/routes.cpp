// The one list of the server's routes, in the order they are matched.
#include "app/dlna/cds/control.hpp"
#include "app/dlna/http/documents.hpp"
#include "app/dlna/http/media_routes.hpp"
#include "app/dlna/http/router.hpp"

namespace larkspin::dlna::http {

// Builds the route table and hands it to a Router together with `state`. The ContentDirectory
// control also has an at-once function, tried on the connection's thread before its blocking
// handler; the other entries leave it null and go to the blocking threads. No two patterns fit the
// same path, so their order does not affect which is chosen.
Router router(std::shared_ptr<const DlnaState> state) {
    return Router(std::move(state), {
                                        {"/healthz", Method::Get, healthz},
                                        {"/description.xml", Method::Get, description},
                                        {"/service/ContentDirectory.xml", Method::Get, content_directory_scpd},
                                        {"/service/ConnectionManager.xml", Method::Get, connection_manager_scpd},
                                        {"/stream/{}", Method::Get, stream_track},
                                        {"/art/{}", Method::Get, serve_art},
                                        {"/control/ContentDirectory", Method::Post, cds::control, cds::control_at_once},
                                        {"/control/ConnectionManager", Method::Post, connection_manager_control},
                                    });
}

}  // namespace larkspin::dlna::http
