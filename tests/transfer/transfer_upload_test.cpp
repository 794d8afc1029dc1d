// Uploads against the real server: new and existing remote files, the
// worker's replace question, resuming, and the failures with their texts.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/transfer/scripted_ftp.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

using Box = QMessageBox::StandardButton;

// UploadTest adds nothing to TransferTest. Its tests use the fixture's shared server through
// Server(), the local folder through Local(), and m_driver, which runs the dialog and answers or
// records its message boxes.
class UploadTest : public TransferTest {};

TEST_F(UploadTest, NewRemoteFileArrivesByteExact) {
    // The length 150 * 1024 + 3 = 153603 is odd, so no power-of-two chunk size divides it and the
    // upload must end with a short piece.
    const std::string content = Pattern(150 * 1024 + 3, 11);
    WriteLocal(Local("up.bin"), content);
    TestTransferDlg dialog;
    AimUpload(dialog, "up.bin");
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    // The remote file did not exist, so no replace question may appear.
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_TRUE(SameBytes(Server().ReadFile("up.bin"), content));
    // An upload only reads the local file; the source must keep every byte.
    EXPECT_TRUE(SameBytes(ReadLocal(Local("up.bin")), content));
}

// One answer to the replace question, the dialog result that answer must produce, and whether the
// remote file ends up holding the local bytes.
struct RemoteReplaceCase {
    const char* name;
    Box answer;
    INT_PTR result;
    bool replaced;
};
void PrintTo(const RemoteReplaceCase& c, std::ostream* os) { *os << c.name; }
class UploadReplaceTest : public TransferTest, public testing::WithParamInterface<RemoteReplaceCase> {};

TEST_P(UploadReplaceTest, ExistingRemoteFile) {
    const auto& c = GetParam();
    const std::string local = Pattern(4000, 12);
    // The old remote file (6000 bytes) is longer than the local one (4000), so a replace that
    // overwrote without truncating would leave 6000 bytes and fail the comparison below.
    const std::string old = Pattern(6000, 13);
    WriteLocal(Local(c.name), local);
    Server().WriteFile(c.name, old);
    TestTransferDlg dialog;
    AimUpload(dialog, c.name);
    // The queued answer goes to the first box the dialog raises, which must be the replace
    // question.
    m_driver.AnswerBoxes({c.answer});
    EXPECT_EQ(m_driver.Run(dialog), c.result);
    // The question, and nothing after a No.
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    // The question names the remote path with a leading '/' before the file name.
    EXPECT_EQ(m_driver.BoxTexts()[0], std::string("檔案 '/") + c.name + "' 已存在\n您要取代它嗎?");
    EXPECT_TRUE(SameBytes(Server().ReadFile(c.name), c.replaced ? local : old));
    EXPECT_TRUE(SameBytes(ReadLocal(Local(c.name)), local));
}
INSTANTIATE_TEST_SUITE_P(Answers, UploadReplaceTest,
                         testing::Values(RemoteReplaceCase{"yes.bin", Box::Yes, IDOK, true},
                                         RemoteReplaceCase{"no.bin", Box::No, IDCANCEL, false}),
                         [](const auto& testCase) { return testCase.param.answer == Box::Yes ? "Yes" : "No"; });

TEST_F(UploadTest, ResumeSendsTheRestFromTheOffset) {
    const std::string content = Pattern(120000, 14);
    WriteLocal(Local("resume.bin"), content);
    Server().WriteFile("resume.bin", content.substr(0, 50000));
    TestTransferDlg dialog;
    AimUpload(dialog, "resume.bin");
    // With the question off, nothing stops the run at the existing 50000-byte remote file. The
    // offset makes the worker send only bytes 50000 to 119999 (70000 bytes) after them, and the
    // remote file must then equal all 120000.
    dialog.m_bAskBeforeReplace = FALSE;
    dialog.m_dwResumeOffset = 50000;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(SameBytes(Server().ReadFile("resume.bin"), content));
}

// No local file exists: the box carries system code 2 and its text, and the remote copy must read
// as empty.
TEST_F(UploadTest, MissingLocalFileIsRefusedWithItsCode) {
    TestTransferDlg dialog;
    AimUpload(dialog, "absent.bin");
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], "開啟上傳檔案錯誤 2 (找不到檔案)");
    EXPECT_TRUE(SameBytes(Server().ReadFile("absent.bin"), ""));
}

// A directory at the local path fails the open with code 5, and the directory must survive the
// attempt.
TEST_F(UploadTest, FolderAsLocalFileIsRefusedWithItsCode) {
    std::filesystem::create_directory(Local("folder.bin"));
    TestTransferDlg dialog;
    AimUpload(dialog, "folder.bin");
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], "開啟上傳檔案錯誤 5 (存取被拒)");
    EXPECT_TRUE(std::filesystem::is_directory(Local("folder.bin")));
}

TEST_F(UploadTest, LocalReadFailureIsReportedWithItsCode) {
    // The process's own memory opens for reading, but address 0 cannot be read.
    TestTransferDlg dialog;
    AimUpload(dialog, "unreadable.bin");
    dialog.m_strLocalPath = "/proc/self/mem";
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    // rfind(prefix, 0) == 0 is a starts-with test; the rest of the text holds the code.
    EXPECT_EQ(m_driver.BoxTexts()[0].rfind("檔案下載錯誤：", 0), 0u) << m_driver.BoxTexts()[0];
    // The text must carry more than a bare zero after the prefix.
    EXPECT_NE(m_driver.BoxTexts()[0], "檔案下載錯誤：0");
}

TEST_F(UploadTest, CancelBeforeTheCopyLeavesBothFilesAlone) {
    const std::string local = Pattern(3000, 15);
    const std::string old = Pattern(2000, 16);
    WriteLocal(Local("cancel.bin"), local);
    Server().WriteFile("cancel.bin", old);
    TestTransferDlg dialog;
    AimUpload(dialog, "cancel.bin");
    // While the worker waits for the answer, the user presses Cancel, then Yes.
    m_driver.BeforeEachBox([&](const std::string&) { EXPECT_TRUE(ClickItem(dialog, IDCANCEL)); });
    m_driver.AnswerBoxes({Box::Yes});
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    // Only the replace question is shown; a cancel adds no box of its own.
    EXPECT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_TRUE(SameBytes(Server().ReadFile("cancel.bin"), old));
    EXPECT_TRUE(SameBytes(ReadLocal(Local("cancel.bin")), local));
}

TEST_F(UploadTest, DataConnectionResetFailsTheWrite) {
    // 8 MiB keeps the client still writing when the peer resets the data connection right after
    // accepting it.
    const std::string content = Pattern(8 * 1024 * 1024, 19);
    WriteLocal(Local("reset.bin"), content);
    FakeFtpPeer peer([](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"STOR", [](FakeFtpPeer::Session& s, const std::string&) {
                                     s.Send("150 Ok to send data.\r\n");
                                     if (!s.AcceptData()) return false;
                                     s.ResetData();
                                     return s.Send("426 Connection reset; transfer aborted.\r\n");
                                 }}});
    });
    TestTransferDlg dialog;
    AimUpload(dialog, "reset.bin");
    // Host and port point the dialog at the scripted peer on loopback instead of the fixture's
    // server.
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = peer.port();
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0].rfind("檔案上傳錯誤 ", 0), 0u) << m_driver.BoxTexts()[0];
    EXPECT_TRUE(SameBytes(ReadLocal(Local("reset.bin")), content));
}

TEST_F(UploadTest, RefusalOnCloseIsAFailureWithTheServersReply) {
    const std::string content = Pattern(5000, 17);
    WriteLocal(Local("refused.bin"), content);
    FakeFtpPeer peer([](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"STOR", [](FakeFtpPeer::Session& s, const std::string&) {
                                     s.Send("150 Ok to send data.\r\n");
                                     if (!s.AcceptData()) return false;
                                     // The peer takes the whole stream before closing it, so every
                                     // write succeeds and the failure comes only in the 452 reply
                                     // that follows.
                                     s.ReceiveDataUntilClose();
                                     s.CloseData();
                                     return s.Send("452 Insufficient storage space.\r\n");
                                 }}});
    });
    TestTransferDlg dialog;
    AimUpload(dialog, "refused.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = peer.port();
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    // The expected text is the upload-error prefix, a newline, then the server's reply line as
    // sent.
    EXPECT_EQ(m_driver.BoxTexts()[0].rfind("檔案上傳錯誤 \n452 Insufficient storage space.", 0), 0u)
        << m_driver.BoxTexts()[0];
    EXPECT_TRUE(SameBytes(ReadLocal(Local("refused.bin")), content));
}

// Under a low cap each chunk reaches the server before the worker pauses, so
// a server that drops a data connection idle for 4 s never sees one idle:
// the upload of 16 KiB at 2 bytes per millisecond (pauses of about 0.5 s,
// about 8 s in all) arrives whole. Held back until the close, it would not.
TEST_F(UploadTest, CappedUploadFlowsPastTheServersIdleLimit) {
    // A server of the test's own, separate from Server(), so that only this run has the 4-second
    // data idle limit.
    FtpServerOptions options;
    options.dataTimeoutSeconds = 4;
    FtpServer server(options);
    const std::string content = Pattern(16 * 1024, 12);
    WriteLocal(Local("capped.bin"), content);
    TestTransferDlg dialog;
    AimUpload(dialog, "capped.bin", server);
    dialog.m_dRateCap = 2.0;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    // The streamed front() is evaluated only when the expectation fails, that is, only when the
    // list is not empty.
    EXPECT_TRUE(m_driver.BoxTexts().empty()) << m_driver.BoxTexts().front();
    EXPECT_TRUE(SameBytes(server.ReadFile("capped.bin"), content));
}

}  // namespace
}  // namespace tarvel::test
