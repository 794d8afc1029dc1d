// Files beyond 4 GiB: the size the probe finds reaches the progress texts
// whole, both ways, and a resume offset above 2^31 goes out as an unsigned
// number. The big files are sparse and the copies are cancelled after the
// first refresh, so nothing big is ever written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/transfer/scripted_ftp.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

constexpr std::uintmax_t kHugeSize = 5ull * 1024 * 1024 * 1024 + 7;  // 5120.00 MB, low 32 bits: 1 GiB + 7

// A file of `size` bytes that takes no room on the disk.
void MakeSparseFile(const std::filesystem::path& path, std::uintmax_t size) {
    WriteLocal(path, "");
    std::filesystem::resize_file(path, size);
}

struct HugeCase {
    const char* name;
    bool download;
};
void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class HugeFileTest : public TransferTest, public testing::WithParamInterface<HugeCase> {};

TEST_P(HugeFileTest, TimeLeftNamesTheWholeTotal) {
    const std::string name = std::string("huge-") + GetParam().name + ".bin";
    const std::filesystem::path remote = Server().root() / name;
    const std::filesystem::path source = GetParam().download ? remote : Local(name);
    MakeSparseFile(source, kHugeSize);

    TestTransferDlg dialog;
    if (GetParam().download) {
        AimDownload(dialog, name);
    } else {
        AimUpload(dialog, name);
    }
    dialog.m_dRateCap = 64.0;  // 64 KB/s: the copy is still at its start when the first refresh comes
    std::string timeLeft;
    m_driver.Then([&] {
        timeLeft = ItemText(dialog, 1064);
        if (timeLeft.empty()) return false;
        EXPECT_TRUE(ClickItem(dialog, IDCANCEL));
        return true;
    });
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_driver.AllStepsDone());
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    // " <total> 之 <copied>": the total is the whole size, not its low 32 bits.
    EXPECT_NE(timeLeft.find("( 5120.00 MB 之 "), std::string::npos) << timeLeft;
    // The percentage is still 0: no caption yet.
    EXPECT_EQ(WindowText(dialog.m_hWnd).rfind("已完成", 0), std::string::npos);
    if (GetParam().download) {
        EXPECT_FALSE(std::filesystem::exists(Local(name)));  // a cancelled download from 0 is dropped
    } else {
        EXPECT_EQ(std::filesystem::file_size(Local(name)), kHugeSize);  // the source is untouched
    }
    std::filesystem::remove(remote);
}
INSTANTIATE_TEST_SUITE_P(BothWays, HugeFileTest, testing::Values(HugeCase{"download", true}, HugeCase{"upload", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A resume offset above 2^31 (the request's offset is unsigned 32-bit) is
// a place in the local file like any other: the download extends the local
// file to it and appends there; the upload reads from there. The files are
// sparse up to the offset; only their tails hold bytes.
TEST_P(HugeFileTest, ResumesAtAnOffsetAboveTwoGiB) {
    constexpr DWORD kOffset = 3000000000u;
    const std::string tail = Pattern(70000, 11);
    const std::string name = std::string("resumed-") + GetParam().name + ".bin";
    const std::filesystem::path remote = Server().root() / name;
    const std::filesystem::path from = GetParam().download ? remote : Local(name);
    const std::filesystem::path to = GetParam().download ? Local(name) : remote;
    MakeSparseFile(from, kOffset);
    {
        std::ofstream out(from, std::ios::binary | std::ios::app);
        out << tail;
    }
    MakeSparseFile(to, kOffset);  // the part before the offset, as an earlier run left it

    TestTransferDlg dialog;
    if (GetParam().download) {
        AimDownload(dialog, name);
    } else {
        AimUpload(dialog, name);
    }
    dialog.m_bAskBeforeReplace = FALSE;
    dialog.m_dwResumeOffset = kOffset;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(m_driver.BoxTexts().empty()) << m_driver.BoxTexts()[0];
    ASSERT_EQ(std::filesystem::file_size(to), kOffset + tail.size());
    std::ifstream in(to, std::ios::binary);
    in.seekg(kOffset);
    std::string arrived(tail.size(), '\0');
    in.read(arrived.data(), static_cast<std::streamsize>(arrived.size()));
    EXPECT_TRUE(SameBytes(arrived, tail));
    std::filesystem::remove(remote);
    std::filesystem::remove(Local(name));
}

// SendRestCommand in reach, on a connection the test opens.
class RestOnlyDlg : public TestTransferDlg {
public:
    using CFTPTransferDlg::SendRestCommand;
};

TEST(RestCommand, OffsetGoesOutUnsigned) {
    FakeFtpPeer peer([](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"REST", ReplyWith("350 Restarting.\r\n")}});
    });
    HINTERNET session = InternetOpenA("transfer tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET connection = InternetConnectA(session, "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP,
                                            INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(connection, nullptr) << GetLastError();
    const DWORD offsets[] = {100, 0x7FFFFFFFu, 3000000000u, 0xFFFFFFFFu};
    for (const DWORD offset : offsets) {
        RestOnlyDlg dialog;
        dialog.m_bCallerHandles = TRUE;
        dialog.m_hSession = session;
        dialog.m_hConnection = connection;
        dialog.m_dwResumeOffset = offset;
        CString error;
        EXPECT_TRUE(dialog.SendRestCommand(error)) << offset << ": " << error.str();
        dialog.m_hConnection = nullptr;
        dialog.m_hSession = nullptr;
    }
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(session));
    ASSERT_TRUE(WaitForScriptEnd(peer));
    std::vector<std::string> rests;
    for (const auto& line : peer.Received()) {
        if (line.rfind("REST", 0) == 0) rests.push_back(line);
    }
    EXPECT_EQ(rests, (std::vector<std::string>{"REST 100", "REST 2147483647", "REST 3000000000", "REST 4294967295"}));
}

}  // namespace
}  // namespace tarvel::test
