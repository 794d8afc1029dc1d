// What the end-to-end transfer tests share: a real pyftpdlib server, a fresh
// local folder per test, a dialog whose inner state the tests may read, and
// the driver that plays the user.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ftp_server.h"
#include "tests/transfer/dialog_driver.h"
#include "transfer/ftp_transfer_dlg.h"
#include "transfer/remote_look.h"

namespace tarvel::test {

// The dialog with its protected members in reach of the tests.
class TestTransferDlg : public CFTPTransferDlg {
public:
    using CFTPTransferDlg::m_bCancelRequested;
    using CFTPTransferDlg::m_dwConnectError;
    using CFTPTransferDlg::m_strFailure;
    using CFTPTransferDlg::OnInternetStatus;
    using CFTPTransferDlg::ReportProgress;
};

// A file's whole content (empty when missing) and writing one.
std::string ReadLocal(const std::filesystem::path& path);
void WriteLocal(const std::filesystem::path& path, const std::string& content);
// The names in a folder, sorted: what a transfer left there.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);
// Byte-exact comparison that reports sizes and the first difference rather
// than the whole content.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);
// `size` bytes that differ from chunk to chunk, so that a misplaced chunk shows.
std::string Pattern(size_t size, unsigned seed = 1);
// What `server`'s directory entry says of `remotePath`, as a download's first look sees it.
tarvel::transfer::RemoteLook LookAt(const FtpServer& server, const std::string& remotePath);
// Leaves `content` where a run that ended early would have kept it for the
// download of `remotePath` from `server` into `target`: a partial file that
// holds its bytes only in `done`, and its record.
void KeepPartialDownload(const FtpServer& server, const std::string& remotePath, const std::filesystem::path& target,
                         const std::string& content, const std::vector<tarvel::transfer::ByteRange>& done);

class TransferTest : public testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    static FtpServer& Server() { return *s_server; }
    // A download of remote `name` into the local folder's `name`, logged in
    // with the server's account: the suite's server, or one of the test's own.
    void AimDownload(CFTPTransferDlg& dialog, const std::string& name, const FtpServer& server = Server()) const;
    void AimUpload(CFTPTransferDlg& dialog, const std::string& name, const FtpServer& server = Server()) const;
    std::filesystem::path Local(const std::string& name) const { return m_localDir / name; }

    std::filesystem::path m_localDir;
    DialogDriver m_driver;

private:
    static std::unique_ptr<FtpServer> s_server;
};

}  // namespace tarvel::test
