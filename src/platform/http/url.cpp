/*
 * Splits an absolute URL into whether to use TLS, which server to dial, the host header and the
 * request target.
 */
#include "platform/http/url.hpp"

#include "platform/base/text.hpp"

#include <algorithm>

namespace tallowick::http {

Result<Url> parse_url(std::string_view text) {
    const auto [scheme, rest] = split_first(text, ':').value_or(TextPair{});
    const bool secure = scheme == "https" || scheme == "wss";
    const bool printable = std::ranges::all_of(text, [](char c) { return c > ' ' && c <= '~'; });
    if (!printable || !rest.starts_with("//") || (!secure && scheme != "http" && scheme != "ws")) {
        return fail("invalid URL");
    }
    auto [authority, path] = split_first(rest.substr(2), '/').value_or(TextPair{rest.substr(2), ""});

    const std::string_view usual_port = secure ? ":443" : ":80";
    // An IPv6 address in brackets has colons of its own, so a closing bracket at the end means
    // that no port was given.
    const bool has_port = authority.contains(':') && !authority.ends_with(']');
    auto server = parse_host_port(fmt::format("{}{}", authority, has_port ? "" : usual_port));
    if (!server) {
        return fail("invalid URL");
    }
    // With https, "host:443" becomes "host", while "host:8443" and "host:80" stay as they are.
    if (authority.ends_with(usual_port)) {
        authority.remove_suffix(usual_port.size());
    }
    // The split removed the slash, so it is put back; a URL without a path gets "/".
    return Url{secure, *std::move(server), std::string(authority), fmt::format("/{}", path)};
}

} // namespace tallowick::http
