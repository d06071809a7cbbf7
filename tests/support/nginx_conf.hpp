#pragma once
// The configuration of a private nginx serving one folder on 127.0.0.1: every
// path it writes lies under `work`, so it runs beside the system's without root.
// The test peers and the HTTP benchmark both start nginx from it.
#include <filesystem>
#include <fstream>
#include <string>

namespace larkspin::test {

struct NginxConfOptions {
    int worker_connections = 64;
    std::string http_lines;  // extra lines of the http block (types, keep-alive)
    // Serve https with this certificate and key (PEM files); empty: plain http.
    std::filesystem::path tls_cert;
    std::filesystem::path tls_key;
    std::string main_lines;    // lines before the events block (load_module)
    std::string server_lines;  // extra lines of the server block (dav, auth, locations)
};

inline void write_nginx_conf(const std::filesystem::path& conf, const std::filesystem::path& folder,
                             const std::filesystem::path& work, int port, const NginxConfOptions& options) {
    std::ofstream out(conf);
    out << options.main_lines
        << "worker_processes 1;\n"
        << "master_process off;\n"
        << "pid " << (work / "nginx.pid").string() << ";\n"
        << "error_log " << (work / "error.log").string() << " warn;\n"
        << "events { worker_connections " << options.worker_connections << "; }\n"
        << "http {\n"
        << "  access_log off;\n"
        << options.http_lines
        << "  client_body_temp_path " << (work / "body").string() << ";\n"
        << "  proxy_temp_path " << (work / "proxy").string() << ";\n"
        << "  fastcgi_temp_path " << (work / "fastcgi").string() << ";\n"
        << "  uwsgi_temp_path " << (work / "uwsgi").string() << ";\n"
        << "  scgi_temp_path " << (work / "scgi").string() << ";\n"
        << "  server {\n"
        << "    listen 127.0.0.1:" << port << (options.tls_cert.empty() ? "" : " ssl") << ";\n";
    if (!options.tls_cert.empty())
        out << "    ssl_certificate " << options.tls_cert.string() << ";\n"
            << "    ssl_certificate_key " << options.tls_key.string() << ";\n";
    out << "    root " << folder.string() << ";\n"
        << options.server_lines
        << "  }\n"
        << "}\n";
}

// The options of an nginx that serves its folder as a read-only WebDAV tree
// (PROPFIND through nginx's dav-ext module); with `password_file` (an htpasswd
// file) every request needs Basic credentials.
inline NginxConfOptions webdav_nginx_options(const std::filesystem::path& password_file = {}) {
    NginxConfOptions options;
    options.main_lines = "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n";
    options.http_lines = "  default_type application/octet-stream;\n  keepalive_requests 100000;\n";
    options.server_lines = "    dav_ext_methods PROPFIND OPTIONS;\n";
    if (!password_file.empty())
        options.server_lines += "    auth_basic \"music\";\n    auth_basic_user_file " + password_file.string() + ";\n";
    return options;
}

}  // namespace larkspin::test
