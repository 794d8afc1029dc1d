// The download tool as a user drives it: the main dialog, its list and
// Confirm button, the confirmation box, the Save As dialog, the transfer
// dialog and the completion message, against a real FTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/download_app.h"
#include "app/download_dlg.h"
#include "app/package_table.h"
#include "platform/ui/application.h"
#include "signed_list/hex.h"
#include "signed_list/sha256_hasher.h"
#include "tests/app/modal_script.h"
#include "tests/signed_list/minisign_publisher.h"
#include "tests/support/ftp_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/tls_certificates.h"
#include "transfer/ftp_transfer_dlg.h"

// The program's one application object, as in the tool itself.
CDownloadApp theApp;

namespace {
using tarvel::test::ActiveBox;
using tarvel::test::Answer;
using tarvel::test::ChooseEntry;
using tarvel::test::CloseWindow;
using tarvel::test::Control;
using tarvel::test::IsActive;
using tarvel::test::ModalScript;
using tarvel::test::Press;
using tarvel::test::SaveScreenshot;
namespace fs = std::filesystem;

// Control ids the steps look up through Control and GetDlgItem: the Confirm button, the product
// list, and the check box whose state the ConnectionModeTest cases set.
constexpr int kConfirmId = 1005;
constexpr int kProductListId = 1010;
constexpr int kVistaDefaultsId = 1014;
// The login the test server is started with. StartServer writes only the password into the
// settings, yet DownloadArrivesWhereTheUserChose still expects the transfer request to carry this
// account.
constexpr const char* kAccount = "zoredeveduvaza";
constexpr const char* kPassword = "q4w8e2r6t0y";  // the test server's, given by the settings file
// AnswerConfirmation tells the confirmation box from any other box by this caption, and
// CancelInTheConfirmationChangesNothing expects the text verbatim.
constexpr const char* kConfirmCaption = "準備建立 FTP 連線";
constexpr const char* kConfirmText =
    "按下確定後，程式將自動為您建立 FTP 連線，並完成檔案下載。\n\n"
    "若因防火牆設定或系統版本問題而無法正常連線，請將步驟 1 的\n\n"
    "選項取消試試。\n\n";
// The Save As window title, and the completion box's text; that box's caption is "app_tests", as
// the Expected calls show.
constexpr const char* kSaveAsTitle = "選擇檔案儲存位置";
constexpr const char* kDownloadComplete = "檔案下載完成";

// What the main dialog asked of the transfer dialog, and what it answered.
struct Request {
    // The field order matches the brace list in RunTransferDialog, with defaulted fields after the
    // rest; reordering either side silently assigns values to the wrong fields.
    BOOL download, binary, askBeforeReplace, passive, secure;
    std::string host, remotePath, localPath, account, password;
    int port;
    // What RunTransferDialog returned: IDOK for a finished download; the tests treat any other
    // value as a refusal, failure or cancel.
    INT_PTR result;
    DWORD retries = 0, stallMs = 0;
    std::string trustedKeys;
    DWORD connections = 0;
    BOOL continueDownload = FALSE;
};

// Wraps the real dialog and records what goes on around the base behaviour. handling lets a step
// wait until every handler has fully returned, running lets a step find the live transfer window,
// and requests keeps one entry for each transfer dialog run.
class ObservedDownloadDlg : public CDownloadDlg {
public:
    std::vector<Request> requests;
    CFTPTransferDlg* running = nullptr;
    int handling = 0;  // messages of this dialog being handled right now (nested modal loops included)

protected:
    // The counter is raised before the base call and lowered after it, so it stays above zero for
    // as long as a handler runs, including the nested modal loops that the confirmation box or
    // Save As open from Confirm.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        ++handling;
        const LRESULT result = CDownloadDlg::WindowProc(message, wParam, lParam);
        --handling;
        return result;
    }

    // running points at the caller's transfer object only while the base runs it, so a step that
    // finds it non-null may look at its window.
    INT_PTR RunTransferDialog(CFTPTransferDlg& transfer) override {
        running = &transfer;
        const INT_PTR result = CDownloadDlg::RunTransferDialog(transfer);
        running = nullptr;
        // The members are read after the dialog has run, so a request shows the values the
        // transfer dialog ended with, together with its result.
        requests.push_back({transfer.m_bIsDownload, transfer.m_bBinaryMode, transfer.m_bAskBeforeReplace,
                            transfer.m_bPassiveMode, transfer.m_bSecure, transfer.m_strHost.str(),
                            transfer.m_strRemotePath.str(), transfer.m_strLocalPath.str(), transfer.m_strAccount.str(),
                            transfer.m_strPassword.str(), transfer.m_nServerPort, result, transfer.m_dwRetries,
                            transfer.m_dwStallMs, transfer.m_strTrustedKeys.str(), transfer.m_dwConnections,
                            transfer.m_bContinueDownload});
        return result;
    }
};

// Pseudo-random bytes seeded from the name's hash, so within a run the same name always gives the
// same content and the list's digests can be recomputed from it.
std::string PackageContent(const std::string& name, std::size_t size) {
    std::mt19937 generator(static_cast<unsigned>(std::hash<std::string>{}(name)));
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(generator());
    return content;
}

// Read in binary mode so no byte is translated; a file that cannot be opened gives an empty
// string.
std::string ReadWhole(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

// The buffer is zeroed and the call is given its full size, so the copied text of up to 511
// characters is always terminated.
std::string WindowText(HWND window) {
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

// Compares a file with the expected bytes without printing them.
testing::AssertionResult HoldsBytes(const fs::path& file, const std::string& expected) {
    // An empty expectation never passes, so a missing or empty download cannot match empty
    // content. The failure message gives only the sizes, because package bytes are random binary.
    const std::string actual = ReadWhole(file);
    if (!expected.empty() && actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << file << " holds " << actual.size() << " bytes, expected " << expected.size()
                                       << (actual.size() == expected.size() ? " (different)" : "");
}

// The lower-case hex SHA-256 that Publish writes at the start of each SHA256SUMS line.
std::string Sha256Hex(const std::string& content) {
    tarvel::signed_list::Sha256Hasher hasher;
    hasher.Update(tarvel::signed_list::AsBytes(content));
    return tarvel::signed_list::HexText(*hasher.Final(), tarvel::signed_list::HexCase::lower);
}

// The trusted comment of a list that is good for a year.
std::string GoodForAYear() {
    // A year past the real clock, so the signed lists stay unexpired whenever the tests run. It is
    // formatted in UTC with gmtime_r to give the trailing Z form, and seq is always 1.
    const std::time_t at =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::hours(24 * 365));
    std::tm utc{};
    ::gmtime_r(&at, &utc);
    char text[64];
    std::strftime(text, sizeof text, "seq=1 expires=%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A loopback port on which nothing listens.
int ClosedPort() {
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads that port
    // back. The socket never listens and is closed, so nothing accepts connections on the returned
    // port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Each test builds a ModalScript of steps that wait for the window they expect, runs the main
// dialog with it, and then checks what the steps and the observed dialog recorded.
class DownloadDialogTest : public testing::Test {
protected:
    // Runs the main dialog as the application does: as its main window.
    INT_PTR RunMainDialog(ModalScript& script) {
        // InitInstance is not run here, so the dialog is made the main window by hand before the
        // script runs it modally.
        theApp.m_pMainWnd = &dialog;
        return script.Run(dialog);
    }

    // offscreen is set only when QT_QPA_PLATFORM is unset (last argument 0), so a platform given
    // from outside still wins. One publisher key is made for the whole suite, and every Publish
    // signs with it.
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        tarvel::ui::EnsureApplication();
        s_publisher = std::make_unique<tarvel::signed_list::test::MinisignPublisher>();
        s_publisher->MakeKey("publisher");
    }
    static void TearDownTestSuite() { s_publisher.reset(); }

    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name has a '/', which would make a folder
        // inside a folder that TearDown never removes.
        std::string name = test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id and the test name keep concurrent runs and separate tests in separate
        // folders; remove_all first clears anything an earlier run with the same name left behind.
        folder = fs::temp_directory_path() / ("tarvel_app_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(folder);
        fs::create_directories(folder / "saved");
        // Lists accepted in a test are remembered in its own folder.
        stateHome.emplace("XDG_STATE_HOME", (folder / "state").string());
    }

    // Settings and the state home are reset first. The server, whose command log lives in the
    // folder, is stopped before that folder is removed.
    void TearDown() override {
        ::unsetenv("TARVEL_DOWNLOAD_SETTINGS");
        stateHome.reset();
        server.reset();
        fs::remove_all(folder);
    }

    // Starts the package server with every package and the publisher's
    // signed list of them (`bytesPerSecond` 0: unthrottled;
    // `tlsCertificate`: FTP over TLS only, on that certificate, else plain
    // FTP); the settings trust the publisher's key.
    void StartServer(long bytesPerSecond = 0, const fs::path& tlsCertificate = {}, const char* moreSettings = "") {
        // The server checks the same account and password that the settings and the expectations
        // use, and it logs every command it receives so tests can inspect them.
        tarvel::test::FtpServerOptions options;
        options.user = kAccount;
        options.password = kPassword;
        options.throttleBytesPerSecond = bytesPerSecond;
        options.tlsCertificate = tlsCertificate;
        options.commandLog = folder / "commands.log";
        server = std::make_unique<tarvel::test::FtpServer>(options);
        // Ten packages, one for each position PackageFileAt names. Each is 96 KiB plus 1000 bytes
        // per position (position 3 is 101,304 bytes), so no two are the same size. Since each
        // Publish signs again, the last list names all ten.
        for (int position = 1; position <= 10; ++position) {
            const std::string name = tarvel::app::PackageFileAt(position);
            Publish(name, PackageContent(name, 96 * 1024 + 1000 * position));
        }
        // trusted_keys names the publisher's .pub file, so the application checks against the key
        // Publish signs with. moreSettings is appended last, so it falls inside the [server]
        // section.
        WriteSettings("[server]\nhost = 127.0.0.1\nport = " + std::to_string(server->port()) +
                      "\npassword = " + kPassword + "\ntls = " + (tlsCertificate.empty() ? "no" : "yes") +
                      "\ntrusted_keys = " + PublisherKey().string() + "\n" + moreSettings);
    }

    // Puts the package on the server and signs the list of every package
    // published so far anew, as the publisher does.
    void Publish(const std::string& name, const std::string& content) {
        // published is a std::map, so the list is rebuilt in name order each time. Each line is
        // the hex digest, two spaces and the name, ending in a newline.
        server->WriteFile(name, content);
        published[name] = content;
        std::string list;
        for (const auto& [listedName, listedContent] : published)
            list += Sha256Hex(listedContent) + "  " + listedName + "\n";
        server->WriteFile("SHA256SUMS", list);
        // The signature covers exactly the list bytes written just above. A package replaced later
        // through WriteFile alone keeps its old line, which ChangedPackageTest relies on.
        server->WriteFile("SHA256SUMS.minisig", s_publisher->Sign("publisher", list, GoodForAYear()));
    }

    // Writes the settings file, by default for its owner alone.
    void WriteSettings(const std::string& text, fs::perms access = fs::perms::owner_read | fs::perms::owner_write) {
        // Permissions are set after the write, so a case gets exactly `access` whatever the
        // default mode is. The environment variable is overwritten (last argument 1), so the
        // application reads this file.
        const fs::path file = folder / "settings.ini";
        std::ofstream(file) << text;
        fs::permissions(file, access);
        ::setenv("TARVEL_DOWNLOAD_SETTINGS", file.c_str(), 1);
    }

    // The path of the public key made in SetUpTestSuite; it is the value StartServer writes as
    // trusted_keys and the one the transfer request is expected to carry.
    static fs::path PublisherKey() { return s_publisher->PublicKeyFile("publisher"); }

    // Steps: choose `entry` and press Confirm.
    void ChooseAndConfirm(ModalScript& script, int entry) {
        // The step waits for three things: the main dialog is active, none of its messages is
        // still being handled, and Confirm is enabled. A press therefore never lands inside an
        // earlier handler. The entry is chosen before the press because choosing the prompt hides
        // Confirm.
        script.Then("choose entry " + std::to_string(entry) + " and confirm", [this, entry](QWidget* active) {
            if (!IsActive(dialog, active) || dialog.handling != 0) return false;
            auto* confirm = Control<QAbstractButton>(dialog, kConfirmId);
            if (!::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, kConfirmId))) return false;
            ChooseEntry(Control<QComboBox>(dialog, kProductListId), entry);
            Press(confirm);
            return true;
        });
    }

    // Step: answer the confirmation box, remembering what it said.
    void AnswerConfirmation(ModalScript& script, QMessageBox::StandardButton answer) {
        script.Then("the confirmation box", [this, answer](QWidget* active) {
            // Returning false on any other box makes the step wait for the confirmation box
            // instead of answering the wrong one. Only the first confirmation box of a test is
            // photographed.
            QMessageBox* box = ActiveBox(active);
            if (box == nullptr || box->windowTitle() != kConfirmCaption) return false;
            boxes.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            if (boxes.size() == 1) SaveScreenshot(box, "confirmation_box");
            Answer(box, answer);
            return true;
        });
    }

    // Step: in Save As, note the proposed name, then save to `path`
    // (empty: cancel); `beforeSave` may change the dialog's state meanwhile.
    void SaveAs(ModalScript& script, fs::path path, std::function<void()> beforeSave = {}) {
        script.Then("the Save As dialog", [this, path, beforeSave](QWidget* active) {
            // The step waits until the file dialog is active and its name box is filled, so the
            // proposed name is recorded before it is overwritten.
            auto* files = qobject_cast<QFileDialog*>(active);
            auto* name = files != nullptr ? files->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (name == nullptr || name->text().isEmpty()) return false;
            saveAsTitles.push_back(files->windowTitle().toStdString());
            proposedNames.push_back(name->text().toStdString());
            if (saveAsTitles.size() == 1) SaveScreenshot(files, "save_as");
            if (beforeSave) beforeSave();
            if (path.empty()) {
                // accept and reject are queued, so the dialog closes from its own event loop after
                // this step has returned and not from inside it.
                QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
            } else {
                name->setText(QString::fromStdString(path.string()));  // typed into the name box
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            }
            return true;
        });
    }

    // Step: answer the next message box (any caption), remembering it.
    void AnswerBox(ModalScript& script, const std::string& what, QMessageBox::StandardButton answer) {
        // Unlike AnswerConfirmation, this takes whatever box is active, so the order in which
        // steps are added must match the order in which boxes appear.
        script.Then(what, [this, what, answer](QWidget* active) {
            QMessageBox* box = ActiveBox(active);
            if (box == nullptr) return false;
            boxes.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            boxIcons.push_back(box->icon());
            SaveScreenshot(box, what);
            Answer(box, answer);
            return true;
        });
    }

    // Steps: for each entry, choose it, confirm, save as "entry<n>.zip" in
    // the saved folder and take the completion box.
    void DownloadEach(ModalScript& script, std::initializer_list<int> entries) {
        // Each entry adds four steps in the order the application shows its windows: main dialog,
        // confirmation box, Save As, completion box.
        for (int entry : entries) {
            ChooseAndConfirm(script, entry);
            AnswerConfirmation(script, QMessageBox::Ok);
            SaveAs(script, folder / "saved" / ("entry" + std::to_string(entry) + ".zip"));
            AnswerBox(script, "completion_box", QMessageBox::Ok);
        }
    }

    // Step: back in the main dialog with Confirm usable; note its state, then close it.
    void BackAndClose(ModalScript& script) {
        script.Then("back in the main dialog", [this](QWidget* active) {
            // Confirm's handler has returned once the dialog handles no message.
            if (!IsActive(dialog, active) || dialog.handling != 0) return false;
            // Enabled state and visibility are read separately, through the native call and the
            // widget. Choosing the prompt hides Confirm without disabling it, so the two can
            // differ.
            confirmEnabledAfter = ::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, kConfirmId));
            confirmShownAfter = !Control<QAbstractButton>(dialog, kConfirmId)->isHidden();
            CloseWindow(dialog.widget());
            return true;
        });
    }

    // Builds the same caption|text form that the steps store in boxes.
    std::string Expected(const char* caption, const std::string& text) { return std::string(caption) + "|" + text; }

    fs::path folder;
    std::unique_ptr<tarvel::test::FtpServer> server;
    std::map<std::string, std::string> published;  // name: content, in the signed list
    // A scoped XDG_STATE_HOME; emplacing it again, as the unrecordable-list test does, replaces
    // the value for the rest of the test.
    std::optional<tarvel::test::ScopedEnvironment> stateHome;
    // Shared by every test of the suite: made in SetUpTestSuite and dropped in TearDownTestSuite.
    static inline std::unique_ptr<tarvel::signed_list::test::MinisignPublisher> s_publisher;
    // A new dialog for each test, since gtest builds a new fixture object per test.
    ObservedDownloadDlg dialog;
    std::vector<std::string> boxes;  // caption|text of every message box, in order
    std::vector<QMessageBox::Icon> boxIcons;
    std::vector<std::string> saveAsTitles;
    std::vector<std::string> proposedNames;
    bool confirmEnabledAfter = false;
    bool confirmShownAfter = false;
};

TEST_F(DownloadDialogTest, OpensWithThePromptSelectedConfirmHiddenAndTheBoxTicked) {
    StartServer();
    std::vector<std::string> entries;
    int selected = -1;
    bool confirmHidden = false, ticked = false, listHasFocus = false;
    std::string title, screenshot;
    HICON bigIcon = nullptr, smallIcon = nullptr, dragIcon = nullptr;
    ModalScript script;
    // Everything is read in a single step, and the window is then closed without any download,
    // which is expected to end the dialog with IDCANCEL.
    script.Then("the main dialog", [&](QWidget* active) {
        if (!IsActive(dialog, active)) return false;
        auto* list = Control<QComboBox>(dialog, kProductListId);
        for (int i = 0; i < list->count(); ++i) entries.push_back(list->itemText(i).toStdString());
        selected = list->currentIndex();
        confirmHidden = Control<QAbstractButton>(dialog, kConfirmId)->isHidden();
        ticked = Control<QCheckBox>(dialog, kVistaDefaultsId)->isChecked();
        listHasFocus = active->focusWidget() == list;
        title = active->windowTitle().toStdString();
        bigIcon = dialog.GetIcon(TRUE);
        smallIcon = dialog.GetIcon(FALSE);
        dragIcon = reinterpret_cast<HICON>(dialog.SendMessage(WM_QUERYDRAGICON));
        screenshot = SaveScreenshot(active, "main_dialog");
        CloseWindow(active);
        return true;
    });
    EXPECT_EQ(RunMainDialog(script), IDCANCEL);

    // Eleven entries: the prompt at index 0 and one for each product entry from 1 to 10.
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries.front(), "選擇產品名稱");
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(confirmHidden);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(listHasFocus);
    EXPECT_EQ(title, "Tarvel 系列軟體下載工具");
    EXPECT_NE(bigIcon, nullptr);
    // The same icon handle is expected whether it is asked for as large, as small or through
    // WM_QUERYDRAGICON.
    EXPECT_EQ(smallIcon, bigIcon);
    EXPECT_EQ(dragIcon, bigIcon);
    EXPECT_FALSE(screenshot.empty());
    EXPECT_TRUE(dialog.requests.empty());
}

TEST_F(DownloadDialogTest, MinimisedItPaintsTheIconInTheMiddle) {
    StartServer();
    bool iconic = false;
    QImage minimised, restored;
    ModalScript script;
    script.Then("minimise and paint", [&](QWidget* active) {
        if (!IsActive(dialog, active)) return false;
        dialog.ShowWindow(SW_MINIMIZE);
        iconic = dialog.IsIconic() != FALSE;
        minimised = active->grab().toImage();
        SaveScreenshot(active, "main_dialog_minimised");
        dialog.ShowWindow(SW_RESTORE);
        restored = active->grab().toImage();
        CloseWindow(active);
        return true;
    });
    RunMainDialog(script);

    ASSERT_TRUE(iconic);
    ASSERT_FALSE(minimised.isNull());
    const int iconSize = GetSystemMetrics(SM_CXICON);
    // The centre of an icon-sized square centred in the grab. For a 100-pixel-wide grab and a
    // 32-pixel icon, x = (100 - 32 + 1) / 2 + 16 = 34 + 16 = 50.
    const QPoint middle((minimised.width() - iconSize + 1) / 2 + iconSize / 2,
                        (minimised.height() - iconSize + 1) / 2 + iconSize / 2);
    // Minimised, the icon covers the middle; restored, the dialog paints as usual there.
    EXPECT_NE(minimised.pixel(middle), restored.pixel(middle));
    // A corner pixel outside the icon must match, so the difference at the middle comes from the
    // icon and not from the whole picture changing.
    EXPECT_EQ(minimised.pixel(2, 2), restored.pixel(2, 2));
}

TEST_F(DownloadDialogTest, ChoosingThePromptHidesConfirmAndAnyProductShowsIt) {
    StartServer();
    std::vector<std::pair<int, bool>> shown;
    ModalScript script;
    script.Then("choose entries", [&](QWidget* active) {
        if (!IsActive(dialog, active)) return false;
        auto* list = Control<QComboBox>(dialog, kProductListId);
        auto* confirm = Control<QAbstractButton>(dialog, kConfirmId);
        // The prompt (0) is mixed in among every product entry, so both switches, to the prompt
        // and away from it, are seen several times.
        for (int entry : {3, 0, 1, 10, 0, 8, 9, 0, 2, 4, 5, 6, 7}) {
            ChooseEntry(list, entry);
            shown.emplace_back(entry, !confirm->isHidden());
        }
        CloseWindow(active);
        return true;
    });
    RunMainDialog(script);
    ASSERT_EQ(shown.size(), 13u);
    for (const auto& [entry, visible] : shown) EXPECT_EQ(visible, entry != 0) << "entry " << entry;
}

TEST_F(DownloadDialogTest, CancelInTheConfirmationChangesNothing) {
    StartServer();
    ModalScript script;
    // Entry 2 is confirmed and Cancel is answered in the confirmation box, so no Save As or
    // transfer step is ever reached.
    ChooseAndConfirm(script, 2);
    AnswerConfirmation(script, QMessageBox::Cancel);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Expected(kConfirmCaption, kConfirmText));
    EXPECT_TRUE(saveAsTitles.empty());
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_TRUE(confirmEnabledAfter);
    EXPECT_TRUE(confirmShownAfter);
}

TEST_F(DownloadDialogTest, SaveAsProposesThePackageAndItsCancelChangesNothing) {
    StartServer();
    ModalScript script;
    ChooseAndConfirm(script, 4);
    AnswerConfirmation(script, QMessageBox::Ok);
    // An empty path makes SaveAs reject the dialog after recording the name it proposed.
    SaveAs(script, {});
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(proposedNames.size(), 1u);
    EXPECT_EQ(proposedNames[0], tarvel::app::PackageFileAt(4));
    EXPECT_EQ(saveAsTitles[0], kSaveAsTitle);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_TRUE(confirmEnabledAfter);
}

TEST_F(DownloadDialogTest, DownloadArrivesWhereTheUserChoseAndCompletionIsReported) {
    StartServer(32 * 1024);  // slow enough to watch the progress: about 8 s for this package
    // Entry 1 is republished at 256 KiB, which takes about eight seconds at 32 KiB/s; that leaves
    // time for the progress step to catch the transfer.
    Publish(tarvel::app::PackageFileAt(1), PackageContent("large", 256 * 1024));
    const fs::path target = folder / "saved" / "my copy.zip";
    std::string progressShot;
    bool ownerDisabled = false;
    ModalScript script;
    ChooseAndConfirm(script, 1);
    AnswerConfirmation(script, QMessageBox::Ok);
    SaveAs(script, target);
    std::string seen;  // what the step saw last, should the picture be missed
    script.Then("the transfer under way", [&](QWidget* active) {
        // Returning true when a box is already up ends this step without a picture; progressShot
        // then stays empty, and the final expectation prints seen.
        if (ActiveBox(active) != nullptr) return true;  // over already: the box is the next step's
        if (dialog.running == nullptr || dialog.running->widget() == nullptr) {
            seen = "no transfer dialog";
            return false;
        }
        if (active != dialog.running->widget()->window()) {
            seen = "another window is modal: " + active->windowTitle().toStdString();
            return false;
        }
        auto* progress = active->findChild<QProgressBar*>();
        // Items 1064 and 1065 of the transfer dialog are read as its time-left and rate texts.
        const std::string timeLeft = WindowText(::GetDlgItem(dialog.running->m_hWnd, 1064));
        const std::string rate = WindowText(::GetDlgItem(dialog.running->m_hWnd, 1065));
        seen = "progress " + std::to_string(progress != nullptr ? progress->value() : -1) + ", time left '" + timeLeft +
               "', rate '" + rate + "'";
        // The step waits for progress of at least 20 and for both texts to be filled in before it
        // takes the picture.
        if (progress == nullptr || progress->value() < 20 || timeLeft.empty() || rate.empty()) return false;
        // The main dialog is expected to be disabled while the transfer window is up.
        ownerDisabled = !::IsWindowEnabled(dialog.m_hWnd);
        progressShot = SaveScreenshot(active, "download_in_progress");
        return true;
    });
    AnswerBox(script, "completion_box", QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(dialog.requests.size(), 1u);
    const Request& request = dialog.requests[0];
    EXPECT_EQ(request.result, IDOK);
    EXPECT_TRUE(request.download);
    EXPECT_EQ(request.host, "127.0.0.1");
    EXPECT_EQ(request.port, server->port());
    EXPECT_EQ(request.remotePath, tarvel::app::PackageFileAt(1));
    EXPECT_EQ(request.localPath, target.string());
    EXPECT_EQ(request.account, kAccount);
    EXPECT_EQ(request.password, kPassword);
    EXPECT_TRUE(request.binary);
    EXPECT_TRUE(request.askBeforeReplace);
    EXPECT_TRUE(request.passive);
    EXPECT_FALSE(request.secure);  // "tls = no" in the settings: plain FTP
    EXPECT_EQ(request.trustedKeys, PublisherKey().string());
    // No retries in the settings: 5 attempts after a drop; a minute of silence is one.
    EXPECT_EQ(request.retries, 5u);
    EXPECT_EQ(request.stallMs, 60000u);
    // No connections in the settings: up to 4; a kept partial download is continued.
    EXPECT_EQ(request.connections, 4u);
    EXPECT_TRUE(request.continueDownload);
    EXPECT_TRUE(HoldsBytes(target, server->ReadFile(tarvel::app::PackageFileAt(1))));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], Expected("app_tests", kDownloadComplete));
    // The completion box is expected to use the warning icon, as the box in the unrecordable-list
    // test does.
    EXPECT_EQ(boxIcons.back(), QMessageBox::Warning);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_FALSE(progressShot.empty()) << seen;
    EXPECT_TRUE(confirmEnabledAfter);
}

TEST_F(DownloadDialogTest, EntriesEightAndNineFetchTheSamePackage) {
    StartServer();
    ModalScript script;
    DownloadEach(script, {8, 9});
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(dialog.requests.size(), 2u);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[1], Expected("app_tests", kDownloadComplete));
    EXPECT_EQ(boxes[3], Expected("app_tests", kDownloadComplete));
    // Entries 8 and 9 are expected to ask for the same remote path, although each goes through its
    // own Save As to its own file.
    EXPECT_EQ(dialog.requests[0].remotePath, dialog.requests[1].remotePath);
    EXPECT_EQ(dialog.requests[0].localPath, (folder / "saved" / "entry8.zip").string());
    EXPECT_EQ(dialog.requests[1].localPath, (folder / "saved" / "entry9.zip").string());
    const std::string expected = server->ReadFile(dialog.requests[0].remotePath);
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(HoldsBytes(folder / "saved" / "entry8.zip", expected));
    EXPECT_TRUE(HoldsBytes(folder / "saved" / "entry9.zip", expected));
}

TEST_F(DownloadDialogTest, ALongPathInDeepChineseFoldersIsDownloadedToWhole) {
    StartServer();
    fs::path target = folder / "saved";
    for (const char* level : {"第一層軟體下載資料夾名稱", "第二層軟體下載資料夾名稱", "第三層軟體下載資料夾名稱",
                              "第四層軟體下載資料夾名稱", "第五層軟體下載資料夾名稱", "第六層軟體下載資料夾名稱"}) {
        target /= level;
    }
    fs::create_directories(target);
    // The file name is added after create_directories, so only the folders exist beforehand and
    // the download creates the file.
    target /= "長路徑的下載套件.zip";
    ASSERT_GT(target.string().size(), 300u);  // beyond the 260 bytes of the old limit
    ModalScript script;
    ChooseAndConfirm(script, 2);
    AnswerConfirmation(script, QMessageBox::Ok);
    SaveAs(script, target);
    AnswerBox(script, "completion_box", QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].localPath, target.string());
    EXPECT_EQ(dialog.requests[0].result, IDOK);
    EXPECT_TRUE(HoldsBytes(target, server->ReadFile(tarvel::app::PackageFileAt(2))));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], Expected("app_tests", kDownloadComplete));
}

// "tls = yes": the package comes over TLS from a server that speaks nothing
// else, its certificate checked against the CA named by SSL_CERT_FILE.
TEST_F(DownloadDialogTest, TlsInTheSettingsFetchesThePackageOverTls) {
    tarvel::test::TlsCertificates certificates;
    ::setenv("SSL_CERT_FILE", certificates.Ca().c_str(), 1);
    // moreSettings repeats "tls = yes" after the tls line that StartServer already writes because
    // a certificate is given.
    StartServer(0, certificates.Server("good"), "tls = yes\n");
    const fs::path target = folder / "saved" / "secure.zip";
    ModalScript script;
    ChooseAndConfirm(script, 3);
    AnswerConfirmation(script, QMessageBox::Ok);
    SaveAs(script, target);
    AnswerBox(script, "completion_box", QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);
    ::unsetenv("SSL_CERT_FILE");

    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_TRUE(dialog.requests[0].secure);
    EXPECT_EQ(dialog.requests[0].result, IDOK);
    EXPECT_TRUE(HoldsBytes(target, server->ReadFile(tarvel::app::PackageFileAt(3))));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], Expected("app_tests", kDownloadComplete));
}

// The box's state when Save As closes decides: ticked passive, cleared active.
struct ModeCase {
    const char* name;
    bool tickedBeforeConfirm;
    bool tickedWhenSaveAsCloses;
};

// gtest prints the parameter by its name instead of by its raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ConnectionModeTest : public DownloadDialogTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ConnectionModeTest, TheCheckBoxAsReadAfterSaveAsChoosesPassiveOrActive) {
    const ModeCase& c = GetParam();
    StartServer();
    ModalScript script;
    // The box is set on the main dialog before Confirm; the SaveAs hook then sets it again while
    // the file dialog is still open.
    script.Then("set the box", [&](QWidget* active) {
        if (!IsActive(dialog, active)) return false;
        Control<QCheckBox>(dialog, kVistaDefaultsId)->setChecked(c.tickedBeforeConfirm);
        return true;
    });
    ChooseAndConfirm(script, 7);
    AnswerConfirmation(script, QMessageBox::Ok);
    SaveAs(script, folder / "saved" / "package.zip",
           [&] { Control<QCheckBox>(dialog, kVistaDefaultsId)->setChecked(c.tickedWhenSaveAsCloses); });
    AnswerBox(script, "completion_box", QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(dialog.requests.size(), 1u);
    // Only the state when Save As closes is expected to count; the state before Confirm makes no
    // difference.
    EXPECT_EQ(dialog.requests[0].passive, c.tickedWhenSaveAsCloses ? TRUE : FALSE);
    EXPECT_EQ(dialog.requests[0].result, IDOK);
    EXPECT_TRUE(HoldsBytes(folder / "saved" / "package.zip", server->ReadFile(tarvel::app::PackageFileAt(7))));
}

const ModeCase kModeCases[] = {
    {"TickedStaysPassive", true, true},
    {"ClearedDuringSaveAsGoesActive", true, false},
    {"TickedDuringSaveAsGoesPassive", false, true},
};
// Test names come from the case names after a '/', which SetUp replaces so each variant gets a
// flat folder.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectionModeTest, testing::ValuesIn(kModeCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct ReplaceCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool replaced;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ExistingFileTest : public DownloadDialogTest, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(ExistingFileTest, AnExistingFileBringsTheReplaceQuestion) {
    const ReplaceCase& c = GetParam();
    StartServer();
    const fs::path target = folder / "saved" / "existing.zip";
    // Text written before the download; in the No case it must still be there byte for byte.
    std::ofstream(target) << "kept content";
    ModalScript script;
    ChooseAndConfirm(script, 5);
    AnswerConfirmation(script, QMessageBox::Ok);
    SaveAs(script, target);
    // The replace question appears after Save As. A completion step is added only for Yes, because
    // with No the transfer ends without one.
    AnswerBox(script, "replace_question", c.answer);
    if (c.replaced) AnswerBox(script, "completion_box", QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], Expected("app_tests", "檔案 '" + target.string() + "' 已存在\n您要取代它嗎?"));
    ASSERT_EQ(dialog.requests.size(), 1u);
    if (c.replaced) {
        EXPECT_EQ(dialog.requests[0].result, IDOK);
        EXPECT_TRUE(HoldsBytes(target, server->ReadFile(tarvel::app::PackageFileAt(5))));
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[2], Expected("app_tests", kDownloadComplete));
    } else {
        // Declining the replacement still counts as one transfer run, but its result must not be
        // IDOK.
        EXPECT_NE(dialog.requests[0].result, IDOK);
        EXPECT_EQ(ReadWhole(target), "kept content");
        EXPECT_EQ(boxes.size(), 2u);
    }
    EXPECT_TRUE(confirmEnabledAfter);
}

const ReplaceCase kReplaceCases[] = {
    {"NoKeepsTheFile", QMessageBox::No, false},
    {"YesReplacesIt", QMessageBox::Yes, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, ExistingFileTest, testing::ValuesIn(kReplaceCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Only the publisher's bytes take the chosen name: a package changed on the
// server after the list was signed is refused with the reason and nothing
// lands; "verify = no" takes it as it comes.
struct VerifyCase {
    const char* name;
    const char* settings;
    bool completes;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class ChangedPackageTest : public DownloadDialogTest, public testing::WithParamInterface<VerifyCase> {};

TEST_P(ChangedPackageTest, IsRefusedUnlessTheCheckIsOff) {
    const VerifyCase& c = GetParam();
    StartServer(0, {}, c.settings);
    const std::string name = tarvel::app::PackageFileAt(4);
    std::string changed = server->ReadFile(name);
    // Flips the lowest bit of byte 1000 and keeps the size, so only the digest differs from the
    // line in the signed list.
    changed[1000] = static_cast<char>(changed[1000] ^ 1);
    server->WriteFile(name, changed);  // same size, other bytes
    const fs::path target = folder / "saved" / "checked.zip";
    ModalScript script;
    ChooseAndConfirm(script, 4);
    AnswerConfirmation(script, QMessageBox::Ok);
    SaveAs(script, target);
    // The step's name only labels the screenshot; either way the second box is answered with Ok.
    AnswerBox(script, c.completes ? "completion_box" : "signature_refused_box", QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(dialog.requests.size(), 1u);
    ASSERT_EQ(boxes.size(), 2u);
    if (c.completes) {
        // With verify = no, the transfer dialog is expected to receive no trusted key path.
        EXPECT_TRUE(dialog.requests[0].trustedKeys.empty());
        EXPECT_EQ(dialog.requests[0].result, IDOK);
        EXPECT_TRUE(HoldsBytes(target, changed));
        EXPECT_EQ(boxes[1], Expected("app_tests", kDownloadComplete));
    } else {
        EXPECT_NE(dialog.requests[0].result, IDOK);
        EXPECT_NE(boxes[1].find("套件簽章檢查失敗：\n下載的檔案內容與簽署的清單不符。"), std::string::npos) << boxes[1];
        // A refused package leaves nothing in the saved folder, not even a partial file.
        EXPECT_TRUE(fs::is_empty(folder / "saved"));
    }
    EXPECT_TRUE(confirmEnabledAfter);
}

const VerifyCase kVerifyCases[] = {
    {"Checked", "", false},
    {"VerifyOff", "verify = no\n", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, ChangedPackageTest, testing::ValuesIn(kVerifyCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A package whose list cannot be recorded (the state folder cannot be made)
// is kept: the completion box, and after it a warning that an older list
// would not be refused later.
TEST_F(DownloadDialogTest, AListThatCannotBeRecordedIsToldAfterTheCompletionBox) {
    StartServer();
    // A regular file given as XDG_STATE_HOME means no folder can be created under it, so the
    // accepted seq cannot be recorded.
    std::ofstream(folder / "not-a-folder") << "x";
    stateHome.emplace("XDG_STATE_HOME", (folder / "not-a-folder").string());
    const fs::path target = folder / "saved" / "kept.zip";
    ModalScript script;
    ChooseAndConfirm(script, 3);
    AnswerConfirmation(script, QMessageBox::Ok);
    SaveAs(script, target);
    AnswerBox(script, "completion_box", QMessageBox::Ok);
    AnswerBox(script, "list_not_recorded_box", QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].result, IDOK);
    EXPECT_TRUE(HoldsBytes(target, server->ReadFile(tarvel::app::PackageFileAt(3))));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1], Expected("app_tests", kDownloadComplete));
    // The warning names the path where the seq would have gone: tarvel-download/accepted-seq under
    // the state home.
    EXPECT_EQ(boxes[2],
              Expected("app_tests", "套件已下載，但無法記錄已接受的清單，無法防止日後收到較舊的清單：\n" +
                                        (folder / "not-a-folder" / "tarvel-download" / "accepted-seq").string()));
    EXPECT_EQ(boxIcons.back(), QMessageBox::Warning);
    EXPECT_TRUE(confirmEnabledAfter);
}

// Settings that do not mention tls speak TLS; a server without it gets no
// password, in clear or otherwise.
TEST_F(DownloadDialogTest, SettingsWithoutTlsNeverSendThePasswordInClear) {
    StartServer();
    // The settings are rewritten without any tls line, while the server StartServer started speaks
    // plain FTP only.
    WriteSettings("[server]\nhost = 127.0.0.1\nport = " + std::to_string(server->port()) + "\npassword = " + kPassword +
                  "\ntrusted_keys = " + PublisherKey().string() + "\n");
    ModalScript script;
    ChooseAndConfirm(script, 3);
    AnswerConfirmation(script, QMessageBox::Ok);
    SaveAs(script, folder / "saved" / "never.zip");
    AnswerBox(script, "no_tls_box", QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_TRUE(dialog.requests[0].secure);
    EXPECT_NE(dialog.requests[0].result, IDOK);
    ASSERT_EQ(boxes.size(), 2u);
    const std::vector<std::string> commands = server->ReceivedCommands();
    // The client asked for TLS with AUTH and, when that failed, never sent PASS.
    EXPECT_TRUE(
        std::any_of(commands.begin(), commands.end(), [](const std::string& c) { return c.starts_with("AUTH"); }));
    EXPECT_TRUE(
        std::none_of(commands.begin(), commands.end(), [](const std::string& c) { return c.starts_with("PASS"); }));
    // Nothing was saved, because no login took place.
    EXPECT_TRUE(fs::is_empty(folder / "saved"));
}

// Each transfer leaves its transcript, the previous one's replaced, for
// its owner alone and without the password.
TEST_F(DownloadDialogTest, TheLastTransferLeavesItsTranscript) {
    StartServer();
    ModalScript script;
    DownloadEach(script, {2, 3});
    BackAndClose(script);
    RunMainDialog(script);

    // The transcript lives under the state home that SetUp set, in tarvel-download.
    const fs::path log = folder / "state" / "tarvel-download" / "last-transfer.log";
    ASSERT_TRUE(fs::exists(log));
    // Owner read and write only, with no other bits set.
    EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const std::string transcript = ReadWhole(log);
    // PASS appears only in masked form, and the final check makes sure the real password appears
    // nowhere in the file.
    EXPECT_NE(transcript.find("> PASS ****\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("> RETR " + std::string(tarvel::app::PackageFileAt(3))), std::string::npos);
    // Only the second transfer's RETR is present, so each transfer replaces the previous
    // transcript rather than adding to it.
    EXPECT_EQ(transcript.find("> RETR " + std::string(tarvel::app::PackageFileAt(2))), std::string::npos);
    EXPECT_NE(transcript.find("< 226 "), std::string::npos);
    EXPECT_EQ(transcript.find(kPassword), std::string::npos);
}

// A password that others may read: one warning in a run, and the download
// goes on.
TEST_F(DownloadDialogTest, APasswordOthersMayReadIsWarnedOfOnce) {
    StartServer();
    // Adds group and others read to the owner-only file that StartServer wrote.
    fs::permissions(folder / "settings.ini", fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    ModalScript script;
    for (int entry : {2, 3}) {
        ChooseAndConfirm(script, entry);
        // The warning step is added only in the first round, between Confirm and the confirmation
        // box; the second round expects no warning.
        if (entry == 2) AnswerBox(script, "password_readable_warning", QMessageBox::Ok);
        AnswerConfirmation(script, QMessageBox::Ok);
        SaveAs(script, folder / "saved" / ("entry" + std::to_string(entry) + ".zip"));
        AnswerBox(script, "completion_box", QMessageBox::Ok);
    }
    BackAndClose(script);
    RunMainDialog(script);

    // Five boxes in order: the warning, then a confirmation and a completion box for each entry.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_NE(boxes[0].find("密碼可被其他使用者讀取"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("chmod 600 '" + (folder / "settings.ini").string() + "'"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxIcons[0], QMessageBox::Warning);
    EXPECT_EQ(boxes[2], Expected("app_tests", kDownloadComplete));
    EXPECT_EQ(boxes[4], Expected("app_tests", kDownloadComplete));
    ASSERT_EQ(dialog.requests.size(), 2u);
    EXPECT_EQ(dialog.requests[1].result, IDOK);
}

TEST_F(DownloadDialogTest, AServerThatIsDownBringsTheFailureMessageAndConfirmComesBack) {
    // No server is started, and the port comes from ClosedPort, so nothing answers there. No
    // trusted_keys is given.
    WriteSettings("[server]\nhost = 127.0.0.1\nport = " + std::to_string(ClosedPort()) + "\npassword = " + kPassword +
                  "\n");
    const fs::path target = folder / "saved" / "never.zip";
    ModalScript script;
    ChooseAndConfirm(script, 3);
    AnswerConfirmation(script, QMessageBox::Ok);
    SaveAs(script, target);
    AnswerBox(script, "failure_box", QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_NE(dialog.requests[0].result, IDOK);
    ASSERT_EQ(boxes.size(), 2u);
    // rfind at position 0 checks that the text starts with the caption and the message prefix;
    // what follows depends on the connection error.
    EXPECT_EQ(boxes[1].rfind("app_tests|連線至伺服器發生錯誤：", 0), 0u) << boxes[1];
    EXPECT_TRUE(confirmEnabledAfter);
    EXPECT_TRUE(confirmShownAfter);
}

// Settings without a usable password: a clear message at Confirm, no login.
struct SettingsCase {
    const char* name;
    const char* settings;  // nullptr: the named file does not exist
    const char* mentions;
    // Owner-only by default; only the WritableByGroup case widens it.
    fs::perms access = fs::perms::owner_read | fs::perms::owner_write;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class UnusableSettingsTest : public DownloadDialogTest, public testing::WithParamInterface<SettingsCase> {};

TEST_P(UnusableSettingsTest, ConfirmExplainsAndNothingIsTransferred) {
    const SettingsCase& c = GetParam();
    if (c.settings != nullptr) {
        // The absent case does not call WriteSettings; it points the variable at a file in the
        // test folder that is never created.
        WriteSettings(c.settings, c.access);
    } else {
        ::setenv("TARVEL_DOWNLOAD_SETTINGS", (folder / "absent.ini").c_str(), 1);
    }
    ModalScript script;
    ChooseAndConfirm(script, 1);
    // The settings problem is the only box expected. It comes at Confirm, before any confirmation
    // box or Save As.
    AnswerBox(script, std::string("settings_problem_") + c.name, QMessageBox::Ok);
    BackAndClose(script);
    RunMainDialog(script);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("app_tests|", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(c.mentions), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(c.settings != nullptr ? "settings.ini" : "absent.ini"), std::string::npos);
    EXPECT_EQ(boxIcons[0], QMessageBox::Critical);
    EXPECT_TRUE(saveAsTitles.empty());
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_TRUE(confirmEnabledAfter);
}

// Each case names a substring its message must contain. BadPort uses 70000, which is above the
// highest TCP port, 65535.
const SettingsCase kSettingsCases[] = {
    {"NoPassword", "[server]\nhost = 127.0.0.1\n", "密碼"},
    {"EmptyPassword", "[server]\npassword =\n", "密碼"},
    {"NamedFileMissing", nullptr, "無法讀取"},
    {"BadPort", "[server]\nport = 70000\npassword = x\n", "連接埠"},
    {"WritableByGroup", "[server]\npassword = x\n", "其他使用者修改",
     fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write},
};
INSTANTIATE_TEST_SUITE_P(Cases, UnusableSettingsTest, testing::ValuesIn(kSettingsCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DownloadDialogTest, ConfirmWithThePromptSelectedOnlyEnablesTheButtonAgain) {
    StartServer();
    bool handled = false;
    ModalScript script;
    script.Then("the default button's command with entry 0", [&](QWidget* active) {
        if (!IsActive(dialog, active)) return false;
        // The command is sent from a zero-delay timer, so it runs in the dialog's own loop after
        // this step returns, with the prompt still selected.
        QTimer::singleShot(0, [&] {
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kConfirmId, BN_CLICKED), 0);
            handled = true;
        });
        return true;
    });
    BackAndClose(script);
    RunMainDialog(script);

    EXPECT_TRUE(handled);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_TRUE(confirmEnabledAfter);
    // After the command, Confirm is enabled but hidden, and no box or transfer has appeared.
    EXPECT_FALSE(confirmShownAfter);
}

TEST_F(DownloadDialogTest, TheApplicationRunsTheMainDialogAndEndsWithIt) {
    StartServer();
    std::string title;
    ModalScript script;
    script.Then("the application's main dialog", [&](QWidget* active) {
        CWnd* main = AfxGetMainWnd();
        if (main == nullptr || !IsActive(*main, active)) return false;
        title = active->windowTitle().toStdString();
        CloseWindow(active);
        return true;
    });
    BOOL result = TRUE;
    // Runs the application's InitInstance, which makes the main window itself; the step finds it
    // through AfxGetMainWnd.
    script.Run([&] { result = theApp.InitInstance(); });

    // Once the dialog has closed, InitInstance is expected to return FALSE and to leave neither a
    // main window nor a modal widget behind.
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(title, "Tarvel 系列軟體下載工具");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.1.0.1");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "tarvel-download");
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
}  // namespace
