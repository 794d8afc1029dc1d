/*
 * Checks that PackageFileAt names a bare .zip file for each position from 1 to 10 and returns null
 * outside that range. Positions 8 and 9 share one file, giving nine names, and that set must equal
 * the demo server's package list.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "app/package_table.h"

namespace {
using tarvel::app::PackageFileAt;

TEST(PackageTableTest, PositionsOneToTenNameBareZipFiles) {
    for (int position = 1; position <= 10; ++position) {
        const char* name = PackageFileAt(position);
        ASSERT_NE(name, nullptr) << position;
        const std::string file = name;
        // The size test leaves at least one character before ".zip".
        EXPECT_TRUE(file.size() > 4 && file.ends_with(".zip")) << file;
        // No forward or back slash, so the name carries no directory part.
        EXPECT_EQ(file.find_first_of("/\\"), std::string::npos) << file;
    }
}

TEST(PackageTableTest, PositionsOutsideTheTableHaveNoPackage) {
    for (int position : {-1, 0, 11, 1000}) EXPECT_EQ(PackageFileAt(position), nullptr) << position;
}

TEST(PackageTableTest, NineDistinctNamesWithEightAndNineShared) {
    std::set<std::string> names;
    for (int position = 1; position <= 10; ++position) names.insert(PackageFileAt(position));
    // Ten positions give nine names because one name repeats.
    EXPECT_EQ(names.size(), 9u);
    EXPECT_STREQ(PackageFileAt(8), PackageFileAt(9));
}

TEST(PackageTableTest, DemoServerOffersExactlyThesePackages) {
    std::ifstream list(TARVEL_SOURCE_DIR "/tools/demo_server/packages.txt");
    ASSERT_TRUE(list) << "tools/demo_server/packages.txt";
    std::set<std::string> offered;
    for (std::string line; std::getline(list, line);) {
        // Blank lines and lines starting with '#' are not package names.
        if (!line.empty() && line.front() != '#') offered.insert(line);
    }
    std::set<std::string> listed;
    for (int position = 1; position <= 10; ++position) listed.insert(PackageFileAt(position));
    // Both sides are sets, so order and repeats are ignored and only the names must match.
    EXPECT_EQ(offered, listed);
}
}  // namespace
