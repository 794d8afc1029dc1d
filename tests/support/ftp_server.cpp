/*
 * Runs an external FTP server script as a child process, with flags built from FtpServerOptions,
 * and learns its port from a "PORT <n>" line the child writes to stdout. The constructor either
 * returns with the child listening or throws after stopping it. Stop ends the process with
 * SIGTERM, escalating to SIGKILL, and deletes a root it created. The file helpers and
 * ReceivedCommands read and write the served directory and the command log directly on disk, not
 * over FTP.
 */
#include "tests/support/ftp_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace tarvel::test {
namespace {

// Reads the child's stdout until "PORT <n>\n"; 0 when it does not come within `timeout`.
std::uint16_t WaitForPort(int fd, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string seen;
    while (std::chrono::steady_clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        // At least 1 ms, because a value of 0 or less would make poll return at once or block
        // forever. A poll that finds nothing loops back to re-check the deadline.
        if (::poll(&pfd, 1, static_cast<int>(std::max<long long>(left.count(), 1))) <= 0) continue;
        char chunk[256];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // End of file means the child has closed its stdout, typically by exiting, before it
        // reported a port.
        if (got <= 0) return 0;
        seen.append(chunk, static_cast<std::size_t>(got));
        const std::size_t at = seen.find("PORT ");
        // Waits for the newline, so a number split across reads (for example "PORT 2" then "1\n")
        // is parsed whole. strtoul stops at the first non-digit. A result of 0 is treated as
        // failure.
        if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
            return static_cast<std::uint16_t>(std::strtoul(seen.c_str() + at + 5, nullptr, 10));
        }
    }
    return 0;
}

}  // namespace

FtpServer::FtpServer(FtpServerOptions options) : m_options(std::move(options)) {
    if (m_options.root.empty()) {
        // mkdtemp overwrites the XXXXXX in place with a unique name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-ftp-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create the server's root");
        m_root = pattern;
        m_ownsRoot = true;
    } else {
        m_root = m_options.root;
        // A root supplied by the caller is kept: m_ownsRoot stays false, so Stop does not delete
        // it.
        std::filesystem::create_directories(m_root);
    }

    std::vector<std::string> args = {
        TARVEL_SYSTEM_PYTHON, TARVEL_FTP_SERVER_SCRIPT, "--root", m_root.string(), "--host", m_options.host};
    if (!m_options.user.empty()) {
        args.insert(args.end(), {"--user", m_options.user, "--password", m_options.password});
    }
    if (m_options.anonymous) args.push_back("--anonymous");
    if (m_options.verbose) args.push_back("--verbose");
    if (!m_options.tlsCertificate.empty()) args.insert(args.end(), {"--tls-cert", m_options.tlsCertificate.string()});
    // implicitTls is passed only together with a certificate.
    if (!m_options.tlsCertificate.empty() && m_options.implicitTls) args.push_back("--implicit-tls");
    if (!m_options.commandLog.empty()) args.insert(args.end(), {"--command-log", m_options.commandLog.string()});
    // `any` passes no flag at all.
    if (m_options.dataTlsOrder != FtpServerOptions::DataTlsOrder::any) {
        const bool handshakeFirst = m_options.dataTlsOrder == FtpServerOptions::DataTlsOrder::handshakeFirst;
        args.insert(args.end(), {"--data-tls-order", handshakeFirst ? "handshake-first" : "command-first"});
    }
    // Full lines are only asked for when there is a log to hold them.
    if (!m_options.commandLog.empty() && m_options.commandLogLines) args.push_back("--command-log-lines");
    if (m_options.throttleBytesPerSecond > 0) {
        args.insert(args.end(), {"--throttle", std::to_string(m_options.throttleBytesPerSecond)});
    }
    if (m_options.dataTimeoutSeconds > 0) {
        args.insert(args.end(), {"--data-timeout", std::to_string(m_options.dataTimeoutSeconds)});
    }
    if (m_options.unbufferedUploads) args.push_back("--unbuffered-uploads");
    if (m_options.maxConnectionsPerAddress > 0) {
        args.insert(args.end(), {"--max-cons-per-ip", std::to_string(m_options.maxConnectionsPerAddress)});
    }
    // Only the first port is tested. The last is passed as given, so both must be set.
    if (m_options.passivePortFirst != 0) {
        args.insert(args.end(), {"--passive-ports", std::to_string(m_options.passivePortFirst) + "-" +
                                                        std::to_string(m_options.passivePortLast)});
    }
    // The pointers aim into `args`, which is not changed again before the spawn, so they stay
    // valid.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Both ends are close-on-exec. dup2 gives the child a stdout copy without that flag, so only
    // that copy survives the exec.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        // The spawn failed, so there is no process to signal. Stop then only removes a temporary
        // root.
        m_pid = -1;
        // Stop is called here because the destructor does not run when a constructor throws.
        Stop();
        throw std::runtime_error("cannot start " + args[0]);
    }
    m_port = WaitForPort(out[0], std::chrono::seconds(30));
    ::close(out[0]);
    if (m_port == 0) {
        Stop();
        throw std::runtime_error("the FTP server did not come up");
    }
}

FtpServer::~FtpServer() { Stop(); }

void FtpServer::Stop() {
    // Sends SIGTERM and checks up to 100 times, 50 ms apart (about 5 s), then sends SIGKILL and
    // waits without a limit.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        bool reaped = false;
        for (int i = 0; i < 100 && !reaped; ++i) {
            reaped = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        // Resetting the pid and the ownership flag makes Stop safe to call again, as the
        // destructor does after a failed start.
        m_pid = -1;
    }
    if (m_ownsRoot) {
        std::error_code ignored;
        // Errors are ignored so that cleanup cannot throw from the destructor.
        std::filesystem::remove_all(m_root, ignored);
        m_ownsRoot = false;
    }
}

void FtpServer::WriteFile(const std::string& relativePath, const std::string& content) const {
    const std::filesystem::path path = m_root / relativePath;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when WriteFile returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string FtpServer::ReadFile(const std::string& relativePath) const {
    // A missing file yields an empty string, because the unopened stream supplies no characters.
    std::ifstream in(m_root / relativePath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> FtpServer::ReceivedCommands() const {
    std::vector<std::string> commands;
    // Without a command log, the list is always empty.
    if (m_options.commandLog.empty()) return commands;
    std::ifstream in(m_options.commandLog);
    for (std::string line; std::getline(in, line);) commands.push_back(line);
    return commands;
}

}  // namespace tarvel::test
