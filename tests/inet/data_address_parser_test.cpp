/*
 * Checks that passive-mode replies yield a data port and that a socket address becomes PORT and
 * EPRT arguments. A reply the parser refuses reads as port 0 through value_or(0).
 */
#include "inet/data_address_parser.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

namespace tarvel::inet {
namespace {

struct PortCase {
    const char* reply;
    int port;  // 0: refused
};

// PASV carries six numbers whose last two are the port's high and low byte: 195,80 gives
// 195*256+80 = 50000. The parentheses and the text before the numbers are optional. A byte over
// 255, a zero port, only five numbers, or no numbers at all are refused.
TEST(DataAddressParser, PasvPortComesFromTheLastTwoNumbers) {
    const PortCase cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,195,80).\r\n", 195 * 256 + 80},
        {"227 Entering Passive Mode 10,1,2,3,4,5\r\n", 4 * 256 + 5},
        {"227 =192,168,0,1,0,21", 21},
        {"227 Entering Passive Mode (127,0,0,1,256,1).\r\n", 0},
        {"227 Entering Passive Mode (127,0,0,1,0,0).\r\n", 0},
        {"227 Entering Passive Mode (127,0,0,1,80).\r\n", 0},
        {"227 Entering Passive Mode.\r\n", 0},
    };
    for (const auto& c : cases) {
        const auto port = ParsePasvPort(c.reply);
        EXPECT_EQ(port.value_or(0), c.port) << c.reply;
    }
}

// Any character can serve as the delimiter. It appears three times before the port and once after.
// 65536 is past 16 bits, so it is refused.
TEST(DataAddressParser, EpsvPortSitsBetweenRepeatedDelimiters) {
    const PortCase cases[] = {
        {"229 Entering Extended Passive Mode (|||6446|)\r\n", 6446},
        {"229 Entering Extended Passive Mode (!!!21!)\r\n", 21},
        {"229 Entering Extended Passive Mode (|||65536|)\r\n", 0},
        {"229 Entering Extended Passive Mode (||6446|)\r\n", 0},
        {"229 Entering Extended Passive Mode (|||6446)\r\n", 0},
        {"229 Entering Extended Passive Mode\r\n", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseEpsvPort(c.reply).value_or(0), c.port) << c.reply;
    }
}

TEST(DataAddressParser, PortAndEprtArgumentsNameAddressAndPort) {
    SocketAddress v4;
    auto* in = reinterpret_cast<sockaddr_in*>(&v4.storage);
    in->sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &in->sin_addr);
    v4.length = sizeof(sockaddr_in);
    // 50000 goes into PORT as 195,80. EPRT writes it whole, after 1 for IPv4 or 2 for IPv6.
    v4.SetPort(50000);
    EXPECT_EQ(FormatPortArgument(v4), "127,0,0,1,195,80");
    EXPECT_EQ(FormatEprtArgument(v4), "|1|127.0.0.1|50000|");

    SocketAddress v6;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&v6.storage);
    in6->sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "::1", &in6->sin6_addr);
    v6.length = sizeof(sockaddr_in6);
    v6.SetPort(21);
    EXPECT_EQ(FormatEprtArgument(v6), "|2|::1|21|");
}

}  // namespace
}  // namespace tarvel::inet
