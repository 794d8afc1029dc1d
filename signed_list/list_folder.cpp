/*
 * Decides which folder names a list may carry and which folder a remote path sits in, and compares
 * the two. RemoteFolderName resolves "." and ".." in the path's folder part and checks its last
 * component with IsListFolderName. CheckListFolder compares that result with the list's folder=.
 */
#include "signed_list/list_folder.h"

#include <algorithm>
#include <vector>

namespace tarvel::signed_list {
namespace {

constexpr char kPathSeparator = '/';
constexpr std::string_view kThisFolder = ".";
constexpr std::string_view kParentFolder = "..";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;

bool IsControlOrBlank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Every byte up to and including the space counts, and so does DEL; bytes above 0x7f, as in
    // UTF-8 names, pass.
    return byte <= kFirstPrintable || byte == kDelete;
}

}  // namespace

bool IsListFolderName(std::string_view name) {
    if (name.empty() || name == kThisFolder || name == kParentFolder) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == kPathSeparator || IsControlOrBlank(c); });
}

std::optional<std::string> RemoteFolderName(std::string_view remotePath) {
    const std::size_t lastSlash = remotePath.rfind(kPathSeparator);
    if (lastSlash == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> folders;
    std::string_view rest = remotePath.substr(0, lastSlash);
    while (!rest.empty()) {
        // min turns npos into the size, so the last component runs to the end and the
        // remove_prefix below empties rest.
        const std::size_t slash = std::min(rest.find(kPathSeparator), rest.size());
        const std::string_view component = rest.substr(0, slash);
        rest.remove_prefix(std::min(slash + 1, rest.size()));
        if (component.empty() || component == kThisFolder) continue;
        if (component != kParentFolder) {
            folders.push_back(component);
        } else if (!folders.empty()) {
            folders.pop_back();
        }  // above the login folder or the root, whose names are not known: nothing to step out of
    }
    // Example: "/pub/stable/../testing/tool.zip" keeps pub, then drops stable and keeps testing,
    // so the result is testing.
    if (folders.empty() || !IsListFolderName(folders.back())) return std::nullopt;
    return std::string(folders.back());
}

Problem CheckListFolder(const std::optional<std::string>& listFolder, const std::optional<std::string>& fetchedFrom) {
    if (!listFolder) return Problem::none;
    // An unset fetchedFrom never equals a set listFolder, so a path that names no folder is
    // refused.
    return fetchedFrom == listFolder ? Problem::none : Problem::otherFolder;
}

}  // namespace tarvel::signed_list
