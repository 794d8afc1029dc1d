/*
 * Checks RemoteFolderName, which resolves ".", ".." and doubled slashes in a remote path and
 * returns the name of the folder holding the file. It returns nothing when the file sits directly
 * in the starting or root folder, or when the folder name has a space. Also checks
 * CheckListFolder: a list naming a folder is accepted only when fetched from that folder, matching
 * case exactly, while a list naming none is accepted from anywhere.
 */
#include "signed_list/list_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/signed_list/print_problem.h"

namespace tarvel::signed_list {
namespace {

TEST(ListFolder, TheLastFolderOfTheRemotePath) {
    struct Case {
        std::string path;
        std::optional<std::string> folder;
    };
    // Only the final folder counts, so "../stable/tool.zip" still gives "stable", while
    // "stable/../tool.zip" resolves to a file with no folder before it.
    const Case cases[] = {
        {"/pub/stable/tool.zip", "stable"},
        {"stable/tool.zip", "stable"},
        {"/pub/stable//tool.zip", "stable"},
        {"/pub/stable/./tool.zip", "stable"},
        {"/pub/testing/../stable/tool.zip", "stable"},
        {"../stable/tool.zip", "stable"},
        {"/pub/stable/sub/../tool.zip", "stable"},
        {"tool.zip", std::nullopt},  // the login folder, whose name is not known
        {"/tool.zip", std::nullopt},
        {"./tool.zip", std::nullopt},
        {"stable/../tool.zip", std::nullopt},
        {"../tool.zip", std::nullopt},
        {"/pub/my stable/tool.zip", std::nullopt},  // a name folder= cannot carry
    };
    for (const Case& c : cases) EXPECT_EQ(RemoteFolderName(c.path), c.folder) << c.path;
}

TEST(ListFolder, AListNamingAFolderIsTakenOnlyFromIt) {
    struct Case {
        const char* what;
        std::optional<std::string> listFolder;
        std::optional<std::string> fetchedFrom;
        Problem problem;
    };
    // When the fetch folder is unknown, a list that names a folder is refused as otherFolder.
    const Case cases[] = {
        {"names its folder", "stable", "stable", Problem::none},
        {"names another", "testing", "stable", Problem::otherFolder},
        {"names it in another case", "Stable", "stable", Problem::otherFolder},
        {"names a folder, fetched from no named one", "stable", std::nullopt, Problem::otherFolder},
        {"names none", std::nullopt, "stable", Problem::none},
        {"names none, fetched from no named one", std::nullopt, std::nullopt, Problem::none},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckListFolder(c.listFolder, c.fetchedFrom), c.problem) << c.what;
}

}  // namespace
}  // namespace tarvel::signed_list
