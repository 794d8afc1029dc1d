// Downloads against the real server: new and existing local files, the
// replace question, modes, resuming, and the failures with their texts and
// the local file they leave.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>

#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

using Box = QMessageBox::StandardButton;

// Only the fixture is needed; every test here reaches the suite's server through Server() and
// works in its own m_localDir.
class DownloadTest : public TransferTest {};

TEST_F(DownloadTest, NewFileArrivesByteExact) {
    // 300 KiB plus 17 bytes, so the size is not a multiple of 1024 and any dropped or doubled tail
    // shows as a size difference.
    const std::string content = Pattern(300 * 1024 + 17);
    Server().WriteFile("new.bin", content);
    TestTransferDlg dialog;
    AimDownload(dialog, "new.bin");
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    // A new target raises no replace question, so a clean run shows no message box at all.
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_TRUE(SameBytes(ReadLocal(Local("new.bin")), content));
    // The folder holds exactly the downloaded name, so no side file of the transfer may be left
    // behind.
    EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"new.bin"});
}

TEST_F(DownloadTest, ZeroByteFileCompletes) {
    Server().WriteFile("empty.bin", "");
    TestTransferDlg dialog;
    AimDownload(dialog, "empty.bin");
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    // The file must exist even though no data arrived; ReadLocal alone would return empty for a
    // missing file too.
    EXPECT_TRUE(std::filesystem::exists(Local("empty.bin")));
    EXPECT_TRUE(SameBytes(ReadLocal(Local("empty.bin")), ""));
}

// One replace scenario: ask goes to m_bAskBeforeReplace, answers are handed to the driver for its
// message boxes, result is the dialog's expected return and replaced says whether the local file
// must end up equal to the remote one.
struct ReplaceCase {
    const char* name;
    BOOL ask;
    std::vector<Box> answers;
    INT_PTR result;
    bool replaced;
};
// gtest calls this to print a parameter, so failure output names the case instead of dumping its
// bytes.
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
// Parameterised over ReplaceCase; each case uses its name as both the remote and the local file
// name.
class DownloadReplaceTest : public TransferTest, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(DownloadReplaceTest, ExistingLocalFile) {
    const auto& c = GetParam();
    const std::string remote = Pattern(5000, 2);
    // The old local file (9000 bytes) is longer than the remote one (5000), so a replacement that
    // wrote without truncating would leave old bytes past byte 5000.
    const std::string old = Pattern(9000, 3);
    Server().WriteFile(c.name, remote);
    WriteLocal(Local(c.name), old);
    TestTransferDlg dialog;
    AimDownload(dialog, c.name);
    // Set after AimDownload, which does not touch this field.
    dialog.m_bAskBeforeReplace = c.ask;
    m_driver.AnswerBoxes(c.answers);
    EXPECT_EQ(m_driver.Run(dialog), c.result);
    if (c.ask) {
        ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
        // The question quotes the full local path, so the text is built from Local() rather than
        // written out.
        EXPECT_EQ(m_driver.BoxTexts()[0], "檔案 '" + Local(c.name).string() + "' 已存在\n您要取代它嗎?");
    } else {
        // With asking off, the existing file is overwritten without any box being shown.
        EXPECT_TRUE(m_driver.BoxTexts().empty());
    }
    // Replaced whole (the longer old file is not left over at the end), or untouched.
    EXPECT_TRUE(SameBytes(ReadLocal(Local(c.name)), c.replaced ? remote : old));
}

// The three cases: Yes replaces and succeeds, No cancels and keeps the old file, and no question
// at all replaces.
INSTANTIATE_TEST_SUITE_P(
    Answers, DownloadReplaceTest,
    testing::Values(ReplaceCase{"yes.bin", TRUE, {Box::Yes}, IDOK, true},
                    ReplaceCase{"no.bin", TRUE, {Box::No}, IDCANCEL, false},
                    ReplaceCase{"noask.bin", FALSE, {}, IDOK, true}),
    [](const auto& testCase) {
        // The case name up to its first dot becomes the test name, so "yes.bin" gives the suffix
        // "yes".
        return std::string(testCase.param.name).substr(0, std::string(testCase.param.name).find('.'));
    });

// The replace question looks at the path itself: a link there, even a
// dangling one, is a file the user has. A whole download takes the link's
// place; what the link points to is never written, nor created.
TEST_F(DownloadTest, LinkAtTheTargetIsReplacedNeverWrittenThrough) {
    struct Case {
        const char* name;
        // Only pkg.zip is written to the server below, which is why a request for missing.zip
        // fails.
        const char* remote;  // the remote file asked for; "missing.zip" fails
        const char* pointsTo;
    };
    const std::string remote = Pattern(5000, 4);
    Server().WriteFile("pkg.zip", remote);
    const std::string notes = "the user's notes";
    for (const Case& c : {Case{"link to a file", "pkg.zip", "notes.txt"},
                          Case{"link to a file, download fails", "missing.zip", "notes.txt"},
                          Case{"dangling link", "pkg.zip", "nowhere.txt"}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, because an earlier case may already have replaced
        // the link with a regular file.
        std::filesystem::remove_all(m_localDir);
        std::filesystem::create_directories(m_localDir);
        WriteLocal(Local("notes.txt"), notes);
        // The link stores a relative target, so it resolves inside m_localDir; nowhere.txt is
        // never created, which makes that link dangling.
        std::filesystem::create_symlink(c.pointsTo, Local("pkg.zip"));
        TestTransferDlg dialog;
        AimDownload(dialog, c.remote);
        // AimDownload aimed the local path at the remote name; this points it back at the link, so
        // the failing case targets pkg.zip as well.
        dialog.m_strLocalPath = Local("pkg.zip").c_str();
        // A fresh driver per case, so box texts and unused answers from the previous case do not
        // carry over.
        m_driver = DialogDriver();
        m_driver.AnswerBoxes({Box::Yes});
        // Only a request for pkg.zip can succeed; it decides both the expected result and what
        // must happen to the link.
        const bool succeeds = std::string(c.remote) == "pkg.zip";
        EXPECT_EQ(m_driver.Run(dialog), succeeds ? IDOK : IDCANCEL);
        // Every case, including the dangling link, must first have asked the replace question.
        ASSERT_FALSE(m_driver.BoxTexts().empty());
        EXPECT_EQ(m_driver.BoxTexts()[0].rfind("檔案 '", 0), 0u);
        // A success leaves a regular file in the link's place; a failure leaves the link itself
        // where it was.
        EXPECT_EQ(std::filesystem::is_symlink(Local("pkg.zip")), !succeeds);
        if (succeeds) {
            EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), remote));
        }
        // The link's target is never written through, in any case.
        EXPECT_EQ(ReadLocal(Local("notes.txt")), notes);
        // Exactly these two names remain: no temporary file is left over, and no nowhere.txt
        // appears.
        EXPECT_EQ(NamesIn(m_localDir), (std::vector<std::string>{"notes.txt", "pkg.zip"}));
    }
}

// The file that takes the target's place keeps its permissions: a private
// file stays private, an executable stays executable.
TEST_F(DownloadTest, ReplacedFileKeepsItsPermissions) {
    Server().WriteFile("mode.bin", Pattern(3000, 5));
    // A private mode (0600) and an executable one (0750); each round rewrites the old file and
    // gives it the mode first.
    for (const auto permissions : {std::filesystem::perms(0600), std::filesystem::perms(0750)}) {
        WriteLocal(Local("mode.bin"), "old");
        std::filesystem::permissions(Local("mode.bin"), permissions);
        TestTransferDlg dialog;
        AimDownload(dialog, "mode.bin");
        dialog.m_bAskBeforeReplace = FALSE;
        // Reset for each round; with asking off no box is expected, so no answers are queued.
        m_driver = DialogDriver();
        EXPECT_EQ(m_driver.Run(dialog), IDOK);
        // The mode must match exactly, and the size check confirms the content really was
        // replaced.
        EXPECT_EQ(std::filesystem::status(Local("mode.bin")).permissions(), permissions);
        EXPECT_EQ(ReadLocal(Local("mode.bin")).size(), 3000u);
    }
}

// Parameterised over m_bPassiveMode: TRUE for passive, FALSE for active.
class DownloadModeTest : public TransferTest, public testing::WithParamInterface<BOOL> {};

TEST_P(DownloadModeTest, PassiveAndActiveBothArrive) {
    // 70000 bytes, so each mode has to carry more than a trivially small transfer.
    const std::string content = Pattern(70000, 4);
    Server().WriteFile("mode.bin", content);
    TestTransferDlg dialog;
    AimDownload(dialog, "mode.bin");
    dialog.m_bPassiveMode = GetParam();
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("mode.bin")), content));
}
// The TRUE case is named Passive and the FALSE case Active.
INSTANTIATE_TEST_SUITE_P(Modes, DownloadModeTest, testing::Values(TRUE, FALSE),
                         [](const auto& testCase) { return testCase.param ? "Passive" : "Active"; });

TEST_F(DownloadTest, AsciiTypeArrivesInTheNetworkTextForm) {
    // The server sends text with CR LF line ends only when the ASCII type was
    // asked for; the Internet layer hands them on as they came.
    Server().WriteFile("text.txt", "first line\nsecond line\n\nlast\n");
    TestTransferDlg dialog;
    AimDownload(dialog, "text.txt");
    dialog.m_bBinaryMode = FALSE;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    // Every LF in the stored text arrives as CR LF, and the empty line comes out as a bare CR LF.
    EXPECT_TRUE(SameBytes(ReadLocal(Local("text.txt")), "first line\r\nsecond line\r\n\r\nlast\r\n"));
}

TEST_F(DownloadTest, AnonymousLoginIgnoresThePassword) {
    const std::string content = Pattern(2000, 5);
    Server().WriteFile("anon.bin", content);
    TestTransferDlg dialog;
    AimDownload(dialog, "anon.bin");
    // The server accepts anonymous logins, so an empty account still downloads while the password
    // is set to a value that has no effect.
    dialog.m_strAccount = "";
    dialog.m_strPassword = "not-sent";
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("anon.bin")), content));
}

TEST_F(DownloadTest, PreconfiguredAccessTakesPrecedenceOverANamedProxy) {
    // The proxy variables are cleared so that the outcome does not depend on the environment the
    // tests run in.
    for (const char* name : {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    const std::string content = Pattern(3000, 18);
    Server().WriteFile("preconfig.bin", content);
    TestTransferDlg dialog;
    AimDownload(dialog, "preconfig.bin");
    dialog.m_bPreconfigAccess = TRUE;
    dialog.m_bNamedProxy = TRUE;  // with no list: it would fail if it were used
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("preconfig.bin")), content));
}

TEST_F(DownloadTest, SessionThatCannotOpenFailsAndLeavesNoFile) {
    TestTransferDlg dialog;
    AimDownload(dialog, "nosession.bin");
    dialog.m_bNamedProxy = TRUE;  // and no proxy list
    // The dialog reports the failure and cancels.
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], "檔案下載錯誤：87 (參數不正確)");
    // A session that fails to open leaves no local file behind.
    EXPECT_FALSE(std::filesystem::exists(Local("nosession.bin")));
}

TEST_F(DownloadTest, ResumeKeepsTheBytesBeforeTheOffset) {
    const std::string content = Pattern(200000, 6);
    Server().WriteFile("resume.bin", content);
    // The first 70000 bytes arrived earlier; what follows them locally is junk.
    WriteLocal(Local("resume.bin"), content.substr(0, 70000) + Pattern(500, 7));
    TestTransferDlg dialog;
    AimDownload(dialog, "resume.bin");
    dialog.m_bAskBeforeReplace = FALSE;
    // Only the bytes before the offset are kept: the file ends at the remote size of 200000, with
    // bytes from 70000 on taken from the server, so the junk is overwritten.
    dialog.m_dwResumeOffset = 70000;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("resume.bin")), content));
}

TEST_F(DownloadTest, NewFileWithOffsetIsExtendedFirst) {
    const std::string content = Pattern(3000, 8);
    Server().WriteFile("gap.bin", content);
    TestTransferDlg dialog;
    AimDownload(dialog, "gap.bin");
    // There is no local file, so the new file is first extended to the offset with zero bytes and
    // bytes 1000 to 2999 of the remote file follow them.
    dialog.m_dwResumeOffset = 1000;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("gap.bin")), std::string(1000, '\0') + content.substr(1000)));
}

TEST_F(DownloadTest, MissingRemoteFileFailsWithTheServersReplyAndLeavesNoFile) {
    TestTransferDlg dialog;
    AimDownload(dialog, "missing.bin");
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    // The box begins with the open-error text followed by the server's 550 reply, whose wording is
    // the server's own.
    EXPECT_EQ(m_driver.BoxTexts()[0].rfind("檔案開啟錯誤：\n550 ", 0), 0u) << m_driver.BoxTexts()[0];
    // A failed open leaves no file behind when none existed.
    EXPECT_FALSE(std::filesystem::exists(Local("missing.bin")));
}

TEST_F(DownloadTest, FailedResumedDownloadIsCutBackToTheOffset) {
    const std::string earlier = Pattern(4096, 9);
    WriteLocal(Local("gone.bin"), earlier + "junk after the offset");
    TestTransferDlg dialog;
    AimDownload(dialog, "gone.bin");  // not on the server: the open fails after REST
    dialog.m_bAskBeforeReplace = FALSE;
    // The local file is 4096 good bytes plus junk; after the failure it is cut back to exactly
    // those 4096 bytes.
    dialog.m_dwResumeOffset = 4096;
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0].rfind("檔案開啟錯誤：\n550 ", 0), 0u) << m_driver.BoxTexts()[0];
    EXPECT_TRUE(SameBytes(ReadLocal(Local("gone.bin")), earlier));
}

TEST_F(DownloadTest, RefusedLoginShowsTheServersWords) {
    Server().WriteFile("login.bin", "x");
    TestTransferDlg dialog;
    AimDownload(dialog, "login.bin");
    dialog.m_strPassword = "wrong-password";
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    const std::string& text = m_driver.BoxTexts()[0];
    // The box carries the server's 530 reply after the connection-error text.
    EXPECT_EQ(text.rfind("連線至伺服器發生錯誤：\n530 ", 0), 0u) << text;
    // The typed password must not appear anywhere in the text shown to the user.
    EXPECT_EQ(text.find("wrong-password"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Local("login.bin")));
}

TEST_F(DownloadTest, NoServerAtThePortGivesTheConnectCode) {
    TestTransferDlg dialog;
    AimDownload(dialog, "x.bin");
    dialog.m_nServerPort = 1;  // nothing listens on a privileged port here
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    // The connect failure is shown as its code together with its text, not as a server reply.
    EXPECT_EQ(m_driver.BoxTexts()[0], "連線至伺服器發生錯誤：12029 (無法連線至伺服器)");
    EXPECT_FALSE(std::filesystem::exists(Local("x.bin")));
}

TEST_F(DownloadTest, MissingLocalFolderIsRefusedBeforeAnyConnection) {
    TestTransferDlg dialog;
    AimDownload(dialog, "x.bin");
    // A file inside a folder that does not exist; the failure to open it locally is the only box
    // shown.
    dialog.m_strLocalPath = (m_localDir / "no-such-folder" / "x.bin").c_str();
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], "開啟下載檔案錯誤 3 (找不到路徑)");
}

// The remote name needs no server file, because the dialog fails on the local side first.
TEST_F(DownloadTest, DirectoryAsLocalPathAsksThenFailsToOpen) {
    std::filesystem::create_directory(Local("folder"));
    TestTransferDlg dialog;
    AimDownload(dialog, "folder");
    // The existing directory counts as an existing target, so the replace question comes first and
    // is answered Yes.
    m_driver.AnswerBoxes({Box::Yes});
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 2u);
    // Box 0 was the replace question; box 1 is the local open error, whose code is not pinned down
    // here.
    EXPECT_EQ(m_driver.BoxTexts()[1].rfind("開啟下載檔案錯誤 ", 0), 0u);
    // The directory survives the failed replacement.
    EXPECT_TRUE(std::filesystem::is_directory(Local("folder")));
}

}  // namespace
}  // namespace tarvel::test
