/*
 * Maps a request URI to a table key, picks the stored file that answers it and builds the
 * response. The URI is cut and decoded, then normalised into a key, which is tried along with its
 * fallbacks. HTML pages take a further step: when a policy is configured, nonces go into the page
 * text and the same nonces, with the stored hashes, into a copy of that policy. The header is
 * written only after both directives have been amended.
 */
#include "platform/assets/serve.hpp"

#include <algorithm>

#include "core/base/strings.hpp"
#include "platform/assets/secure_random.hpp"
#include "core/text/percent.hpp"
#include "platform/assets/url_text.hpp"

namespace larkspin::assets {
namespace {

// Replaces each occurrence of `placeholder`, left to right, with a fresh nonce.
std::vector<std::string> replace_placeholders(std::string& page, std::string_view placeholder) {
    std::vector<std::string> nonces;
    std::size_t pos = 0;
    while ((pos = page.find(placeholder, pos)) != std::string::npos) {
        auto nonce = std::to_string(random_u64());
        page.replace(pos, placeholder.size(), nonce);
        // Resumes after the inserted digits, so the search does not rescan them.
        pos += nonce.size();
        nonces.push_back(std::move(nonce));
    }
    return nonces;
}

// Works on page and policy together, so that a nonce in one is also in the other. When the
// amendment rules out the directive, both stay as they were, placeholders included.
void amend(context::Csp& policy, const context::CspAmendment& amendment, std::string_view directive,
           std::string& page, std::string_view placeholder, const std::vector<std::string_view>& hashes) {
    if (!amendment.may_amend(directive)) return;
    const auto nonces = replace_placeholders(page, placeholder);
    // With nothing to add, an absent directive must stay absent: creating it would end the
    // browser's fallback to default-src.
    if (nonces.empty() && hashes.empty()) return;
    auto it = policy.find(directive);
    if (it == policy.end()) it = policy.emplace(std::string(directive), std::vector<std::string>{}).first;
    auto& sources = it->second;
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
    for (const auto& n : nonces) sources.push_back("'nonce-" + n + "'");
    for (auto h : hashes) sources.emplace_back(h);
}

}  // namespace

// The view points into this response's headers and is valid only while they are unchanged.
std::string_view HttpResponse::header(std::string_view name) const {
    const auto wanted = base::to_lower_ascii(name);
    for (const auto& [k, v] : headers)
        if (base::to_lower_ascii(k) == wanted) return v;
    return {};
}

std::string request_path_from_uri(std::string_view uri, std::string_view origin) {
    // Must precede decoding: an encoded "%3F" belongs to the path and would otherwise be taken for
    // the start of a query.
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string_view path = uri.starts_with(origin) ? uri.substr(origin.size()) : std::string_view{};
    if (path.ends_with('/')) path.remove_suffix(1);
    auto decoded = to_valid_utf8(text::percent_decode_lenient(path));
    if (decoded.empty()) return "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

// For example, "a//./b\c" becomes "/a/b/c", and an empty path gives "/".
std::string asset_key_from_path(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto sep = path.find_first_of("/\\", start);
        const auto end = sep == std::string_view::npos ? path.size() : sep;
        const auto segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        if (sep == std::string_view::npos) break;
        start = sep + 1;
    }
    return key.empty() ? "/" : key;
}

std::string content_type_for(std::string_view request_path, std::string_view content) {
    // Without a separator find_last_of returns npos, and adding 1 wraps to 0, which keeps the
    // whole path as the name.
    const auto name = request_path.substr(request_path.find_last_of("/\\") + 1);
    const auto dot = name.rfind('.');
    const auto ext = dot == std::string_view::npos ? std::string() : base::to_lower_ascii(name.substr(dot + 1));
    if (ext == "html") return "text/html";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "css") return "text/css";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "json") return "application/json";
    if (ext == "txt") return "text/plain";
    if (content.starts_with("wOFF") || content.starts_with("wOF2")) return "application/font-woff";
    if (content.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (content.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (content.starts_with("GIF87a") || content.starts_with("GIF89a")) return "image/gif";
    // The size test keeps substr within the content; bytes 4 to 7 hold the RIFF length and are
    // skipped.
    if (content.size() >= 12 && content.starts_with("RIFF") && content.substr(8, 4) == "WEBP") return "image/webp";
    // The explicit length is needed because the signature starts with a zero byte; as a plain C
    // string it would be empty and match any content.
    if (content.starts_with(std::string_view("\0\0\1\0", 4))) return "image/x-icon";
    return "text/html";
}

HttpResponse serve_interface_file(const AssetTable& table, std::string_view uri, const ServeOptions& options) {
    const auto path = request_path_from_uri(uri, options.origin);
    const auto key = asset_key_from_path(path);

    std::string served_key;
    std::optional<std::string> content;
    // Order decides: "docs" tries "/docs", "/docs.html", "/docs/index.html" and finally
    // "/index.html", so a path that matches no file still gets the main page.
    for (const auto& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        content = table.get(candidate);
        if (content) {
            served_key = candidate;
            break;
        }
    }

    HttpResponse response;
    // Reached only when "/index.html" itself is absent or does not decode.
    if (!content) {
        response.status = 500;
        response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", options.origin}};
        response.body = "asset not found: " + path;
        return response;
    }

    const auto type = content_type_for(path, *content);
    response.headers.emplace_back("Access-Control-Allow-Origin", options.origin);
    response.headers.emplace_back("Content-Type", type);
    // Tests the key that was served, not the requested path, so a page reached through a fallback
    // gets its policy too.
    if (served_key.ends_with(".html")) {
        std::string page = to_valid_utf8(*content);
        if (options.policy) {
            // A copy, since the nonces belong to this response alone and the configured policy
            // must not collect them.
            context::Csp policy = *options.policy;
            std::vector<std::string_view> scripts, styles;
            // The returned vector is temporary, but the collected views refer to the table's own
            // storage and outlive the loop.
            for (const auto& h : table.policy_hashes(served_key))
                (h.kind == HashKind::Script ? scripts : styles).push_back(h.source);
            amend(policy, options.amendment, "script-src", page, kScriptNoncePlaceholder, scripts);
            amend(policy, options.amendment, "style-src", page, kStyleNoncePlaceholder, styles);
            response.headers.emplace_back("Content-Security-Policy", context::write_csp(policy));
        }
        response.body = std::move(page);
    } else {
        response.body = std::move(*content);
    }
    return response;
}

}  // namespace larkspin::assets
