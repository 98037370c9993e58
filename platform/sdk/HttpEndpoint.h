#pragma once
// An upload endpoint URL taken apart: http or https, host, port and path. User information in
// the URL ("user:secret@host") is kept for the request but never shown.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

struct HttpEndpoint {
    std::string scheme;    // "http" or "https"
    std::string host;      // a name, an IPv4 address or a bracketed IPv6 address
    uint16_t port = 0;     // the scheme's default when the URL names none
    std::string path;      // "/" when the URL names none
    std::string userInfo;  // what stood before '@', if anything

    // Null, with `error` saying why, for anything that is not an http(s) URL with a host.
    static std::optional<HttpEndpoint> Parse(std::string_view url, std::string& error);

    // "http://host:port", what the HTTP client connects to.
    std::string Origin() const;
    // The URL as it may appear in a log line: without user information.
    std::string Shown() const;
};

// At most the last four characters of a secret, for log lines ("…f00d"); fewer for short ones,
// none for an empty one.
std::string SecretTail(std::string_view secret);

}  // namespace Engine
