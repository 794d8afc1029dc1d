// FTP over TLS through the dialog and the example program: with m_bSecure a
// server that speaks only TLS serves the file byte-exact both ways (and
// from the first byte, with m_bImplicitTls), and a server or certificate
// that cannot be trusted ends the connect with its code, what it means and
// OpenSSL's reason before the account is sent; a CA file named for the
// program is the only one it trusts.
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "inet/inet.h"
#include "tests/support/tls_certificates.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

class TransferTlsTest : public TransferTest {
protected:
    static void SetUpTestSuite() {
        TransferTest::SetUpTestSuite();
        s_certificates = std::make_unique<TlsCertificates>();
    }
    static void TearDownTestSuite() {
        s_certificates.reset();
        TransferTest::TearDownTestSuite();
    }
    void SetUp() override {
        TransferTest::SetUp();
        ::setenv("SSL_CERT_FILE", s_certificates->Ca().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        TransferTest::TearDown();
    }

    // A server that requires TLS on the named certificate ("" for plain FTP),
    // from the first byte with `implicitTls`.
    static std::unique_ptr<FtpServer> StartServer(const std::string& certificate, bool implicitTls = false) {
        static int serial = 0;
        FtpServerOptions options;
        if (!certificate.empty()) options.tlsCertificate = s_certificates->Server(certificate);
        options.implicitTls = implicitTls;
        options.commandLog = s_certificates->Dir() / ("transfer-commands-" + std::to_string(++serial) + ".log");
        return std::make_unique<FtpServer>(options);
    }

    void Aim(CFTPTransferDlg& dialog, const FtpServer& server, const std::string& name, BOOL download) const {
        if (download)
            AimDownload(dialog, name, server);
        else
            AimUpload(dialog, name, server);
        dialog.m_bSecure = TRUE;
    }

    struct ProgramRun {
        int status = -1;     // the exit status, or -1 when the program did not exit normally
        std::string errors;  // what it wrote on standard error
    };
    // Runs the example program unattended to download `name` from `server`,
    // with `arguments` added, through env(1) with `environment` (after
    // SSL_CERT_FILE is unset).
    ProgramRun RunProgram(const FtpServer& server, const std::string& name, const std::string& arguments,
                          const std::string& environment = "") const {
        const std::filesystem::path errors = s_certificates->Dir() / "program-stderr.txt";
        const std::string command =
            "env -u SSL_CERT_FILE " + environment + " FTP_TEST_PASSWORD='" + server.password() +
            "' QT_QPA_PLATFORM=offscreen timeout 120 '" TARVEL_FTP_TRANSFER_PROGRAM "' --host " + server.host() +
            " --port " + std::to_string(server.port()) + " --user " + server.user() +
            " --password-env FTP_TEST_PASSWORD --remote /" + name + " --local '" + Local(name).string() +
            "' --unattended " + arguments + " >/dev/null 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadLocal(errors)};
        std::filesystem::remove(errors);
        return run;
    }

    static std::unique_ptr<TlsCertificates> s_certificates;
};

std::unique_ptr<TlsCertificates> TransferTlsTest::s_certificates;

TEST_F(TransferTlsTest, BothWaysByteExactInBothModes) {
    const auto server = StartServer("good");
    for (const BOOL passive : {TRUE, FALSE}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        const std::string content = Pattern(150000, passive ? 51 : 52);
        const std::string down = passive ? "down-passive.bin" : "down-active.bin";
        const std::string up = passive ? "up-passive.bin" : "up-active.bin";
        server->WriteFile(down, content);
        TestTransferDlg download;
        Aim(download, *server, down, TRUE);
        download.m_bPassiveMode = passive;
        DialogDriver downloadDriver;
        EXPECT_EQ(downloadDriver.Run(download), IDOK)
            << (downloadDriver.BoxTexts().empty() ? "" : downloadDriver.BoxTexts()[0]);
        EXPECT_TRUE(SameBytes(ReadLocal(Local(down)), content));

        WriteLocal(Local(up), content);
        TestTransferDlg upload;
        Aim(upload, *server, up, FALSE);
        upload.m_bPassiveMode = passive;
        DialogDriver uploadDriver;
        EXPECT_EQ(uploadDriver.Run(upload), IDOK)
            << (uploadDriver.BoxTexts().empty() ? "" : uploadDriver.BoxTexts()[0]);
        EXPECT_TRUE(SameBytes(server->ReadFile(up), content));
    }
}

// The tool's defaults, TLS over several connections: every connection
// logs in over TLS (AUTH TLS, or from the first byte with m_bImplicitTls)
// and protects its data, and the pieces arrive whole.
TEST_F(TransferTlsTest, PiecesOverSeveralProtectedConnections) {
    constexpr int kConnections = 4;
    for (const BOOL implicitTls : {FALSE, TRUE}) {
        SCOPED_TRACE(implicitTls ? "implicit" : "explicit");
        const auto server = StartServer("good", implicitTls);
        const std::string content = Pattern(9 * 1024 * 1024 + 11, 53);
        const std::string name = implicitTls ? "pieces-implicit.bin" : "pieces.bin";
        server->WriteFile(name, content);
        TestTransferDlg download;
        Aim(download, *server, name, TRUE);
        download.m_bImplicitTls = implicitTls;
        download.m_dwConnections = kConnections;
        DialogDriver driver;
        EXPECT_EQ(driver.Run(download), IDOK) << (driver.BoxTexts().empty() ? "" : driver.BoxTexts()[0]);
        EXPECT_TRUE(SameBytes(ReadLocal(Local(name)), content));
        const std::vector<std::string> commands = server->ReceivedCommands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "AUTH"), implicitTls ? 0 : kConnections);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "PROT"), kConnections);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER"), kConnections);
        EXPECT_GE(std::count(commands.begin(), commands.end(), "REST"), 1);
    }
}

// The box names the code, what it means and, for a certificate, OpenSSL's
// verification error (a server without TLS refuses AUTH: no handshake, its
// reply as the reason).
TEST_F(TransferTlsTest, AServerThatCannotBeTrustedGetsNothingOfTheAccount) {
    struct Case {
        const char* certificate;
        std::string message;
    };
    const auto withReason = [](const char* codeAndMeaning, long verifyError) {
        return std::string("連線至伺服器發生錯誤：") + codeAndMeaning + "：" +
               X509_verify_cert_error_string(verifyError) + ")";
    };
    const Case cases[] = {
        {"", "連線至伺服器發生錯誤：12157 (無法建立加密連線：500 Command \"AUTH\" not understood.)"},
        {"unknown-ca", withReason("12045 (伺服器憑證不受信任", X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN)},
        {"other-name", withReason("12038 (伺服器憑證的名稱不符", X509_V_ERR_IP_ADDRESS_MISMATCH)},
        {"expired", withReason("12037 (伺服器憑證已過期或尚未生效", X509_V_ERR_CERT_HAS_EXPIRED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.certificate ? c.certificate : "plain FTP");
        const auto server = StartServer(c.certificate);
        server->WriteFile("secret.bin", "data");
        TestTransferDlg dialog;
        Aim(dialog, *server, "secret.bin", TRUE);
        DialogDriver driver;
        // Each box as a user sees it.
        const std::string picture = std::string("transfer_tls_failure_") + (*c.certificate ? c.certificate : "plain");
        driver.BeforeEachBox([&picture](const std::string&) { EXPECT_FALSE(SaveBoxScreenshot(picture).empty()); });
        EXPECT_EQ(driver.Run(dialog), IDCANCEL);
        ASSERT_EQ(driver.BoxTexts().size(), 1u);
        EXPECT_EQ(driver.BoxTexts()[0], c.message);
        EXPECT_FALSE(std::filesystem::exists(Local("secret.bin")));
        const auto commands = server->ReceivedCommands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER"), 0);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "PASS"), 0);
    }
}

// The example program: --tls with the CA named by --ca-file (no SSL_CERT_FILE).
TEST_F(TransferTlsTest, TheProgramSpeaksTlsWithItsOwnCaFile) {
    const auto server = StartServer("good");
    const std::string content = Pattern(70000, 53);
    server->WriteFile("program.bin", content);
    // Without the test CA the certificate is not trusted.
    EXPECT_EQ(RunProgram(*server, "program.bin", "--tls").status, 5);  // TLS or certificate refused
    EXPECT_FALSE(std::filesystem::exists(Local("program.bin")));
    EXPECT_EQ(RunProgram(*server, "program.bin", "--tls --ca-file '" + s_certificates->Ca().string() + "'").status, 0);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("program.bin")), content));
}

// An ftps:// URL reaches a server that speaks TLS from the first byte, as
// curl and lftp read it; the same server is refused with another CA.
TEST_F(TransferTlsTest, TheProgramReachesAnImplicitServerByItsUrl) {
    const auto server = StartServer("good", true);
    const std::string content = Pattern(90000, 55);
    server->WriteFile("implicit.bin", content);
    auto run = [&](const std::string& ca) {
        const std::filesystem::path errors = s_certificates->Dir() / "program-stderr.txt";
        const std::string command = "env -u SSL_CERT_FILE FTP_TEST_PASSWORD='" + server->password() +
                                    "' timeout 120 '" TARVEL_FTP_TRANSFER_PROGRAM
                                    "' --unattended --no-ask "
                                    "--password-env FTP_TEST_PASSWORD --ca-file '" +
                                    ca + "' -o '" + Local("implicit.bin").string() + "' 'ftps://" + server->user() +
                                    "@" + server->host() + ":" + std::to_string(server->port()) +
                                    "/implicit.bin' >/dev/null 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        ProgramRun result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadLocal(errors)};
        std::filesystem::remove(errors);
        return result;
    };
    const ProgramRun refused = run(s_certificates->OtherCa().string());
    EXPECT_EQ(refused.status, 5) << refused.errors;
    EXPECT_FALSE(std::filesystem::exists(Local("implicit.bin")));
    const ProgramRun trusted = run(s_certificates->Ca().string());
    EXPECT_EQ(trusted.status, 0) << trusted.errors;
    EXPECT_TRUE(SameBytes(ReadLocal(Local("implicit.bin")), content));
}

// A named CA file is the whole set of trusted CAs: the system's certificate
// folder (here SSL_CERT_DIR, holding the test CA) is then not consulted.
TEST_F(TransferTlsTest, ANamedCaFileReplacesTheSystemsFolder) {
    const auto server = StartServer("good");
    server->WriteFile("folder.bin", Pattern(20000, 54));
    const std::string folder = "SSL_CERT_DIR='" + s_certificates->CaFolder().string() + "'";
    const std::string otherCa = std::string("'").append(s_certificates->OtherCa().string()) + "'";
    struct Case {
        const char* what;
        std::string arguments;
        std::string environment;
        int status;
    };
    for (const Case& c :
         {Case{"the folder alone", "--tls", folder, 0}, Case{"--ca-file", "--tls --ca-file " + otherCa, folder, 5},
          Case{"SSL_CERT_FILE", "--tls", folder + " SSL_CERT_FILE=" + otherCa, 5}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Local("folder.bin"));
        const ProgramRun run = RunProgram(*server, "folder.bin", c.arguments, c.environment);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(std::filesystem::exists(Local("folder.bin")), c.status == 0);
        EXPECT_EQ(run.errors.find("12045") != std::string::npos, c.status != 0) << run.errors;  // untrusted issuer
    }
}

}  // namespace
}  // namespace tarvel::test
