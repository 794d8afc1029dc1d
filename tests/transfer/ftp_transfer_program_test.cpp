// ftp-transfer run as a script would run it: its exit status, the file it
// leaves and what it writes on standard error, also where there is no
// display and where standard error is a terminal.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/signed_list/minisign_publisher.h"
#include "tests/transfer/scripted_ftp.h"
#include "tests/transfer/transfer_fixture.h"

extern char** environ;

namespace tarvel::test {
namespace {

constexpr auto kProgramBound = std::chrono::seconds(120);

struct ProgramRun {
    int status = -1;     // the exit status, or -1 when the program did not exit normally
    std::string errors;  // what it wrote on standard error
};

int ExitStatus(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

// A port of 127.0.0.1 that nobody listens on: one just bound and let go.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 1;
}

// Runs the program with `arguments` and `environment`, its standard error on a
// pseudo-terminal in raw mode (so that the bytes arrive as written), stdin
// and stdout on /dev/null. Killed when it outlives kProgramBound.
ProgramRun RunOnTerminal(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    ProgramRun run;
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char sideName[128] = {};
    const int side = terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0 &&
                             ::ptsname_r(terminal, sideName, sizeof sideName) == 0
                         ? ::open(sideName, O_RDWR | O_NOCTTY | O_CLOEXEC)
                         : -1;
    if (side < 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        if (terminal >= 0) ::close(terminal);
        return run;
    }
    termios mode{};
    ::tcgetattr(side, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(side, TCSANOW, &mode);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, side, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(TARVEL_FTP_TRANSFER_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, TARVEL_FTP_TRANSFER_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(side);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start the program: " << std::strerror(spawned);
        ::close(terminal);
        return run;
    }

    // Read until the program's side of the terminal is closed (EIO).
    const auto deadline = std::chrono::steady_clock::now() + kProgramBound;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "the program did not end within " << kProgramBound.count() << " s";
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got > 0) {
            run.errors.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    int waitStatus = 0;
    ::waitpid(pid, &waitStatus, 0);
    ::close(terminal);
    run.status = ExitStatus(waitStatus);
    return run;
}

class FtpTransferProgramTest : public TransferTest {
protected:
    // The arguments of an unattended download of `name` from `server` into
    // the local folder, the password in FTP_TEST_PASSWORD.
    std::vector<std::string> UnattendedArguments(const FtpServer& server, const std::string& name) const {
        return {"--unattended",
                "--host",
                server.host(),
                "--port",
                std::to_string(server.port()),
                "--user",
                server.user(),
                "--password-env",
                "FTP_TEST_PASSWORD",
                "--remote",
                "/" + name,
                "--local",
                Local(name).string()};
    }
    // Runs the program with `arguments` through env(1) with `environment`
    // ("-u NAME" first, then settings), the password of `server` in
    // FTP_TEST_PASSWORD.
    // In `folder` when one is given.
    ProgramRun RunProgram(const std::string& arguments, const std::string& environment = "QT_QPA_PLATFORM=offscreen",
                          const FtpServer& server = Server(), const std::filesystem::path& folder = {}) const {
        const std::filesystem::path errors = Local("program-stderr.txt");
        const std::string command = (folder.empty() ? std::string() : "cd '" + folder.string() + "' && ") + "env " +
                                    environment + " FTP_TEST_PASSWORD='" + server.password() +
                                    "' timeout 120 '" TARVEL_FTP_TRANSFER_PROGRAM "' " + arguments + " >/dev/null 2>'" +
                                    errors.string() + "'";
        ProgramRun run;
        run.status = ExitStatus(std::system(command.c_str()));
        run.errors = ReadLocal(errors);
        std::filesystem::remove(errors);
        return run;
    }
    // Starts `arguments` (the program first) without waiting for it, its
    // output dropped, offscreen, the password of `server` in FTP_TEST_PASSWORD,
    // in the test's own environment otherwise (a sanitizer's options with it).
    static void SpawnQuietly(std::vector<std::string> arguments, const FtpServer& server, pid_t& pid) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::string password = "FTP_TEST_PASSWORD=" + server.password();
        std::string platform = "QT_QPA_PLATFORM=offscreen";
        std::vector<char*> envp{password.data(), platform.data()};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view name(*variable);
            if (!name.starts_with("FTP_TEST_PASSWORD=") && !name.starts_with("QT_QPA_PLATFORM=")) {
                envp.push_back(*variable);
            }
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);
    }
    // The URL of `name` (escaped as given) on `server`, with its user.
    static std::string Url(const std::string& escapedName, const FtpServer& server = Server()) {
        return "'ftp://" + server.user() + "@" + server.host() + ":" + std::to_string(server.port()) + "/" +
               escapedName + "'";
    }
    // Starts an unattended download of `name` from `server` that replaces the local file.
    void SpawnReplacingDownload(const FtpServer& server, const std::string& name, pid_t& pid) const {
        std::vector<std::string> arguments = UnattendedArguments(server, name);
        arguments.insert(arguments.begin(), {TARVEL_FTP_TRANSFER_PROGRAM, "--no-ask"});
        SpawnQuietly(arguments, server, pid);
    }
    // The downloads' new files in the local folder, those with bytes in them alone when `filled`.
    std::vector<std::filesystem::path> PartialDownloads(bool filled = false) const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_localDir)) {
            std::error_code error;  // the file may go while it is looked at
            if (entry.path().filename().string().ends_with(".partial-download") &&
                (!filled || (entry.file_size(error) > 0 && !error)))
                found.push_back(entry.path());
        }
        return found;
    }
    // Waits until some of a download has reached its new file; empty when none did within kProgramBound.
    std::filesystem::path WaitForPartialDownload() const {
        const auto deadline = std::chrono::steady_clock::now() + kProgramBound;
        for (;;) {
            const std::vector<std::filesystem::path> found = PartialDownloads(true);
            if (!found.empty()) return found.back();
            if (std::chrono::steady_clock::now() >= deadline) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string Target(const std::string& name, const FtpServer& server = Server()) const {
        return "--host " + server.host() + " --port " + std::to_string(server.port()) + " --user " + server.user() +
               " --password-env FTP_TEST_PASSWORD --remote /" + name + " --local '" + Local(name).string() + "'";
    }
};

TEST_F(FtpTransferProgramTest, ExitStatusTellsCompletedFailedOrMisused) {
    const std::string content = Pattern(40000, 31);
    Server().WriteFile("program.bin", content);
    EXPECT_EQ(RunProgram(Target("program.bin")).status, 0);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("program.bin")), content));

    WriteLocal(Local("program-up.bin"), content);
    EXPECT_EQ(RunProgram("--upload " + Target("program-up.bin")).status, 0);
    EXPECT_TRUE(SameBytes(Server().ReadFile("program-up.bin"), content));

    EXPECT_EQ(RunProgram("--host 127.0.0.1 --remote /x").status, 2);
}

// URLs as curl takes them: a user and port, escapes for a space and Chinese
// characters, -o and -O (the remote name in the current folder), an upload
// with --upload FILE URL. Standard error, a file here, gets one summary line
// and no carriage return; --quiet leaves even that out.
TEST_F(FtpTransferProgramTest, UrlsWithEscapedNamesOutputAndRemoteName) {
    const std::string content = Pattern(70000, 17);
    const std::string name = "套件 1.zip";
    const std::string escaped = "%E5%A5%97%E4%BB%B6%201.zip";
    Server().WriteFile(name, content);

    const ProgramRun output = RunProgram("--unattended --password-env FTP_TEST_PASSWORD -o '" +
                                         Local("saved.zip").string() + "' " + Url(escaped));
    EXPECT_EQ(output.status, 0) << output.errors;
    EXPECT_TRUE(SameBytes(ReadLocal(Local("saved.zip")), content));
    EXPECT_EQ(output.errors.find('\r'), std::string::npos) << output.errors;
    EXPECT_TRUE(output.errors.starts_with("ftp-transfer: downloaded 68.4 KiB (70000 bytes) in ")) << output.errors;
    EXPECT_EQ(std::count(output.errors.begin(), output.errors.end(), '\n'), 1) << output.errors;

    const ProgramRun remoteName = RunProgram("--unattended --password-env FTP_TEST_PASSWORD --quiet -O " + Url(escaped),
                                             "QT_QPA_PLATFORM=offscreen", Server(), m_localDir);
    EXPECT_EQ(remoteName.status, 0) << remoteName.errors;
    EXPECT_EQ(remoteName.errors, "");
    EXPECT_TRUE(SameBytes(ReadLocal(Local(name)), content));

    WriteLocal(Local("up load.zip"), content);
    const ProgramRun upload = RunProgram("--unattended --password-env FTP_TEST_PASSWORD -q --upload '" +
                                         Local("up load.zip").string() + "' " + Url("in%20box.zip"));
    EXPECT_EQ(upload.status, 0) << upload.errors;
    EXPECT_TRUE(SameBytes(Server().ReadFile("in box.zip"), content));
}

// Each class of failure ends with its own exit status, from a real failure
// against the real server; nothing is left at the local name. Bad URLs are
// usage errors before anything is fetched.
TEST_F(FtpTransferProgramTest, ExitStatusTellsTheClassOfTheFailure) {
    Server().WriteFile("there.bin", Pattern(3000, 41));
    WriteLocal(Local("kept.bin"), "the user's own");
    const int closedPort = ClosedPort();
    struct Case {
        const char* name;
        std::string arguments;
        std::string environment;
        int status;
    };
    const std::string offscreen = "QT_QPA_PLATFORM=offscreen";
    const std::string local = " -o '" + Local("got.bin").string() + "' ";
    const Case cases[] = {
        {"usage: another scheme", local + "'http://127.0.0.1/there.bin'", offscreen, 2},
        {"usage: a folder", local + "'ftp://127.0.0.1/pub/'", offscreen, 2},
        {"usage: bad escape", local + "'ftp://127.0.0.1/a%2'", offscreen, 2},
        {"local file", " -o '" + Local("no-such-folder/got.bin").string() + "' " + Url("there.bin"), offscreen, 3},
        {"unreachable", local + "'ftp://127.0.0.1:" + std::to_string(closedPort) + "/there.bin'", offscreen, 4},
        {"TLS refused", " --tls" + local + Url("there.bin"), offscreen, 5},
        {"login refused", " --password-env WRONG_PASSWORD" + local + Url("there.bin"),
         offscreen + " WRONG_PASSWORD=not-it", 6},
        {"remote file missing", local + Url("absent.bin"), offscreen, 8},
        {"declined", " -o '" + Local("kept.bin").string() + "' " + Url("there.bin"), offscreen, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string password = c.status == 6 ? "" : " --password-env FTP_TEST_PASSWORD";
        const ProgramRun run = RunProgram("--unattended" + password + c.arguments, c.environment);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find("ftp-transfer: "), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(Local("got.bin")));
    }
    EXPECT_EQ(ReadLocal(Local("kept.bin")), "the user's own");
}

// SIGTERM (as Ctrl-C's SIGINT) presses Cancel: the run ends as cancelled,
// its new file removed and the user's file untouched.
TEST_F(FtpTransferProgramTest, ASignalCancelsTheRun) {
    FtpServerOptions slow;
    slow.throttleBytesPerSecond = 64 * 1024;
    FtpServer server(slow);
    server.WriteFile("signalled.bin", Pattern(1024 * 1024, 21));
    const std::string original = Pattern(5000, 22);
    WriteLocal(Local("signalled.bin"), original);

    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(SpawnReplacingDownload(server, "signalled.bin", pid));
    const std::filesystem::path partial = WaitForPartialDownload();
    ::kill(pid, SIGTERM);
    int waitStatus = 0;
    ::waitpid(pid, &waitStatus, 0);
    ASSERT_FALSE(partial.empty()) << "no download reached the folder";
    EXPECT_EQ(ExitStatus(waitStatus), 10);
    EXPECT_TRUE(PartialDownloads().empty());
    EXPECT_TRUE(SameBytes(ReadLocal(Local("signalled.bin")), original));
}

// --verify-with keys another user could change are refused before anything
// is fetched: a key file group and others may write, a folder they may add
// to. Each is named with the command that leaves it to the user, and no file
// is made. The same key left to its owner gets past the keys (to the list
// this server does not have).
TEST_F(FtpTransferProgramTest, KeysAnotherUserCouldChangeAreRefused) {
    Server().WriteFile("keys.bin", Pattern(20000, 12));
    signed_list::test::MinisignPublisher publisher;
    publisher.MakeKey("publisher");
    const std::filesystem::path key = publisher.PublicKeyFile("publisher");
    const std::filesystem::path folder = key.parent_path();
    struct Case {
        const char* name;
        std::filesystem::path keys;
        unsigned fileMode;
        unsigned folderMode;
        bool refused;
    };
    const Case cases[] = {
        {"key file 0666", key, 0666, 0755, true},
        {"keys folder 0777", folder, 0644, 0777, true},
        {"key file 0644 in a folder 0755", folder, 0644, 0755, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::permissions(key, static_cast<std::filesystem::perms>(c.fileMode));
        std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(c.folderMode));
        const ProgramRun run = RunProgram("--unattended --verify-with '" + c.keys.string() + "' " + Target("keys.bin"));
        EXPECT_EQ(run.status, 9) << run.errors;
        const std::string said = c.refused ? "信任的金鑰或其資料夾可被其他使用者修改，為了安全不予採用。\n"
                                             "請確認金鑰無誤後，執行以下指令只讓自己可以修改：\n    chmod go-w '" +
                                                 c.keys.string() + "'"
                                           : std::string("伺服器上找不到發行者簽署的套件清單。");
        EXPECT_NE(run.errors.find(said), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(Local("keys.bin")));
    }
}

// With no display and no platform named, an unattended run goes offscreen by
// itself; one that would show the dialog ends with a one-line explanation.
TEST_F(FtpTransferProgramTest, WithoutDisplayOnlyUnattendedRunsProceed) {
    const std::string content = Pattern(30000, 7);
    Server().WriteFile("headless.bin", content);
    const std::string noDisplay = "-u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY";

    const ProgramRun unattended = RunProgram("--unattended " + Target("headless.bin"), noDisplay);
    EXPECT_EQ(unattended.status, 0) << unattended.errors;
    // Nothing but the program's own summary.
    EXPECT_TRUE(unattended.errors.starts_with("ftp-transfer: downloaded ")) << unattended.errors;
    EXPECT_TRUE(SameBytes(ReadLocal(Local("headless.bin")), content));
    std::filesystem::remove(Local("headless.bin"));

    const ProgramRun attended = RunProgram(Target("headless.bin"), noDisplay);
    EXPECT_EQ(attended.status, 1);
    EXPECT_NE(attended.errors.find("ftp-transfer: no display"), std::string::npos) << attended.errors;
    EXPECT_FALSE(std::filesystem::exists(Local("headless.bin")));
}

// --verbose: the whole dialogue on standard error, the password masked.
TEST_F(FtpTransferProgramTest, VerboseShowsTheDialogueWithoutThePassword) {
    Server().WriteFile("verbose.bin", Pattern(20000, 3));
    const ProgramRun run = RunProgram("--unattended --verbose " + Target("verbose.bin"));
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const std::string wanted : {"\n> USER ", "\n> PASS ****\n", "\n> RETR /verbose.bin\n", "\n< 226 "}) {
        EXPECT_NE(run.errors.find(wanted), std::string::npos) << wanted << " in\n" << run.errors;
    }
    EXPECT_EQ(run.errors.find(Server().password()), std::string::npos);
}

// A reply that would retitle and clear the terminal reaches standard error
// only as visible escapes.
TEST_F(FtpTransferProgramTest, ServerReplyCannotDriveTheTerminal) {
    FakeFtpPeer peer([](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"RETR", ReplyWith("550 \x1b]0;owned\x07\x1b[2J\xc2\x9b"
                                                   "0m fake\r\n")}});
    });
    const std::string target = "--unattended --host 127.0.0.1 --port " + std::to_string(peer.port()) +
                               " --user tester --password-env FTP_TEST_PASSWORD --remote /escape.bin --local '" +
                               Local("escape.bin").string() + "'";
    const ProgramRun run = RunProgram(target);
    EXPECT_EQ(run.status, 8);
    EXPECT_EQ(run.errors.find_first_of("\x1b\x07"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("\xc2\x9b"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("550 \\x1b]0;owned\\x07\\x1b[2J\\u009b0m fake"), std::string::npos) << run.errors;
}

// --verbose prints the server's greeting only as the trace escaped it: ESC,
// BEL, a C1 control (in UTF-8 and as a raw byte) and a right-to-left override
// reach standard error as visible escapes, Chinese text as it is.
TEST_F(FtpTransferProgramTest, VerboseTraceCannotDriveTheTerminal) {
    FakeFtpPeer peer([](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"RETR", ReplyWith("550 No such file.\r\n")}},
                      "220 \x1b]0;owned\x07 \xc2\x9b"
                      "2J \x9b"
                      "2J \xe2\x80\xae"
                      "txt.exe 歡迎\r\n");
    });
    const std::string target = "--unattended --verbose --host 127.0.0.1 --port " + std::to_string(peer.port()) +
                               " --user tester --password-env FTP_TEST_PASSWORD --remote /greeting.bin --local '" +
                               Local("greeting.bin").string() + "'";
    const ProgramRun run = RunProgram(target);
    EXPECT_EQ(run.status, 8);
    EXPECT_NE(run.errors.find("\n< 220 \\x1b]0;owned\\x07 \\u009b2J \\x9b2J \\u202etxt.exe 歡迎\n"), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find_first_of("\x1b\x07"), std::string::npos) << run.errors;
    for (const std::string raw : {"\xc2\x9b",
                                  "\x9b"
                                  "2J",
                                  "\xe2\x80\xae"}) {
        EXPECT_EQ(run.errors.find(raw), std::string::npos) << run.errors;
    }
}

// A server that turns the first connection away at the greeting ("too many
// connections") is tried again with --retries, and --verbose tells why.
TEST_F(FtpTransferProgramTest, RefusedGreetingIsTriedAgainAndTheTraceSaysSo) {
    const std::string content = Pattern(5000, 51);
    std::atomic<int> sessions{0};
    FakeFtpPeer peer(
        [&](FakeFtpPeer::Session& session) {
            if (sessions++ == 0) {
                session.Send("421 Too many connections.\r\n");
                return;
            }
            ServeCommands(session, {{"RETR", SendFile(content)}});
        },
        2);
    const std::string target = "--unattended --verbose --retries 2 --host 127.0.0.1 --port " +
                               std::to_string(peer.port()) +
                               " --user tester --password-env FTP_TEST_PASSWORD --remote /busy.bin --local '" +
                               Local("busy.bin").string() + "'";
    const ProgramRun run = RunProgram(target);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(sessions.load(), 2);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("busy.bin")), content));
    EXPECT_NE(run.errors.find("Attempt 1 failed (error 12003, reply 421): trying again in 2 s (attempt 2 of 3)"),
              std::string::npos)
        << run.errors;
}

// On a terminal the progress is one line rewritten in place and ended at the
// finish; elsewhere standard error carries none of it.
TEST_F(FtpTransferProgramTest, ProgressLineOnlyOnTerminal) {
    FtpServerOptions slow;
    slow.throttleBytesPerSecond = 64 * 1024;
    FtpServer server(slow);
    const std::string content = Pattern(256 * 1024, 5);
    server.WriteFile("slow.bin", content);
    server.WriteFile("slow-piped.bin", content);

    std::vector<std::string> environment;
    for (char** setting = environ; *setting != nullptr; ++setting) {
        const std::string_view entry(*setting);
        if (!entry.starts_with("QT_QPA_PLATFORM=") && !entry.starts_with("FTP_TEST_PASSWORD="))
            environment.emplace_back(entry);
    }
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("FTP_TEST_PASSWORD=" + server.password());
    const std::vector<std::string> arguments = UnattendedArguments(server, "slow.bin");
    const ProgramRun onTerminal = RunOnTerminal(arguments, environment);
    EXPECT_EQ(onTerminal.status, 0) << onTerminal.errors;
    EXPECT_TRUE(SameBytes(ReadLocal(Local("slow.bin")), content));
    EXPECT_NE(onTerminal.errors.find('\r'), std::string::npos) << onTerminal.errors;
    EXPECT_NE(onTerminal.errors.find("100%"), std::string::npos) << onTerminal.errors;
    ASSERT_FALSE(onTerminal.errors.empty());
    EXPECT_EQ(onTerminal.errors.back(), '\n') << onTerminal.errors;

    const ProgramRun piped =
        RunProgram("--unattended " + Target("slow-piped.bin", server), "QT_QPA_PLATFORM=offscreen", server);
    EXPECT_EQ(piped.status, 0) << piped.errors;
    EXPECT_TRUE(SameBytes(ReadLocal(Local("slow-piped.bin")), content));
    EXPECT_EQ(piped.errors.find('\r'), std::string::npos) << piped.errors;
}

// Under umask 0 the new file is 0600 every time it is looked at while it
// fills (the mode was given in its create call, not narrowed after), and it
// is widened only as it takes the target's name: to the replaced file's mode,
// or to what the umask gives a new file.
TEST_F(FtpTransferProgramTest, TheNewFileIsPrivateUntilItTakesItsName) {
    FtpServerOptions slow;
    slow.throttleBytesPerSecond = 64 * 1024;
    FtpServer server(slow);
    const std::string content = Pattern(256 * 1024, 13);
    server.WriteFile("private.bin", content);
    struct Case {
        const char* name;
        std::filesystem::perms before;  // none: no file at the target
        std::filesystem::perms after;
    };
    const Case cases[] = {
        {"new file", std::filesystem::perms::none, std::filesystem::perms(0666)},
        {"replaces a 0640 file", std::filesystem::perms(0640), std::filesystem::perms(0640)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Local("private.bin"));
        if (c.before != std::filesystem::perms::none) {
            WriteLocal(Local("private.bin"), "before");
            std::filesystem::permissions(Local("private.bin"), c.before);
        }
        std::vector<std::string> arguments = UnattendedArguments(server, "private.bin");
        arguments.insert(arguments.begin(),
                         {"/bin/sh", "-c", "umask 0 && exec \"$@\"", "sh", TARVEL_FTP_TRANSFER_PROGRAM, "--no-ask"});
        pid_t pid = -1;
        ASSERT_NO_FATAL_FAILURE(SpawnQuietly(arguments, server, pid));

        // The modes of the new file each time it is seen, until the program ends.
        std::vector<std::filesystem::perms> seen;
        int waitStatus = 0;
        const auto deadline = std::chrono::steady_clock::now() + kProgramBound;
        while (::waitpid(pid, &waitStatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the program did not end within " << kProgramBound.count() << " s";
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &waitStatus, 0);
                break;
            }
            for (const auto& entry : std::filesystem::directory_iterator(m_localDir)) {
                std::error_code error;  // the file may go while it is looked at
                const auto status = std::filesystem::symlink_status(entry.path(), error);
                if (!error && entry.path().filename().string().ends_with(".partial-download"))
                    seen.push_back(status.permissions());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(ExitStatus(waitStatus), 0);
        EXPECT_TRUE(SameBytes(ReadLocal(Local("private.bin")), content));
        EXPECT_EQ(std::filesystem::status(Local("private.bin")).permissions(), c.after);
        EXPECT_FALSE(seen.empty()) << "the new file was never seen";
        const auto wider = std::ranges::count_if(seen, [](auto mode) { return mode != std::filesystem::perms(0600); });
        EXPECT_EQ(wider, 0) << "times not 0600, of " << seen.size();
    }
}

// Killed in the middle of replacing a file, the program leaves the user's
// file exactly as it was; only its own new file, named for what it is, may
// stay beside it.
TEST_F(FtpTransferProgramTest, KilledMidTransferLeavesTheUsersFile) {
    FtpServerOptions slow;
    slow.throttleBytesPerSecond = 64 * 1024;
    FtpServer server(slow);
    server.WriteFile("killed.bin", Pattern(1024 * 1024, 9));
    const std::string original = Pattern(9000, 10);
    WriteLocal(Local("killed.bin"), original);

    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(SpawnReplacingDownload(server, "killed.bin", pid));
    const std::filesystem::path partial = WaitForPartialDownload();
    ::kill(pid, SIGKILL);
    int waitStatus = 0;
    ::waitpid(pid, &waitStatus, 0);
    ASSERT_FALSE(partial.empty()) << "no download reached the folder";
    EXPECT_EQ(partial.filename().string().rfind("killed.bin.", 0), 0u) << partial;
    EXPECT_TRUE(SameBytes(ReadLocal(Local("killed.bin")), original));
}

// Killed in the middle of a download over several connections, the program
// leaves its partial file and the record of the ranges done; the next run
// with --continue fetches only the rest, says so, and leaves nothing but the
// file behind it.
TEST_F(FtpTransferProgramTest, AKilledDownloadIsContinuedByTheNextRun) {
    FtpServerOptions slow;
    slow.throttleBytesPerSecond = 1024 * 1024;
    FtpServer server(slow);
    const std::string content = Pattern(9 * 1024 * 1024 + 5, 11);
    server.WriteFile("resumed.zip", content);
    const std::filesystem::path record = Local("resumed.zip.partial-download-state");

    std::vector<std::string> arguments = UnattendedArguments(server, "resumed.zip");
    arguments.insert(arguments.begin(), {TARVEL_FTP_TRANSFER_PROGRAM, "--connections", "4"});
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(SpawnQuietly(arguments, server, pid));
    // Until the record claims some of each of two pieces (its second writing at least).
    const auto deadline = std::chrono::steady_clock::now() + kProgramBound;
    auto claimsTwoRanges = [&] {
        const std::string text = ReadLocal(record);
        const auto first = text.find("\ndone ");
        return first != std::string::npos && text.find("\ndone ", first + 1) != std::string::npos;
    };
    while (!claimsTwoRanges() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    int waitStatus = 0;
    ::waitpid(pid, &waitStatus, 0);
    ASSERT_TRUE(claimsTwoRanges()) << ReadLocal(record);

    const ProgramRun run =
        RunProgram("--unattended --verbose --continue --connections 4 " + Target("resumed.zip", server),
                   "QT_QPA_PLATFORM=offscreen", server);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("Continuing a partial download kept by an earlier run"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Continued a partial download kept from an earlier run."), std::string::npos);
    // Only what the killed run had not fetched is fetched again.
    const auto fetching = run.errors.find("Fetching ");
    ASSERT_NE(fetching, std::string::npos) << run.errors;
    EXPECT_LT(std::stoull(run.errors.substr(fetching + 9)), content.size());
    EXPECT_TRUE(SameBytes(ReadLocal(Local("resumed.zip")), content));
    EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"resumed.zip"});
}

}  // namespace
}  // namespace tarvel::test
