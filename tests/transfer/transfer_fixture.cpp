#include "tests/transfer/transfer_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "platform/ui/application.h"

namespace tarvel::test {

std::unique_ptr<FtpServer> TransferTest::s_server;

std::string ReadLocal(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteLocal(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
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
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

void TransferTest::SetUpTestSuite() {
    tarvel::ui::EnsureApplication();
    FtpServerOptions options;
    options.anonymous = true;
    s_server = std::make_unique<FtpServer>(options);
}

void TransferTest::TearDownTestSuite() { s_server.reset(); }

void TransferTest::SetUp() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (auto& c : name) {
        if (c == '/') c = '_';
    }
    m_localDir = std::filesystem::temp_directory_path() / ("tarvel_transfer_" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(m_localDir);
    std::filesystem::create_directories(m_localDir);
}

void TransferTest::TearDown() {
    std::filesystem::remove_all(m_localDir);
    // The process's folder goes with its last test; remove() leaves it while
    // another test of this process still has a folder in it.
    std::error_code ignored;
    std::filesystem::remove(m_localDir.parent_path(), ignored);
}

void TransferTest::AimDownload(CFTPTransferDlg& dialog, const std::string& name, const FtpServer& server) const {
    dialog.m_bIsDownload = TRUE;
    dialog.m_strHost = server.host().c_str();
    dialog.m_nServerPort = server.port();
    dialog.m_strAccount = server.user().c_str();
    dialog.m_strPassword = server.password().c_str();
    dialog.m_strRemotePath = ("/" + name).c_str();
    dialog.m_strLocalPath = Local(name).c_str();
}

void TransferTest::AimUpload(CFTPTransferDlg& dialog, const std::string& name, const FtpServer& server) const {
    AimDownload(dialog, name, server);
    dialog.m_bIsDownload = FALSE;
}

}  // namespace tarvel::test
