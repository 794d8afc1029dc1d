// Downloads checked against the publisher's signed list, with lists and
// signatures made by Debian's minisign, a real FTP server and the dialog:
// only the exact bytes the publisher listed, in a list no older than one
// already accepted and taken from the folder it names, take the target's
// place. Every refusal shows its reason and leaves the user's file as it
// was, with nothing beside it.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "signed_list/hex.h"
#include "signed_list/sha256_hasher.h"
#include "tests/signed_list/minisign_publisher.h"
#include "tests/signed_list/temp_folder.h"
#include "tests/support/fake_ftp_peer.h"
#include "tests/transfer/scripted_ftp.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

using signed_list::test::MinisignPublisher;
using signed_list::test::TempFolder;

const std::string kCheckFailed = "套件簽章檢查失敗：\n";

// Sets an environment variable for a scope and puts back what it was.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

std::string Sha256Hex(const std::string& content) {
    signed_list::Sha256Hasher hasher;
    hasher.Update(signed_list::AsBytes(content));
    const auto digest = hasher.Final();
    return signed_list::HexText(*digest, signed_list::HexCase::lower);
}

// "YYYY-MM-DDTHH:MM:SSZ", `days` from now.
std::string DaysFromNow(int days) {
    const std::time_t at =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::hours(24) * days);
    std::tm utc{};
    ::gmtime_r(&at, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string Comment(int seq, int expiresInDays = 365) {
    return "seq=" + std::to_string(seq) + " expires=" + DaysFromNow(expiresInDays);
}

// A comment that binds the list to `folder`.
std::string FolderComment(int seq, const std::string& folder) { return Comment(seq) + " folder=" + folder; }

// What the publisher put on the server for one case.
struct Publication {
    std::string package = "";                          // the package's bytes on the server
    std::optional<std::string> listed = std::nullopt;  // the bytes the list vouches for; nullopt: the package itself
    std::string key = "publisher";                     // the key that signs
    std::string comment = Comment(1);
    MinisignPublisher::Form form = MinisignPublisher::Form::prehashed;
    bool listsPackage = true;
    bool signature = true;
    std::string listTail = "";     // bytes added to the list after signing
    std::string commentEdit = "";  // replaces the signature's trusted comment after signing
    std::size_t listPadding = 0;   // extra entries, to make the list large
    std::string signedTail = "";   // bytes added to the list before signing
};

class SignedDownloadTest : public TransferTest {
public:
    static void SetUpTestSuite() {
        TransferTest::SetUpTestSuite();
        s_publisher = std::make_unique<MinisignPublisher>();
        for (const char* name : {"publisher", "other"}) s_publisher->MakeKey(name);
    }
    static void TearDownTestSuite() {
        s_publisher.reset();
        TransferTest::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        TransferTest::SetUp();
        m_state = std::make_unique<TempFolder>();
    }

    // Publishes into a folder of the server's own and returns the package's remote path.
    std::string Publish(const Publication& p) { return PublishIn("pub" + std::to_string(++m_folders) + "/", p); }

    // Publishes into `folder` ("" for the login folder, else with its slash);
    // the package's remote path, as a bare name in the login folder.
    std::string PublishIn(const std::string& folder, const Publication& p) {
        Server().WriteFile(folder + "pkg.zip", p.package);
        std::string list = Sha256Hex("another package") + "  other.zip\n";
        for (std::size_t i = 0; i < p.listPadding; ++i)
            list += Sha256Hex(std::to_string(i)) + "  pad" + std::to_string(i) + ".zip\n";
        if (p.listsPackage) list += Sha256Hex(p.listed.value_or(p.package)) + "  pkg.zip\n";
        list += p.signedTail;
        std::string signature = s_publisher->Sign(p.key, list, p.comment, p.form);
        if (!p.commentEdit.empty()) {
            const std::string prefix = "\ntrusted comment: ";  // not the untrusted one above it
            const auto at = signature.find(prefix) + prefix.size();
            signature.replace(at, signature.find('\n', at) - at, p.commentEdit);
        }
        Server().WriteFile(folder + "SHA256SUMS", list + p.listTail);
        if (p.signature) Server().WriteFile(folder + "SHA256SUMS.minisig", signature);
        return folder.empty() ? "pkg.zip" : "/" + folder + "pkg.zip";
    }

    // Downloads `remote` over the user's file, trusting `keys`, keeping the
    // accepted lists in `stateFolder` (m_state's when empty); the dialog's
    // result. Its boxes are in m_driver, its warning in m_warning.
    INT_PTR Download(const std::string& remote, const std::filesystem::path& keys, DWORD resumeOffset = 0,
                     const std::filesystem::path& stateFolder = {}) {
        TestTransferDlg dialog;
        AimDownload(dialog, "pkg.zip");
        dialog.m_strRemotePath = remote.c_str();
        dialog.m_bAskBeforeReplace = FALSE;
        dialog.m_dwResumeOffset = resumeOffset;
        dialog.m_dwConnections = m_connections;
        dialog.m_bContinueDownload = TRUE;
        dialog.m_strTrustedKeys = keys.c_str();
        dialog.m_strVerifyStateFolder = (stateFolder.empty() ? m_state->Path() : stateFolder).c_str();
        m_driver = DialogDriver();
        const INT_PTR result = m_driver.Run(dialog);
        m_warning = dialog.m_strWarning.GetString();
        m_continued = dialog.m_bContinued != FALSE;
        return result;
    }

    static std::filesystem::path PublisherKey() { return s_publisher->PublicKeyFile("publisher"); }
    static std::filesystem::path BothKeys() { return PublisherKey().parent_path(); }

    static inline std::unique_ptr<MinisignPublisher> s_publisher;
    std::unique_ptr<TempFolder> m_state;
    int m_folders = 0;
    std::string m_warning;
    DWORD m_connections = 1;
    bool m_continued = false;
};

struct RefusalCase {
    const char* name;
    Publication publication;
    std::string reason;  // empty: the download completes
    bool rotatedKeys = false;
};

TEST_F(SignedDownloadTest, OnlyTheListedBytesOfATrustedListReplaceTheFile) {
    const std::string package = Pattern(40000, 61);
    std::string changed = package;
    changed[20000] = static_cast<char>(changed[20000] ^ 1);
    std::string upperCase = Sha256Hex("a third package");
    std::transform(upperCase.begin(), upperCase.end(), upperCase.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    const std::vector<RefusalCase> cases = {
        {"good list", {package}, ""},
        {"the second key of a folder (rotation)", {package, std::nullopt, "other"}, "", true},
        {"package changed on the server, same size", {changed, package}, "下載的檔案內容與簽署的清單不符。"},
        {"list altered after signing",
         {package, std::nullopt, "publisher", Comment(1), MinisignPublisher::Form::prehashed, true, true,
          "0000  extra.zip\n"},
         "套件清單的簽章無效，或簽署的金鑰不受信任。"},
        {"key not trusted", {package, std::nullopt, "other"}, "套件清單的簽章無效，或簽署的金鑰不受信任。"},
        {"expired list", {package, std::nullopt, "publisher", Comment(1, -1)}, "套件清單已過期。"},
        {"legacy signature",
         {package, std::nullopt, "publisher", Comment(1), MinisignPublisher::Form::legacy},
         "套件清單的簽章無效，或簽署的金鑰不受信任。"},
        {"trusted comment edited",
         {package, std::nullopt, "publisher", Comment(1), MinisignPublisher::Form::prehashed, true, true, "",
          Comment(9)},
         "套件清單的簽章無效，或簽署的金鑰不受信任。"},
        {"package not in the list",
         {package, std::nullopt, "publisher", Comment(1), MinisignPublisher::Form::prehashed, false},
         "這個套件不在簽署的清單中。"},
        {"signature missing",
         {package, std::nullopt, "publisher", Comment(1), MinisignPublisher::Form::prehashed, true, false},
         "伺服器上找不到發行者簽署的套件清單。"},
        {"list over 1 MiB",
         {package, std::nullopt, "publisher", Comment(1), MinisignPublisher::Form::prehashed, true, true, "", "",
          15000},
         "套件清單的簽章無效，或簽署的金鑰不受信任。"},
        // Signed, and only then read: what does not read is malformed, not forged.
        {"a signed list with an upper-case digest",
         {package, std::nullopt, "publisher", Comment(1), MinisignPublisher::Form::prehashed, true, true, "", "", 0,
          upperCase + "  third.zip\n"},
         "套件清單的格式錯誤。"},
        {"a signed comment without seq",
         {package, std::nullopt, "publisher", "expires=" + DaysFromNow(365)},
         "套件清單的格式錯誤。"},
        {"a signed comment naming no folder in folder=",
         {package, std::nullopt, "publisher", Comment(1) + " folder=.."},
         "套件清單的格式錯誤。"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string remote = Publish(c.publication);
        const std::string original = Pattern(5000, 62);
        WriteLocal(Local("pkg.zip"), original);
        const INT_PTR result = Download(remote, c.rotatedKeys ? BothKeys() : PublisherKey());
        if (c.reason.empty()) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(m_driver.BoxTexts().empty()) << m_driver.BoxTexts().front();
            EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), package));
        } else {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
            EXPECT_EQ(m_driver.BoxTexts()[0], kCheckFailed + c.reason);
            EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), original));
        }
        EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"pkg.zip"});
    }
}

// A list that names its folder is taken only from a folder of that name: a
// folder serving another folder's list (the testing folder's, naming a
// package the stable one does not vouch for) is refused, and so is one that
// names a folder fetched where no folder name is seen (a bare name).
TEST_F(SignedDownloadTest, AListNamingAFolderIsTakenOnlyFromThatFolder) {
    struct FolderCase {
        const char* name;
        std::string publishedIn;  // "" for the login folder
        std::string comment;
        std::string reason;  // empty: the download completes
    };
    const std::string package = Pattern(20000, 68);
    const std::vector<FolderCase> cases = {
        {"names its folder", "release1/stable/", FolderComment(1, "stable"), ""},
        {"names another folder", "release2/stable/", FolderComment(1, "testing"),
         "套件清單屬於另一個資料夾（testing）。"},
        {"names no folder", "release3/stable/", Comment(1), ""},
        {"names its folder in another case", "release4/stable/", FolderComment(1, "Stable"),
         "套件清單屬於另一個資料夾（Stable）。"},
        {"names a folder, fetched by a bare name", "", FolderComment(1, "stable"),
         "套件清單屬於另一個資料夾（stable）。"},
        {"names no folder, fetched by a bare name", "", Comment(1), ""},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string remote = PublishIn(c.publishedIn, {package, std::nullopt, "publisher", c.comment});
        const std::string original = Pattern(5000, 69);
        WriteLocal(Local("pkg.zip"), original);
        const INT_PTR result = Download(remote, PublisherKey());
        if (c.reason.empty()) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(m_driver.BoxTexts().empty()) << m_driver.BoxTexts().front();
            EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), package));
        } else {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
            EXPECT_EQ(m_driver.BoxTexts()[0], kCheckFailed + c.reason);
            EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), original));
        }
    }

    // The testing folder's own list, copied whole into stable beside a
    // package it does not vouch for there.
    const std::string testing =
        PublishIn("copied/testing/", {package, std::nullopt, "publisher", FolderComment(1, "testing")});
    EXPECT_EQ(Download(testing, PublisherKey()), IDOK);
    Server().WriteFile("copied/stable/pkg.zip", package);
    for (const char* name : {"SHA256SUMS", "SHA256SUMS.minisig"}) {
        Server().WriteFile(std::string("copied/stable/") + name,
                           Server().ReadFile(std::string("copied/testing/") + name));
    }
    EXPECT_EQ(Download("/copied/stable/pkg.zip", PublisherKey()), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], kCheckFailed + "套件清單屬於另一個資料夾（testing）。");
}

// One key signing two folders: each counts its seq for itself, so the
// folder with the lower seq stays usable beside the other, and each still
// refuses an older list of its own.
TEST_F(SignedDownloadTest, EachFolderOfAKeyKeepsItsOwnSeq) {
    const std::string package = Pattern(20000, 70);
    struct Step {
        const char* name;
        std::string folder;
        int seq;
        INT_PTR result;
    };
    const std::vector<Step> steps = {
        {"stable at 12", "stable", 12, IDOK},
        {"testing at 3, below stable's", "testing", 3, IDOK},
        {"stable again", "stable", 12, IDOK},
        {"testing at 3 again", "testing", 3, IDOK},
        {"stable at 11, older than its own", "stable", 11, IDCANCEL},
        {"testing at 2, older than its own", "testing", 2, IDCANCEL},
        {"testing at 4", "testing", 4, IDOK},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string remote = PublishIn(
            "two/" + step.folder + "/", {package, std::nullopt, "publisher", FolderComment(step.seq, step.folder)});
        EXPECT_EQ(Download(remote, PublisherKey()), step.result);
        if (step.result == IDCANCEL) {
            ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
            EXPECT_EQ(m_driver.BoxTexts()[0], kCheckFailed + "套件清單比先前接受過的清單舊。");
        }
    }
}

// A list that cannot be recorded does not cost the user the package: it
// stays, verified, and the dialog leaves the warning that an older list
// would not be refused later.
TEST_F(SignedDownloadTest, AListThatCannotBeRecordedKeepsThePackageAndWarns) {
    const std::string package = Pattern(20000, 71);
    const std::string remote = Publish({package});
    // A folder under a regular file cannot be made, even by root.
    const std::filesystem::path blocked = m_state->Write("a-file", "x") / "tarvel-download";
    EXPECT_EQ(Download(remote, PublisherKey(), 0, blocked), IDOK);
    EXPECT_TRUE(m_driver.BoxTexts().empty()) << m_driver.BoxTexts().front();
    EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), package));
    EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"pkg.zip"});
    EXPECT_EQ(m_warning, "套件已下載，但無法記錄已接受的清單，無法防止日後收到較舊的清單：\n" +
                             (blocked / "accepted-seq").string());

    EXPECT_EQ(Download(remote, PublisherKey()), IDOK);
    EXPECT_EQ(m_warning, "") << "recorded where it can be";
}

// A publisher replaces the list and then its signature; a client between
// the two renames finds them disagreeing, and fetches both once more before
// it refuses. The moment is the publisher's, so a scripted peer serves the
// files in turn: each fetch of a name takes the next of its contents, the
// last one again after that.
TEST_F(SignedDownloadTest, AListAndSignatureThatDisagreeAreFetchedOnceMore) {
    const std::string package = Pattern(20000, 72);
    const std::string oldList = Sha256Hex("another package") + "  other.zip\n";
    const std::string newList = oldList + Sha256Hex(package) + "  pkg.zip\n";
    const std::string newSignature = s_publisher->Sign("publisher", newList, FolderComment(2, "stable"));
    struct PairCase {
        const char* name;
        std::vector<std::string> lists;  // the list's content at each fetch
        INT_PTR result;
        std::size_t listFetches;
    };
    const std::vector<PairCase> cases = {
        {"agreeing at once", {newList}, IDOK, 1},
        {"between the renames, then agreeing", {oldList, newList}, IDOK, 2},
        {"never agreeing", {oldList}, IDCANCEL, 2},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::vector<std::string>> files = {
            {"/pub/stable/SHA256SUMS", c.lists},
            {"/pub/stable/SHA256SUMS.minisig", {newSignature}},
            {"/pub/stable/pkg.zip", {package}},
        };
        std::map<std::string, std::size_t> fetched;
        FakeFtpPeer peer([&](FakeFtpPeer::Session& session) {
            ServeCommands(session, {{"RETR", [&](FakeFtpPeer::Session& s, const std::string& line) {
                                         const std::string path = line.substr(line.find(' ') + 1);
                                         const auto file = files.find(path);
                                         if (file == files.end()) return s.Send("550 No such file.\r\n");
                                         const std::size_t turn = fetched[path]++;
                                         return SendFile(file->second[std::min(turn, file->second.size() - 1)])(s,
                                                                                                                line);
                                     }}});
        });
        TestTransferDlg dialog;
        AimDownload(dialog, "pkg.zip");
        dialog.m_strHost = "127.0.0.1";
        dialog.m_nServerPort = peer.port();
        dialog.m_strRemotePath = "/pub/stable/pkg.zip";
        dialog.m_bAskBeforeReplace = FALSE;
        dialog.m_strTrustedKeys = PublisherKey().c_str();
        dialog.m_strVerifyStateFolder = m_state->Path().c_str();
        m_driver = DialogDriver();
        EXPECT_EQ(m_driver.Run(dialog), c.result);
        ASSERT_TRUE(WaitForScriptEnd(peer));
        EXPECT_EQ(fetched["/pub/stable/SHA256SUMS"], c.listFetches);
        EXPECT_EQ(fetched["/pub/stable/SHA256SUMS.minisig"], c.listFetches);
        if (c.result == IDOK) {
            EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), package));
        } else {
            ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
            EXPECT_EQ(m_driver.BoxTexts()[0], kCheckFailed + "套件清單的簽章無效，或簽署的金鑰不受信任。");
        }
    }
}

// A list older than one already accepted (both still valid) is refused: an
// old, signed list cannot be served again in place of the newer one.
TEST_F(SignedDownloadTest, AnOlderListAfterANewerOneIsRefused) {
    const std::string package = Pattern(20000, 63);
    EXPECT_EQ(Download(Publish({package, std::nullopt, "publisher", Comment(5)}), PublisherKey()), IDOK);
    EXPECT_EQ(Download(Publish({package, std::nullopt, "publisher", Comment(5)}), PublisherKey()), IDOK);
    const std::string kept = ReadLocal(Local("pkg.zip"));
    EXPECT_EQ(Download(Publish({package, std::nullopt, "publisher", Comment(4)}), PublisherKey()), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], kCheckFailed + "套件清單比先前接受過的清單舊。");
    EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), kept));
}

// A resumed download's prefix is part of what is checked.
TEST_F(SignedDownloadTest, AResumedDownloadIsCheckedWithItsPrefix) {
    const std::string package = Pattern(40000, 64);
    const std::string remote = Publish({package});
    WriteLocal(Local("pkg.zip"), package.substr(0, 10000));
    EXPECT_EQ(Download(remote, PublisherKey(), 10000), IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), package));

    std::string corrupted = package.substr(0, 10000);
    corrupted[10] = static_cast<char>(corrupted[10] ^ 1);
    WriteLocal(Local("pkg.zip"), corrupted);
    EXPECT_EQ(Download(remote, PublisherKey(), 10000), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], kCheckFailed + "下載的檔案內容與簽署的清單不符。");
    EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), corrupted));
    EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"pkg.zip"});
}

// Bytes that came out of order (over several connections, or kept by an
// earlier run and continued over one) are checked as the file lies, in order.
TEST_F(SignedDownloadTest, PiecesAndKeptBytesAreCheckedInOrder) {
    constexpr ULONGLONG kMiB = 1024 * 1024;
    const std::string package = Pattern(9 * kMiB + 3, 65);
    const std::string remote = Publish({package});
    m_connections = 4;
    EXPECT_EQ(Download(remote, PublisherKey()), IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), package));

    m_connections = 1;
    const std::vector<std::vector<tarvel::transfer::ByteRange>> kept = {{{0, 2 * kMiB}},
                                                                        {{0, kMiB}, {3 * kMiB, 4 * kMiB}}};
    for (const auto& done : kept) {
        std::filesystem::remove(Local("pkg.zip"));
        ASSERT_NO_FATAL_FAILURE(KeepPartialDownload(Server(), remote, Local("pkg.zip"), package, done));
        EXPECT_EQ(Download(remote, PublisherKey()), IDOK) << done.size();
        EXPECT_TRUE(m_continued);
        EXPECT_TRUE(m_driver.BoxTexts().empty()) << m_driver.BoxTexts().front();
        EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), package));
        EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"pkg.zip"});
    }
}

// A key file that does not read is refused before anything is fetched.
TEST_F(SignedDownloadTest, AnUnusableKeyFileIsRefusedFirst) {
    const std::string remote = Publish({Pattern(3000, 65)});
    const TempFolder keys;
    const auto bad = keys.Write("broken.pub", "untrusted comment: cut short\nRWQ\n");
    EXPECT_EQ(Download(remote, bad), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], kCheckFailed + "無法使用信任的金鑰：\n" + bad.string());
    EXPECT_TRUE(NamesIn(m_localDir).empty());
}

// A dialog given no state folder keeps the lists it accepted in the user's:
// $XDG_STATE_HOME/tarvel-download, else ~/.local/state/tarvel-download.
TEST_F(SignedDownloadTest, WithoutAStateFolderTheUsersIsTaken) {
    const std::string remote = Publish({Pattern(20000, 67)});
    const auto download = [&] {
        TestTransferDlg dialog;
        AimDownload(dialog, "pkg.zip");
        dialog.m_strRemotePath = remote.c_str();
        dialog.m_bAskBeforeReplace = FALSE;
        dialog.m_strTrustedKeys = PublisherKey().c_str();
        m_driver = DialogDriver();
        return m_driver.Run(dialog);
    };
    const std::filesystem::path home = m_state->Path() / "home";
    {
        const ScopedVariable state("XDG_STATE_HOME", m_state->Path().c_str());
        EXPECT_EQ(download(), IDOK);
    }
    EXPECT_FALSE(std::filesystem::is_empty(m_state->Path() / "tarvel-download"));
    {
        const ScopedVariable state("XDG_STATE_HOME", "relative/state");  // not absolute: not taken
        const ScopedVariable user("HOME", home.c_str());
        EXPECT_EQ(download(), IDOK);
    }
    EXPECT_FALSE(std::filesystem::is_empty(home / ".local" / "state" / "tarvel-download"));
}

// The folders of an ordinary user (nobody) whose file lies in a folder they
// may not add to: box/ (0555, root's) with their file in it, and their own
// home, cache and state folders. The keys and a copy of the program are where
// nobody can read them.
class OrdinaryUserFolders {
public:
    OrdinaryUserFolders() {
        const passwd* user = ::getpwnam("nobody");
        const group* users = ::getgrnam("nogroup");
        if (user == nullptr || users == nullptr) throw std::runtime_error("no user nobody or group nogroup");
        m_uid = user->pw_uid;
        m_gid = users->gr_gid;
        std::filesystem::permissions(m_root.Path(), kOpenFolder);
        for (const char* own : {"home", "cache", "state"}) {
            std::filesystem::create_directory(m_root.Path() / own);
            GiveToUser(m_root.Path() / own);
        }
        std::filesystem::create_directory(Box());
        std::filesystem::permissions(Box(), kClosedFolder);
        std::filesystem::copy_file(TARVEL_FTP_TRANSFER_PROGRAM, Program());
    }

    const std::filesystem::path& Root() const { return m_root.Path(); }
    std::filesystem::path Box() const { return Root() / "box"; }
    std::filesystem::path Target() const { return Box() / "pkg.zip"; }
    std::filesystem::path Program() const { return Root() / "ftp-transfer"; }
    std::filesystem::path CacheFolder() const { return Root() / "cache" / "tarvel-download"; }

    // The user's own file at the target, 0644, holding `content`.
    void PutTarget(const std::string& content) const {
        WriteLocal(Target(), content);
        GiveToUser(Target());
        std::filesystem::permissions(Target(), kUsersFile);
    }
    void GiveToUser(const std::filesystem::path& path) const {
        if (::chown(path.c_str(), m_uid, m_gid) != 0) throw std::runtime_error("cannot chown " + path.string());
    }
    bool OwnedByUser(const std::filesystem::path& path) const {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && info.st_uid == m_uid;
    }

    // A shell command that runs `arguments` of the program as nobody.
    std::string AsUser(const std::string& password, const std::string& arguments) const {
        const std::string root = Root().string();
        return "setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin HOME='" + root +
               "/home' XDG_CACHE_HOME='" + root + "/cache' XDG_STATE_HOME='" + root +
               "/state' QT_QPA_PLATFORM=offscreen FTP_TEST_PASSWORD='" + password + "' " + SanitizerOptions() +
               "timeout 120 '" + Program().string() + "' " + arguments;
    }
    // The sanitizers' options of this test, for the program nobody runs: a
    // suppressions file named in them is copied where nobody can read it.
    std::string SanitizerOptions() const {
        std::string options;
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            const char* value = std::getenv(name);
            if (value == nullptr) continue;
            std::string text = value;
            const std::string key = "suppressions=";
            if (const auto at = text.find(key); at != std::string::npos) {
                const auto end = text.find_first_of(" :", at);
                const std::filesystem::path file = text.substr(at + key.size(), end - at - key.size());
                const std::filesystem::path copy = Root() / (std::string(name) + ".supp");
                std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
                std::filesystem::permissions(copy, std::filesystem::perms(0644));
                text.replace(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size(),
                             copy.string());
            }
            options += std::string(name) + "='" + text + "' ";
        }
        return options;
    }

    static constexpr auto kOpenFolder = std::filesystem::perms(0755);
    static constexpr auto kClosedFolder = std::filesystem::perms(0555);
    static constexpr auto kUsersFile = std::filesystem::perms(0644);

private:
    TempFolder m_root;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

struct OrdinaryUserCase {
    const char* name;
    Publication publication;
    std::optional<std::string> before;  // the user's file before the run; nullopt: none
    int status;                         // the program's exit status: 9, a package refused; 3, the local file
    std::string said;                   // what its standard error must carry; empty: nothing
};

// An ordinary user's file in a folder they may not add to: the download waits
// in their cache folder and is copied over the file only once the signed list
// vouches for it. A tampered or an unlisted package leaves the file byte for
// byte as it was (never cut before the check); with no file there to write
// into, the run is refused at once, naming the folder. Nothing is left behind
// in the cache folder.
TEST_F(SignedDownloadTest, AFolderTheUserMayNotAddToKeepsTheirFileUntilTheCheck) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs ftp-transfer as the user nobody, which only root may do";
    const OrdinaryUserFolders folders;
    const std::filesystem::path keys = folders.Root() / "publisher.pub";
    std::filesystem::copy_file(PublisherKey(), keys);
    std::filesystem::permissions(keys, OrdinaryUserFolders::kUsersFile);
    const std::filesystem::path errors = folders.Root() / "stderr.txt";

    const std::string package = Pattern(60000, 68);
    std::string tampered = package;
    tampered[30000] = static_cast<char>(tampered[30000] ^ 1);
    const std::string original = Pattern(7000, 69);
    const std::string refusedFolder = "資料夾 '" + folders.Box().string() + "' 不允許建立新檔案";
    const std::vector<OrdinaryUserCase> cases = {
        {"tampered package", {tampered, package}, original, 9, kCheckFailed + "下載的檔案內容與簽署的清單不符。"},
        {"unlisted package",
         {package, std::nullopt, "publisher", Comment(1), MinisignPublisher::Form::prehashed, false},
         original,
         9,
         kCheckFailed + "這個套件不在簽署的清單中。"},
        {"good package", {package}, original, 0, ""},
        {"good package, no file to write into", {package}, std::nullopt, 3, refusedFolder},
    };
    for (const OrdinaryUserCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string remote = Publish(c.publication);
        std::filesystem::remove(folders.Target());
        if (c.before) folders.PutTarget(*c.before);
        const std::string arguments = "--unattended --no-ask --host " + Server().host() + " --port " +
                                      std::to_string(Server().port()) + " --user " + Server().user() +
                                      " --password-env FTP_TEST_PASSWORD --remote " + remote + " --local '" +
                                      folders.Target().string() + "' --verify-with '" + keys.string() + "'";
        const int waitStatus = std::system(
            (folders.AsUser(Server().password(), arguments) + " >/dev/null 2>'" + errors.string() + "'").c_str());
        const std::string said = ReadLocal(errors);
        EXPECT_EQ(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1, c.status) << said;
        if (!c.said.empty()) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }

        if (!c.before) {
            EXPECT_TRUE(NamesIn(folders.Box()).empty());
            continue;
        }
        EXPECT_EQ(NamesIn(folders.Box()), std::vector<std::string>{"pkg.zip"});
        EXPECT_TRUE(SameBytes(ReadLocal(folders.Target()), c.status == 0 ? package : *c.before));
        EXPECT_TRUE(folders.OwnedByUser(folders.Target()));
        EXPECT_EQ(std::filesystem::status(folders.Target()).permissions(), OrdinaryUserFolders::kUsersFile);
        ASSERT_TRUE(std::filesystem::is_directory(folders.CacheFolder()));
        EXPECT_EQ(std::filesystem::status(folders.CacheFolder()).permissions(), std::filesystem::perms(0700));
        EXPECT_TRUE(NamesIn(folders.CacheFolder()).empty());
    }
}

// ftp-transfer --verify-with does the same for a download.
TEST_F(SignedDownloadTest, TheProgramChecksWithTheKeysItIsGiven) {
    const std::string package = Pattern(30000, 66);
    const std::string remote = Publish({package});
    const std::filesystem::path errors = m_state->Path() / "stderr.txt";
    const auto run = [&](const std::filesystem::path& keys, const std::filesystem::path& state) {
        const std::string command = "env XDG_STATE_HOME='" + state.string() + "' FTP_TEST_PASSWORD='" +
                                    Server().password() + "' QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                    TARVEL_FTP_TRANSFER_PROGRAM + "' --unattended --no-ask --host " + Server().host() +
                                    " --port " + std::to_string(Server().port()) + " --user " + Server().user() +
                                    " --password-env FTP_TEST_PASSWORD --remote " + remote + " --local '" +
                                    Local("pkg.zip").string() + "' --verify-with '" + keys.string() +
                                    "' >/dev/null 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(s_publisher->PublicKeyFile("other"), m_state->Path()), 9);  // the package refused
    EXPECT_NE(ReadLocal(errors).find("套件清單的簽章無效"), std::string::npos) << ReadLocal(errors);
    EXPECT_FALSE(std::filesystem::exists(Local("pkg.zip")));
    EXPECT_EQ(run(PublisherKey(), m_state->Path()), 0) << ReadLocal(errors);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), package));

    // A list it cannot record: the package is kept (status 0), and it says so.
    std::filesystem::remove(Local("pkg.zip"));
    EXPECT_EQ(run(PublisherKey(), m_state->Write("not-a-folder", "x")), 0) << ReadLocal(errors);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), package));
    EXPECT_NE(ReadLocal(errors).find("ftp-transfer: 套件已下載，但無法記錄已接受的清單"), std::string::npos)
        << ReadLocal(errors);
}

}  // namespace
}  // namespace tarvel::test
