/*
 * Makes the FTPS test certificates by running the configured script with the system Python
 * interpreter on a fresh mkdtemp directory and waiting for it to exit. The directory, with
 * everything the script wrote into it, is removed when the object is destroyed.
 */
#include "tests/support/tls_certificates.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace tarvel::test {

TlsCertificates::TlsCertificates() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-tls-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create the certificates' directory");
    m_dir = pattern;
    std::vector<std::string> args = {TARVEL_SYSTEM_PYTHON, TARVEL_TLS_CERTIFICATES_SCRIPT, m_dir.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    // A failure to spawn, a failure to reap, or an abnormal or nonzero exit removes the directory
    // before throwing, because the destructor does not run for a constructor that throws.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        throw std::runtime_error("cannot make the test certificates");
    }
}

TlsCertificates::~TlsCertificates() {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

}  // namespace tarvel::test
