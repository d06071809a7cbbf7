#pragma once
// The configuration of a private nginx serving one folder on 127.0.0.1: every
// path it writes lies under `work`, so it runs beside the system's without root.
// The test peers and the HTTP benchmark both start nginx from it.
#include <filesystem>
#include <fstream>
#include <string>

namespace larkspin::test {

// A path as one argument of an nginx directive: in double quotes, a quote or
// backslash in it escaped, so that a space in the test's temporary folder does
// not split it.
inline std::string nginx_quoted(const std::filesystem::path& path) {
    std::string out = "\"";
    for (const char c : path.string()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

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
        << "pid " << nginx_quoted(work / "nginx.pid") << ";\n"
        << "error_log " << nginx_quoted(work / "error.log") << " warn;\n"
        << "events { worker_connections " << options.worker_connections << "; }\n"
        << "http {\n"
        << "  access_log off;\n"
        << options.http_lines
        << "  client_body_temp_path " << nginx_quoted(work / "body") << ";\n"
        << "  proxy_temp_path " << nginx_quoted(work / "proxy") << ";\n"
        << "  fastcgi_temp_path " << nginx_quoted(work / "fastcgi") << ";\n"
        << "  uwsgi_temp_path " << nginx_quoted(work / "uwsgi") << ";\n"
        << "  scgi_temp_path " << nginx_quoted(work / "scgi") << ";\n"
        << "  server {\n"
        << "    listen 127.0.0.1:" << port << (options.tls_cert.empty() ? "" : " ssl") << ";\n";
    if (!options.tls_cert.empty())
        out << "    ssl_certificate " << nginx_quoted(options.tls_cert) << ";\n"
            << "    ssl_certificate_key " << nginx_quoted(options.tls_key) << ";\n";
    out << "    root " << nginx_quoted(folder) << ";\n"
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
        options.server_lines += "    auth_basic \"music\";\n    auth_basic_user_file " + nginx_quoted(password_file) + ";\n";
    return options;
}

}  // namespace larkspin::test
