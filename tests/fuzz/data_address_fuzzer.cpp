// The 227 (PASV) and 229 (EPSV) reply parsers on arbitrary reply text, and
// the PORT/EPRT arguments made from an address taken from the input, read
// back. A port found is never 0, depends on the first line only, and a port
// written in the usual forms is read back as written.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "inet/data_address_parser.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace tarvel::inet;

void CheckReplyParsers(std::string_view text) {
    const std::optional<unsigned short> pasv = ParsePasvPort(text);
    const std::optional<unsigned short> epsv = ParseEpsvPort(text);
    const std::string_view firstLine = text.substr(0, text.find_first_of("\r\n"));
    FUZZ_CHECK(ParsePasvPort(firstLine) == pasv);
    FUZZ_CHECK(ParseEpsvPort(firstLine) == epsv);
    if (pasv) {
        FUZZ_CHECK(*pasv != 0);
        const std::string written = "227 Entering Passive Mode (127,0,0,1," + std::to_string(*pasv / 256) + "," +
                                    std::to_string(*pasv % 256) + ").";
        FUZZ_CHECK(ParsePasvPort(written) == pasv);
    }
    if (epsv) {
        FUZZ_CHECK(*epsv != 0);
        FUZZ_CHECK(text.find(std::to_string(*epsv)) != std::string_view::npos);
        FUZZ_CHECK(ParseEpsvPort("229 Entering Extended Passive Mode (|||" + std::to_string(*epsv) + "|)") == epsv);
    }
}

// PORT "h1,h2,h3,h4,p1,p2" read back through the 227 parser, EPRT
// "|family|ip|port|" taken apart by hand.
void CheckArguments(const std::uint8_t* data, std::size_t size) {
    if (size < 18) return;
    const unsigned short port = static_cast<unsigned short>(data[16] << 8 | data[17]);

    SocketAddress v4;
    auto* in = reinterpret_cast<sockaddr_in*>(&v4.storage);
    in->sin_family = AF_INET;
    std::memcpy(&in->sin_addr, data, 4);
    in->sin_port = htons(port);
    v4.length = sizeof(sockaddr_in);
    if (port != 0) FUZZ_CHECK(ParsePasvPort("227 (" + FormatPortArgument(v4) + ")") == port);

    SocketAddress v6;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&v6.storage);
    in6->sin6_family = AF_INET6;
    std::memcpy(&in6->sin6_addr, data, 16);
    in6->sin6_port = htons(port);
    v6.length = sizeof(sockaddr_in6);
    for (const SocketAddress* address : {&v4, &v6}) {
        const std::string eprt = FormatEprtArgument(*address);
        const bool isV6 = address == &v6;
        FUZZ_CHECK(eprt.rfind(isV6 ? "|2|" : "|1|", 0) == 0 && eprt.back() == '|');
        const std::size_t ipEnd = eprt.find('|', 3);
        FUZZ_CHECK(ipEnd != std::string::npos);
        const std::string ip = eprt.substr(3, ipEnd - 3);
        unsigned char parsed[16] = {};
        FUZZ_CHECK(inet_pton(isV6 ? AF_INET6 : AF_INET, ip.c_str(), parsed) == 1);
        FUZZ_CHECK(std::memcmp(parsed, data, isV6 ? 16 : 4) == 0);
        FUZZ_CHECK(eprt.substr(ipEnd + 1) == std::to_string(port) + "|");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckReplyParsers(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckArguments(data, size);
    return 0;
}
