// Partial downloads kept for the next run: a record beside the target that
// is this download's and fits its file is continued (the bytes it claims are
// not fetched again); every other record is ignored and the run starts over,
// so that bytes of another file never end up in the package. Whatever the
// run, nothing is left beside the target after success.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/transfer/transfer_fixture.h"
#include "transfer/partial_download_record.h"

namespace tarvel::test {
namespace {

using tarvel::transfer::PartialDownloadRecord;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr const char* kPartialName = "pkg.zip.abc123.partial-download";

class KeptDownloadTest : public TransferTest {
protected:
    static tarvel::transfer::RemoteLook Look(const std::string& name) { return LookAt(Server(), "/" + name); }
    // A record of this download of pkg.zip, as a run that ended early writes it.
    PartialDownloadRecord RecordOf(const tarvel::transfer::RemoteLook& look) const {
        PartialDownloadRecord record;
        record.host = Server().host();
        record.port = Server().port();
        record.user = Server().user();
        record.remotePath = "/pkg.zip";
        record.fileSize = look.fileSize.value_or(0);
        record.modifiedTime = look.modifiedTime.value_or(0);
        record.partialName = kPartialName;
        return record;
    }
};

struct RecordCase {
    const char* name;
    void (*change)(PartialDownloadRecord& record);
    bool continued;
};

TEST_F(KeptDownloadTest, OnlyARecordOfThisDownloadThatFitsItsFileIsContinued) {
    const std::string content = Pattern(3 * kMiB + 77, 41);
    Server().WriteFile("pkg.zip", content);
    const tarvel::transfer::RemoteLook look = Look("pkg.zip");
    ASSERT_TRUE(look.fileSize && look.modifiedTime);
    const std::vector<RecordCase> cases = {
        {"this download's", [](PartialDownloadRecord&) {}, true},
        {"another server", [](PartialDownloadRecord& r) { r.host = "127.0.0.2"; }, false},
        {"another port", [](PartialDownloadRecord& r) { ++r.port; }, false},
        {"another account", [](PartialDownloadRecord& r) { r.user = "someone"; }, false},
        {"another file", [](PartialDownloadRecord& r) { r.remotePath = "/other.zip"; }, false},
        {"another size", [](PartialDownloadRecord& r) { ++r.fileSize; }, false},
        {"another time", [](PartialDownloadRecord& r) { ++r.modifiedTime; }, false},
        {"more than the file holds",
         [](PartialDownloadRecord& r) {
             r.done.push_back({2 * kMiB, 3 * kMiB});
         },
         false},
    };
    for (const RecordCase& c : cases) {
        PartialDownloadRecord record = RecordOf(look);
        record.done = {{0, 1 * kMiB}, {1 * kMiB + 5000, 2 * kMiB}};
        c.change(record);
        // The kept file holds the right bytes where a trusted record says so,
        // wrong ones where an untrusted one claims them.
        std::string kept = content.substr(0, 2 * kMiB);
        if (!c.continued) kept.assign(kept.size(), 'x');
        WriteLocal(Local(kPartialName), kept);
        ASSERT_EQ(tarvel::transfer::WritePartialDownloadRecord(Local("pkg.zip.partial-download-state").c_str(), record),
                  ERROR_SUCCESS);

        TestTransferDlg dialog;
        AimDownload(dialog, "pkg.zip");
        dialog.m_bAskBeforeReplace = FALSE;
        dialog.m_bContinueDownload = TRUE;
        EXPECT_EQ(m_driver.Run(dialog), IDOK) << c.name;
        EXPECT_EQ(dialog.m_bContinued != FALSE, c.continued) << c.name;
        EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), content)) << c.name;
        EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"pkg.zip"}) << c.name;
    }
}

TEST_F(KeptDownloadTest, ARecordThatDoesNotReadOrIsNotAskedForStartsOver) {
    const std::string content = Pattern(2 * kMiB, 42);
    Server().WriteFile("pkg.zip", content);
    PartialDownloadRecord record = RecordOf(Look("pkg.zip"));
    record.done = {{0, 1 * kMiB}};
    for (const bool garbled : {true, false}) {
        WriteLocal(Local(kPartialName), std::string(1 * kMiB, 'x'));
        ASSERT_EQ(tarvel::transfer::WritePartialDownloadRecord(Local("pkg.zip.partial-download-state").c_str(), record),
                  ERROR_SUCCESS);
        if (garbled) WriteLocal(Local("pkg.zip.partial-download-state"), "tarvel-partial-download 1\nhost x\n");
        TestTransferDlg dialog;
        AimDownload(dialog, "pkg.zip");
        dialog.m_bAskBeforeReplace = FALSE;
        dialog.m_bContinueDownload = garbled ? TRUE : FALSE;
        EXPECT_EQ(m_driver.Run(dialog), IDOK);
        EXPECT_FALSE(dialog.m_bContinued);
        EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), content));
    }
}

TEST_F(KeptDownloadTest, ADownloadThatFailsOnItsWayIsKeptWithItsRecord) {
    // The server goes away in the middle of the download: the failure says
    // the partial file is kept, and the record beside it describes it.
    FtpServerOptions slow;
    slow.throttleBytesPerSecond = 256 * 1024;
    auto server = std::make_unique<FtpServer>(slow);
    server->WriteFile("pkg.zip", Pattern(4 * kMiB, 43));
    TestTransferDlg dialog;
    AimDownload(dialog, "pkg.zip", *server);
    dialog.m_bAskBeforeReplace = FALSE;
    m_driver.Then([&] {
        if (WindowText(dialog.m_hWnd).rfind("已完成", 0) != 0) return false;
        server.reset();  // stopped, its connections closed
        return true;
    });
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1U);
    EXPECT_NE(m_driver.BoxTexts()[0].find("已保留未完成的部分"), std::string::npos) << m_driver.BoxTexts()[0];
    const std::optional<PartialDownloadRecord> record =
        tarvel::transfer::ReadPartialDownloadRecord(Local("pkg.zip.partial-download-state").c_str());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileSize, 4 * kMiB);
    EXPECT_FALSE(record->done.empty());
    const std::string partial = ReadLocal(Local(record->partialName));
    EXPECT_TRUE(tarvel::transfer::RecordFitsPartialFile(*record, partial.size()));
}

}  // namespace
}  // namespace tarvel::test
