// A look-up's steps (MLST, SIZE, then LIST) over two look-ups on one
// connection: a command the server refuses is not sent again, while an
// answer with the command's own success code that does not read passes that
// look-up on and leaves the command in use for the next.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/fake_ftp_peer.h"
#include "tests/transfer/scripted_ftp.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::CommandHandler;
using tarvel::test::FakeFtpPeer;
using tarvel::test::ReplyWith;
using tarvel::test::SendFile;
using tarvel::test::ServeCommands;
using tarvel::test::Verbs;
using VerbList = std::vector<std::string>;

struct StepCase {
    const char* name;
    std::map<std::string, CommandHandler> handlers;
    VerbList first;   // after the login
    VerbList second;  // the same look-up again
};

TEST(LookUpSteps, AnUnreadableAnswerKeepsTheStepARefusalDropsIt) {
    const auto refused = ReplyWith("500 Unknown command.\r\n");
    const auto listing = SendFile("-rw-r--r--   1 owner group   42 Jan 01 12:00 file.bin\r\n");
    const StepCase cases[] = {
        // The peer does not know MDTM (502): asked once only.
        {"MLST unreadable",
         {{"MLST", ReplyWith("250-Listing\r\n type=file;size=x; file.bin\r\n250 End.\r\n")},
          {"SIZE", ReplyWith("213 42\r\n")}},
         {"MLST", "TYPE", "SIZE", "MDTM"},
         {"MLST", "SIZE"}},
        {"SIZE unreadable",
         {{"MLST", refused}, {"SIZE", ReplyWith("213 lots\r\n")}, {"LIST", listing}},
         {"MLST", "TYPE", "SIZE", "EPSV", "LIST"},
         {"SIZE", "EPSV", "LIST"}},
        {"MLST and SIZE refused",
         {{"MLST", refused}, {"SIZE", ReplyWith("502 Not implemented.\r\n")}, {"LIST", listing}},
         {"MLST", "TYPE", "SIZE", "EPSV", "LIST"},
         {"EPSV", "LIST"}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFtpPeer peer([&](FakeFtpPeer::Session& s) { ServeCommands(s, c.handlers); });
        Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        Handle connection(InternetConnectA(session.get(), "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP,
                                           INTERNET_FLAG_PASSIVE, 0));
        ASSERT_TRUE(connection) << GetLastError();
        for (int lookUp = 0; lookUp < 2; ++lookUp) {
            WIN32_FIND_DATAA found{};
            Handle find(FtpFindFirstFileA(connection.get(), "/pub/file.bin", &found, 0, 0));
            ASSERT_TRUE(find) << GetLastError();
            EXPECT_EQ(found.nFileSizeLow, 42u);
        }
        connection.Close();
        ASSERT_TRUE(tarvel::test::WaitForScriptEnd(peer));
        VerbList expected = {"USER", "PASS"};
        expected.insert(expected.end(), c.first.begin(), c.first.end());
        expected.insert(expected.end(), c.second.begin(), c.second.end());
        EXPECT_EQ(Verbs(peer.Received()), expected);
    }
}

}  // namespace
}  // namespace tarvel::inet::testing
