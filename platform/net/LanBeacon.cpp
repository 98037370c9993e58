#include "platform/net/LanBeacon.h"

#include <fmt/format.h>

#include "platform/net/Protocol.h"

namespace Engine {

namespace {
std::string Cut(const std::string& text) {
    if (text.size() <= MAX_NAME_LENGTH) return text;
    size_t end = MAX_NAME_LENGTH;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void PutText(std::string& out, const std::string& text) {
    std::string cut = Cut(text);
    out += char(cut.size());
    out += cut;
}

struct Reader {
    std::string_view bytes;
    size_t at = 0;

    bool Take(size_t n, std::string_view& out) {
        if (bytes.size() - at < n) return false;
        out = bytes.substr(at, n);
        at += n;
        return true;
    }
    bool Number(size_t n, uint32_t& out) {
        std::string_view raw;
        if (!Take(n, raw)) return false;
        out = 0;
        for (char c : raw) out = out << 8 | static_cast<unsigned char>(c);
        return true;
    }
    bool Text(std::string& out) {
        uint32_t length = 0;
        std::string_view raw;
        if (!Number(1, length) || !Take(length, raw)) return false;
        out.assign(raw);
        return true;
    }
};
}  // namespace

std::string LanBeacon::Encode(const BeaconInfo& info) {
    std::string out(MAGIC);
    out += char(FORMAT_VERSION);
    for (int shift = 24; shift >= 0; shift -= 8) out += char(info.protocolVersion >> shift & 0xFF);
    out += char(info.port >> 8);
    out += char(info.port & 0xFF);
    out += char(info.players);
    out += char(info.capacity);
    for (const std::string* text : {&info.name, &info.nickname, &info.mode, &info.room}) PutText(out, *text);
    return out;
}

std::optional<BeaconInfo> LanBeacon::Decode(std::string_view bytes, std::string& why) {
    if (bytes.size() > MAX_BEACON_BYTES) return why = fmt::format("{} bytes, over {}", bytes.size(), MAX_BEACON_BYTES), std::nullopt;
    Reader in{bytes};
    std::string_view magic;
    if (!in.Take(MAGIC.size(), magic) || magic != MAGIC) return why = "not a game beacon", std::nullopt;
    uint32_t format = 0, version = 0, port = 0, players = 0, capacity = 0;
    if (!in.Number(1, format)) return why = "cut short", std::nullopt;
    if (format != FORMAT_VERSION) return why = fmt::format("beacon format {} (this game reads {})", format, FORMAT_VERSION), std::nullopt;
    BeaconInfo info;
    if (!in.Number(4, version) || !in.Number(2, port) || !in.Number(1, players) || !in.Number(1, capacity) ||
        !in.Text(info.name) || !in.Text(info.nickname) || !in.Text(info.mode) || !in.Text(info.room))
        return why = "cut short", std::nullopt;
    if (in.at != bytes.size()) return why = fmt::format("{} bytes past its end", bytes.size() - in.at), std::nullopt;
    if (version != PROTOCOL_VERSION)
        return why = fmt::format("room protocol {} (this game speaks {})", version, PROTOCOL_VERSION), std::nullopt;
    if (port == 0) return why = "port 0", std::nullopt;
    if (capacity != 0 && players > capacity) return why = fmt::format("{} players of {}", players, capacity), std::nullopt;
    if (!ValidName(info.name, MAX_NAME_LENGTH, false)) return why = "its name is empty, too long or unprintable", std::nullopt;
    for (const std::string* text : {&info.name, &info.nickname, &info.mode, &info.room})
        if (!ValidName(*text, MAX_NAME_LENGTH, true) || !IsUtf8(*text))
            return why = "a text that is too long, unprintable or not UTF-8", std::nullopt;
    info.protocolVersion = version;
    info.port = uint16_t(port);
    info.players = uint8_t(players);
    info.capacity = uint8_t(capacity);
    return info;
}

}  // namespace Engine
