/*
 * Creates a uniquely named folder under the system temporary directory, writes test files into it
 * and reads files back. The destructor removes the folder and everything in it, ignoring any
 * failure. Write takes names relative to the folder, such as "a/b.pub", and creates the folders on
 * the way.
 */
#include "tests/signed_list/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tarvel::signed_list::test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-signed-list-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards the buffer holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a removal failure from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempFolder::Write(const std::filesystem::path& name, std::string_view content) const {
    const std::filesystem::path path = m_path / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // flush fails after either a failed open or a failed write, because both leave the stream in a
    // failed state.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tarvel::signed_list::test
