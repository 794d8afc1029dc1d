#include "inet/data_address_parser.h"

#include <netinet/in.h>

#include <array>
#include <cstdint>

#include "inet/ascii.h"

namespace tarvel::inet {
namespace {

// Reads an unsigned decimal at `pos` no larger than `limit`.
std::optional<unsigned> ReadNumber(std::string_view text, std::size_t& pos, unsigned limit) {
    const std::size_t start = pos;
    unsigned value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value = value * 10 + static_cast<unsigned>(text[pos] - '0');
        if (value > limit || pos - start >= 5) return std::nullopt;
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

std::string_view FirstLine(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace

std::optional<unsigned short> ParsePasvPort(std::string_view replyText) {
    const std::string_view line = FirstLine(replyText);
    // RFC 959, 4.1.2 (PASV); 4.2.2 lists the reply as "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)",
    // but RFC 1123, 4.1.2.6: the parentheses need not be there, so a client scans the
    // text for the numbers. Skip the code, then try every digit run as the start of the six.
    for (std::size_t start = 4; start < line.size(); ++start) {
        if (!IsDigit(line[start]) || IsDigit(line[start - 1])) continue;
        std::size_t pos = start;
        std::array<unsigned, 6> numbers{};
        bool ok = true;
        for (std::size_t i = 0; i < numbers.size() && ok; ++i) {
            if (i > 0) {
                if (pos >= line.size() || line[pos] != ',') {
                    ok = false;
                    break;
                }
                ++pos;
            }
            const auto number = ReadNumber(line, pos, 255);
            if (!number)
                ok = false;
            else
                numbers[i] = *number;
        }
        if (!ok) continue;
        if (pos < line.size() && IsDigit(line[pos])) continue;
        // RFC 959, 4.1.2: each number is one byte in decimal; the port is p1*256+p2.
        const unsigned port = numbers[4] * 256 + numbers[5];
        if (port == 0) return std::nullopt;
        return static_cast<unsigned short>(port);
    }
    return std::nullopt;
}

std::optional<unsigned short> ParseEpsvPort(std::string_view replyText) {
    const std::string_view line = FirstLine(replyText);
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos || open + 1 >= line.size()) return std::nullopt;
    // RFC 2428, 3: "(<d><d><d><tcp-port><d>)", the first two fields empty. RFC 2428, 2: the
    // delimiter is one of ASCII 33..126 ('|' recommended); a digit would run into the port.
    const char delimiter = line[open + 1];
    if (delimiter < 33 || delimiter > 126 || IsDigit(delimiter)) return std::nullopt;
    std::size_t pos = open + 1;
    for (int i = 0; i < 3; ++i) {
        if (pos >= line.size() || line[pos] != delimiter) return std::nullopt;
        ++pos;
    }
    const auto port = ReadNumber(line, pos, 65535);
    if (!port || *port == 0) return std::nullopt;
    if (pos >= line.size() || line[pos] != delimiter) return std::nullopt;
    if (pos + 1 >= line.size() || line[pos + 1] != ')') return std::nullopt;
    return static_cast<unsigned short>(*port);
}

// RFC 959, 4.1.2: PORT h1,h2,h3,h4,p1,p2, every byte in decimal, high byte first.
std::string FormatPortArgument(const SocketAddress& address) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address.storage);
    const auto* ip = reinterpret_cast<const std::uint8_t*>(&in->sin_addr.s_addr);
    const unsigned port = address.Port();
    return std::to_string(ip[0]) + ',' + std::to_string(ip[1]) + ',' + std::to_string(ip[2]) + ',' +
           std::to_string(ip[3]) + ',' + std::to_string(port / 256) + ',' + std::to_string(port % 256);
}

// RFC 2428, 2: EPRT |net-prt|net-addr|tcp-port|, net-prt 1 for IPv4 and 2 for IPv6,
// the address in its usual text form.
std::string FormatEprtArgument(const SocketAddress& address) {
    const char* family = address.Family() == AF_INET6 ? "2" : "1";
    return std::string("|") + family + '|' + address.IpText() + '|' + std::to_string(address.Port()) + '|';
}

}  // namespace tarvel::inet
