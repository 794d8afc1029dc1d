// The ftp-transfer example run as a script would run it: its exit status and
// the file it leaves.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

class FtpTransferProgramTest : public TransferTest {
protected:
    // Runs the program with `arguments` (the password in FTP_TEST_PASSWORD);
    // its exit status, or -1 when it did not exit normally.
    int RunProgram(const std::string& arguments) const {
        const std::string command = "FTP_TEST_PASSWORD='" + Server().password() +
                                    "' QT_QPA_PLATFORM=offscreen timeout 120 '" TARVEL_FTP_TRANSFER_PROGRAM "' " +
                                    arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Target(const std::string& name) const {
        return "--host " + Server().host() + " --port " + std::to_string(Server().port()) + " --user " +
               Server().user() + " --password-env FTP_TEST_PASSWORD --remote /" + name + " --local '" +
               Local(name).string() + "'";
    }
};

TEST_F(FtpTransferProgramTest, ExitStatusTellsCompletedFailedOrMisused) {
    const std::string content = Pattern(40000, 31);
    Server().WriteFile("program.bin", content);
    EXPECT_EQ(RunProgram(Target("program.bin")), 0);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("program.bin")), content));

    WriteLocal(Local("program-up.bin"), content);
    EXPECT_EQ(RunProgram("--upload " + Target("program-up.bin")), 0);
    EXPECT_TRUE(SameBytes(Server().ReadFile("program-up.bin"), content));

    EXPECT_EQ(RunProgram("--unattended " + Target("absent.bin")), 1);
    EXPECT_FALSE(std::filesystem::exists(Local("absent.bin")));
    EXPECT_EQ(RunProgram("--host 127.0.0.1 --remote /x"), 2);
}

}  // namespace
}  // namespace tarvel::test
