#include "tests/signed_list/minisign_publisher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

extern char** environ;

namespace tarvel::signed_list::test {
namespace {

// Where CMake found minisign; its name alone, looked up on PATH, otherwise.
std::string MinisignProgram() {
    const std::string configured = TARVEL_MINISIGN;
    return configured.empty() || configured.ends_with("-NOTFOUND") ? "minisign" : configured;
}

// Runs `args` with no input and its output in `log`; the exit status, or -1
// when it could not start or did not exit by itself.
int RunToEnd(std::vector<std::string>& args, const std::filesystem::path& log) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

void MinisignPublisher::Run(std::vector<std::string> args) const {
    args.insert(args.begin(), MinisignProgram());
    const std::filesystem::path log = m_folder.Path() / "minisign.log";
    if (RunToEnd(args, log) != 0) {
        std::string command;
        for (const std::string& arg : args) command += arg + " ";
        std::string output;
        try {
            output = ReadWholeFile(log);
        } catch (const std::runtime_error&) {
            output = "(no output; is Debian's minisign installed?)";
        }
        throw std::runtime_error("failed: " + command + "\n" + output);
    }
}

std::filesystem::path MinisignPublisher::PublicKeyFile(const std::string& name) const {
    return m_folder.Path() / "keys" / (name + ".pub");
}

std::filesystem::path MinisignPublisher::SecretKeyFile(const std::string& name) const {
    return m_folder.Path() / "secret" / (name + ".sec");
}

void MinisignPublisher::MakeKey(const std::string& name) {
    std::filesystem::create_directories(PublicKeyFile(name).parent_path());
    std::filesystem::create_directories(SecretKeyFile(name).parent_path());
    Run({"-G", "-W", "-p", PublicKeyFile(name).string(), "-s", SecretKeyFile(name).string()});
}

std::string MinisignPublisher::Sign(const std::string& name, std::string_view content, const std::string& comment,
                                    Form form) {
    const std::filesystem::path list =
        m_folder.Write(std::filesystem::path("signed") / std::to_string(++m_signed) / "SHA256SUMS", content);
    const std::filesystem::path signature = list.string() + ".minisig";
    std::vector<std::string> args = {
        "-S", "-W", "-s", SecretKeyFile(name).string(), "-m", list.string(), "-x", signature.string(), "-t", comment};
    if (form == Form::legacy) args.push_back("-l");
    Run(std::move(args));
    return ReadWholeFile(signature);
}

}  // namespace tarvel::signed_list::test
