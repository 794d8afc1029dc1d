/*
 * Drives the minisign program as a child process through RunToEnd, logging each run to
 * minisign.log in the temporary folder. MakeKey creates the keys and secret folders and then
 * generates a key pair with -W. Sign writes the content to a new numbered folder, signs it with
 * the trusted comment and returns the text of the .minisig file. Any run that exits nonzero throws
 * std::runtime_error carrying the command line and the log.
 */
#include "tests/signed_list/minisign_publisher.h"

#include <stdexcept>

#include "tests/signed_list/run_to_end.h"

namespace tarvel::signed_list::test {
namespace {

// Where CMake found minisign; its name alone, looked up on PATH, otherwise.
std::string MinisignProgram() {
    const std::string configured = TARVEL_MINISIGN;
    // CMake's find_program leaves a value ending in "-NOTFOUND" when the program is not found,
    // which falls back to the plain name here too.
    return configured.empty() || configured.ends_with("-NOTFOUND") ? "minisign" : configured;
}

}  // namespace

void MinisignPublisher::Run(std::vector<std::string> args) const {
    args.insert(args.begin(), MinisignProgram());
    const std::filesystem::path log = m_folder.Path() / "minisign.log";
    if (RunToEnd(args, log) != 0) {
        std::string command;
        // The command is rebuilt with spaces only for the error message.
        for (const std::string& arg : args) command += arg + " ";
        std::string output;
        try {
            // When the log cannot be read, the message points at a missing minisign program
            // instead of showing output.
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
    // -l requests minisign's legacy signature; without it, the prehashed form is made.
    if (form == Form::legacy) args.push_back("-l");
    Run(std::move(args));
    return ReadWholeFile(signature);
}

}  // namespace tarvel::signed_list::test
