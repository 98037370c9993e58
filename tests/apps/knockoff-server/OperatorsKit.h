#pragma once
// What the operators' tests share: HTTP to a node's metrics endpoint, a sample's value in the
// scrape, the tools Debian's packages bring (promtool, prometheus), and the node under test.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include <httplib.h>

#include "tests/platform/net/ServerProcess.h"

namespace OperatorsTest {

struct HttpAnswer {
    int status = 0;  // 0: no answer
    std::string body;
};

inline HttpAnswer Get(uint16_t port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    auto result = client.Get(path);
    if (!result) return {};
    return {result->status, result->body};
}

// The value of the sample whose name and labels are exactly these (`name{labels}`), or none.
inline std::optional<double> Sample(const std::string& scrape, const std::string& nameAndLabels) {
    std::string prefix = nameAndLabels + " ";
    size_t at = 0;
    while ((at = scrape.find(prefix, at)) != std::string::npos) {
        if (at == 0 || scrape[at - 1] == '\n') return std::stod(scrape.substr(at + prefix.size()));
        at += prefix.size();
    }
    return std::nullopt;
}

// The sum of every sample of the family NAME (any labels).
inline double Total(const std::string& scrape, const std::string& name) {
    std::regex sample("(?:^|\n)" + name + "(?:\\{[^}]*\\})? ([-+0-9.eE]+|NaN)");
    double total = 0;
    for (auto it = std::sregex_iterator(scrape.begin(), scrape.end(), sample); it != std::sregex_iterator(); ++it)
        total += std::stod((*it)[1]);
    return total;
}

inline std::string Tool(const char* name) {
    for (std::string dir : {"/usr/bin/", "/usr/local/bin/"})
        if (std::filesystem::exists(dir + name)) return dir + name;
    return {};
}

// promtool's verdict on a scrape: empty when it passes, its complaints otherwise.
inline std::string PromtoolComplaints(const std::string& promtool, const std::string& scrape, const std::string& dir) {
    std::string file = dir + "/scrape.txt";
    std::ofstream(file) << scrape;
    std::string command = promtool + " check metrics < " + file + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "promtool did not start";
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    int status = pclose(pipe);
    return status == 0 ? std::string() : "promtool: " + out;
}

// The metrics port from a node's "metrics on http://HOST:PORT/metrics" line; 0 when none came.
inline uint16_t WaitForMetricsPort(Engine::NetTest::ServerProcess& node) {
    static const std::regex line("metrics on http://[^ ]+:(\\d+)/metrics");
    auto groups = node.Child().WaitForMatch(line, ::Testing::ChildProcess::DEFAULT_TIMEOUT,
                                            ::Testing::ChildProcess::Stream::Err);
    return groups ? uint16_t(std::stoi((*groups)[1])) : 0;
}

}  // namespace OperatorsTest
