// A private folder under the temporary directory for one test's files,
// removed with everything in it.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarvel::signed_list::test {

class TempFolder {
public:
    // Throws std::runtime_error when it cannot be made.
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Writes `content` as the file `name` in the folder (folders on the way
    // made) and returns its path.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view content) const;

private:
    std::filesystem::path m_path;
};

// The whole of a file; throws std::runtime_error when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace tarvel::signed_list::test
