/*
 * Shared support for the transfer tests. One FTP server accepting anonymous logins serves a whole
 * suite between SetUpTestSuite and TearDownTestSuite, and each test gets its own local folder,
 * named after the process id and the test, that is emptied before and removed after it. The free
 * helpers read, write, list and compare local files and make reproducible byte patterns.
 * AimDownload and AimUpload fill a dialog's connection and path fields from a server. LookAt and
 * KeepPartialDownload open their own direct, passive connection to stage the partial file and
 * record that a run which ended early leaves behind.
 */
#include "tests/transfer/transfer_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "platform/ui/application.h"
#include "transfer/partial_download_record.h"
#include "transfer/worker_handle.h"

namespace tarvel::test {

// Shared by every test of a suite; it is empty outside SetUpTestSuite and TearDownTestSuite, where
// Server() must not be used.
std::unique_ptr<FtpServer> TransferTest::s_server;

std::string ReadLocal(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file leaves the stream failed, which yields an empty string, not an
    // error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteLocal(const std::filesystem::path& path, const std::string& content) {
    // trunc makes shorter content replace a longer file entirely, with no old tail left over.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so sorting makes the list comparable with an
    // expected vector.
    std::sort(names.begin(), names.end());
    return names;
}

testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; they first differ at byte " << at;
}

std::string Pattern(size_t size, unsigned seed) {
    // The same seed gives the same bytes on every run, so an expected content can be rebuilt from
    // size and seed alone.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

void TransferTest::SetUpTestSuite() {
    tarvel::ui::EnsureApplication();
    FtpServerOptions options;
    // Anonymous logins are accepted, which the anonymous download test depends on.
    options.anonymous = true;
    s_server = std::make_unique<FtpServer>(options);
}

void TransferTest::TearDownTestSuite() { s_server.reset(); }

void TransferTest::SetUp() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (auto& c : name) {
        // Parameterised names contain '/', for example "Answers/DownloadReplaceTest" with
        // "ExistingLocalFile/yes", which becomes the single folder name
        // "Answers_DownloadReplaceTest_ExistingLocalFile_yes".
        if (c == '/') c = '_';
    }
    // The process id keeps test processes that run at the same time out of each other's folders.
    m_localDir = std::filesystem::temp_directory_path() / ("tarvel_transfer_" + std::to_string(::getpid())) / name;
    // Clears anything left under the same name before the test's folder is created anew.
    std::filesystem::remove_all(m_localDir);
    std::filesystem::create_directories(m_localDir);
}

void TransferTest::TearDown() {
    std::filesystem::remove_all(m_localDir);
    // The process's folder goes with its last test; remove() leaves it while
    // another test of this process still has a folder in it.
    std::error_code ignored;
    // The error_code overload reports a non-empty folder instead of throwing, so the call is
    // harmless while other folders remain.
    std::filesystem::remove(m_localDir.parent_path(), ignored);
}

tarvel::transfer::RemoteLook LookAt(const FtpServer& server, const std::string& remotePath) {
    const tarvel::transfer::ScopedHandle session(InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    const tarvel::transfer::ScopedHandle connection(
        InternetConnectA(session.Get(), server.host().c_str(), server.port(), server.user().c_str(),
                         server.password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0));
    return tarvel::transfer::FindRemoteFile(connection.Get(), remotePath.c_str(), 0);
}

void KeepPartialDownload(const FtpServer& server, const std::string& remotePath, const std::filesystem::path& target,
                         const std::string& content, const std::vector<tarvel::transfer::ByteRange>& done) {
    const tarvel::transfer::RemoteLook look = LookAt(server, remotePath);
    // ASSERT returns from this void helper at once, so no record is written without both size and
    // time.
    ASSERT_TRUE(look.fileSize && look.modifiedTime) << remotePath;
    tarvel::transfer::PartialDownloadRecord record;
    record.host = server.host();
    record.port = server.port();
    record.user = server.user();
    record.remotePath = remotePath;
    record.fileSize = *look.fileSize;
    record.modifiedTime = *look.modifiedTime;
    record.done = done;
    record.partialName = target.filename().string() + ".kept01.partial-download";
    // Sized to the end of the last range, which therefore has to end furthest; for done {[0,100),
    // [300,500)} the file is 500 bytes with zeros from 100 to 299.
    std::string partial(done.empty() ? 0 : done.back().end, '\0');
    for (const tarvel::transfer::ByteRange& range : done) {
        partial.replace(range.begin, range.end - range.begin, content, range.begin, range.end - range.begin);
    }
    WriteLocal(target.parent_path() / record.partialName, partial);
    // The partial file is made owner read and write only.
    std::filesystem::permissions(target.parent_path() / record.partialName,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The record sits beside the target, under the target's name with a suffix added.
    const std::string recordPath = target.string() + ".partial-download-state";
    ASSERT_EQ(tarvel::transfer::WritePartialDownloadRecord(recordPath.c_str(), record), ERROR_SUCCESS);
}

void TransferTest::AimDownload(CFTPTransferDlg& dialog, const std::string& name, const FtpServer& server) const {
    dialog.m_bIsDownload = TRUE;
    dialog.m_strHost = server.host().c_str();
    dialog.m_nServerPort = server.port();
    dialog.m_strAccount = server.user().c_str();
    dialog.m_strPassword = server.password().c_str();
    // The remote path is rooted, so "a.bin" becomes "/a.bin".
    dialog.m_strRemotePath = ("/" + name).c_str();
    dialog.m_strLocalPath = Local(name).c_str();
}

void TransferTest::AimUpload(CFTPTransferDlg& dialog, const std::string& name, const FtpServer& server) const {
    AimDownload(dialog, name, server);
    // Everything but the direction is shared with a download of the same name.
    dialog.m_bIsDownload = FALSE;
}

}  // namespace tarvel::test
