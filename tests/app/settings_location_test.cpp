/*
 * Tests where the settings file is looked for and how problems are worded. LocateSettingsFile
 * takes a SettingsSearch that holds an environment lookup, the installed default path and an
 * existence check. Each table row can therefore fake both the environment and the disk without
 * touching either. The returned location gives the chosen file and the places tried, and
 * DescribeSettingsProblem turns a problem plus that location into a message.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/settings_location.h"
#include "app/settings_message.h"

namespace {
using tarvel::app::LocateSettingsFile;
using tarvel::app::SettingsLocation;
using tarvel::app::SettingsProblem;
using tarvel::app::SettingsSearch;

// One search case: the fake environment, the set of paths that exist, the file expected back and
// the paths expected in searched.
struct LocateCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::set<std::string> existing;
    const char* expected;  // "" when none is found
    // Candidates in the order tried, ending at the first one that exists or at the variable's
    // path.
    std::vector<std::string> searched;
};

const char* kInstalled = "/usr/local/etc/tarvel-download/settings.ini";

// A non-empty TARVEL_DOWNLOAD_SETTINGS is taken at once, even if the file is absent. Otherwise an
// absolute XDG_CONFIG_HOME comes first, then HOME's .config, then the installed path. An empty
// variable or a relative XDG_CONFIG_HOME is skipped and not listed, and with no HOME only the
// installed path is tried.
const LocateCase kLocateCases[] = {
    {"VariableWinsEvenIfTheFileIsAbsent",
     {{"TARVEL_DOWNLOAD_SETTINGS", "/tmp/mine.ini"}, {"HOME", "/home/u"}},
     {"/home/u/.config/tarvel-download/settings.ini", kInstalled},
     "/tmp/mine.ini",
     {"/tmp/mine.ini"}},
    {"EmptyVariableIsIgnored",
     {{"TARVEL_DOWNLOAD_SETTINGS", ""}, {"HOME", "/home/u"}},
     {"/home/u/.config/tarvel-download/settings.ini"},
     "/home/u/.config/tarvel-download/settings.ini",
     {"/home/u/.config/tarvel-download/settings.ini"}},
    {"XdgConfigHomeBeforeHome",
     {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}},
     {"/cfg/tarvel-download/settings.ini", "/home/u/.config/tarvel-download/settings.ini"},
     "/cfg/tarvel-download/settings.ini",
     {"/cfg/tarvel-download/settings.ini"}},
    {"RelativeXdgConfigHomeIsIgnored",
     {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}},
     {"/home/u/.config/tarvel-download/settings.ini"},
     "/home/u/.config/tarvel-download/settings.ini",
     {"/home/u/.config/tarvel-download/settings.ini"}},
    {"InstalledDefaultWhenTheUserHasNone",
     {{"HOME", "/home/u"}},
     {kInstalled},
     kInstalled,
     {"/home/u/.config/tarvel-download/settings.ini", kInstalled}},
    {"NothingFound", {}, {}, "", {kInstalled}},
};

void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.name; }

class LocateSettingsFileTest : public testing::TestWithParam<LocateCase> {};

TEST_P(LocateSettingsFileTest, SearchesTheUsualPlacesInOrder) {
    const LocateCase& c = GetParam();
    const SettingsLocation location = LocateSettingsFile(SettingsSearch{
        [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        },
        kInstalled,
        [&](const std::filesystem::path& file) { return c.existing.count(file.string()) > 0; },
    });
    EXPECT_EQ(location.file.string(), c.expected);
    std::vector<std::string> searched;
    for (const auto& path : location.searched) searched.push_back(path.string());
    EXPECT_EQ(searched, c.searched);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocateSettingsFileTest, testing::ValuesIn(kLocateCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// When a file was found, each listed problem's message holds its path. For fileNotFound every
// searched path appears, and SettingsProblem::none gives an empty message.
TEST(SettingsMessageTest, NamesTheFileOrEveryPlaceSearched) {
    SettingsLocation found;
    found.file = "/home/u/.config/tarvel-download/settings.ini";
    found.searched = {found.file};
    for (auto problem : {SettingsProblem::fileUnreadable, SettingsProblem::passwordMissing,
                         SettingsProblem::invalidPort, SettingsProblem::invalidTls}) {
        EXPECT_NE(tarvel::app::DescribeSettingsProblem(problem, found).find(found.file.string()), std::string::npos);
    }
    SettingsLocation notFound;
    notFound.searched = {"/a/settings.ini", "/b/settings.ini"};
    const std::string text = tarvel::app::DescribeSettingsProblem(SettingsProblem::fileNotFound, notFound);
    EXPECT_NE(text.find("/a/settings.ini"), std::string::npos);
    EXPECT_NE(text.find("/b/settings.ini"), std::string::npos);
    EXPECT_EQ(tarvel::app::DescribeSettingsProblem(SettingsProblem::none, found), "");
}
}  // namespace
