/*
 * Splits an upload URL into its parts and formats them again for connecting and for logs. Parse
 * cuts views of the caller's text from left to right, copies each part into the result, and stops
 * at the first problem with a reason in the error string. Origin and Shown write the port even
 * when the URL named none, and both leave the user information out.
 */
#include "platform/sdk/HttpEndpoint.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <fmt/format.h>

namespace Engine {

std::optional<HttpEndpoint> HttpEndpoint::Parse(std::string_view url, std::string& error) {
    HttpEndpoint e;
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        error = "not a URL (no scheme://)";
        return std::nullopt;
    }
    e.scheme = std::string(url.substr(0, schemeEnd));
    // The cast matters: tolower is undefined for a negative char. "HTTPS" becomes "https" here, so
    // the comparisons below need one spelling only.
    for (char& c : e.scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (e.scheme != "http" && e.scheme != "https") {
        error = fmt::format("the scheme '{}' is neither http nor https", e.scheme);
        return std::nullopt;
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    // A query or fragment may follow the host directly: "example.com?x=1" gives the path "?x=1",
    // which then gets its leading slash and becomes "/?x=1".
    size_t pathStart = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, pathStart);
    e.path = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
    if (e.path.front() != '/') e.path.insert(0, "/");
    // The last '@' divides, so "a@b@host" gives the user information "a@b" and the host "host".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        e.userInfo = std::string(authority.substr(0, at));
        authority = authority.substr(at + 1);
    }
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "an IPv6 address without its closing ']'";
            return std::nullopt;
        }
        // The brackets stay in the host, so its colons cannot be confused with the one before the
        // port: "[::1]:8080" gives "[::1]" and "8080".
        e.host = std::string(authority.substr(0, close + 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "unexpected text after the IPv6 address";
                return std::nullopt;
            }
            portText = after.substr(1);
        }
    } else {
        size_t colon = authority.rfind(':');
        e.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    if (e.host.empty() || e.host == "[]") {
        error = "no host";
        return std::nullopt;
    }
    for (char c : e.host)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '\\') {
            error = "the host holds a character a host name cannot";
            return std::nullopt;
        }
    e.port = e.scheme == "https" ? 443 : 80;
    // A bare colon, as in "host:", leaves this text empty and keeps the default.
    if (!portText.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The end check refuses trailing text such as "80a"; the range check refuses 0 and 65536
        // before the value is narrowed to 16 bits.
        if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535) {
            error = fmt::format("'{}' is not a port", portText);
            return std::nullopt;
        }
        e.port = uint16_t(value);
    }
    return e;
}

std::string HttpEndpoint::Origin() const { return fmt::format("{}://{}:{}", scheme, host, port); }

std::string HttpEndpoint::Shown() const { return fmt::format("{}://{}:{}{}", scheme, host, port, path); }

std::string SecretTail(std::string_view secret) {
    // Never more than a quarter of the secret, and never more than four characters.
    size_t shown = std::min<size_t>(4, secret.size() / 4);
    // Three characters give 3 / 4 = 0 and show none; eight show two, and sixteen or more show
    // four.
    if (shown == 0) return secret.empty() ? "(none)" : "(hidden)";
    return "…" + std::string(secret.substr(secret.size() - shown));
}

}  // namespace Engine
