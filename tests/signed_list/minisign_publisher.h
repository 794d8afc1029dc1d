// The publisher's side for the tests: Debian's minisign program makes key
// pairs (without a password) and signs files in a temporary folder, as the
// publisher does by hand. Each run is waited for; the folder goes with the
// object.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/signed_list/temp_folder.h"

namespace tarvel::signed_list::test {

class MinisignPublisher {
public:
    enum class Form { prehashed, legacy };

    // MakeKey and Sign throw std::runtime_error, with minisign's output,
    // when it fails.
    MinisignPublisher() = default;

    // Makes the key pair `name`: keys/<name>.pub and secret/<name>.sec.
    void MakeKey(const std::string& name);
    std::filesystem::path PublicKeyFile(const std::string& name) const;
    std::filesystem::path SecretKeyFile(const std::string& name) const;

    // Signs `content` (written as a new file) with key `name` and the trusted
    // comment `comment`; returns the signature file's text.
    std::string Sign(const std::string& name, std::string_view content, const std::string& comment,
                     Form form = Form::prehashed);

    const TempFolder& Folder() const { return m_folder; }

private:
    void Run(std::vector<std::string> args) const;

    TempFolder m_folder;
    int m_signed = 0;
};

}  // namespace tarvel::signed_list::test
