/*
 * Checks the text form of the replay state and ReplayGuard. Each line holds one key id, a decimal
 * seq within uint64 and an optional folder name, separated by single spaces. ReplayGuard keeps the
 * highest accepted seq for each key and folder in a state file. Check only reads it; Record raises
 * a count and replaces the file whole under a lock file. Malformed state is refused and left as it
 * is, and concurrent writers lose no record.
 */
#include "signed_list/replay_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/signed_list/print_problem.h"
#include "tests/signed_list/temp_folder.h"

namespace tarvel::signed_list {
namespace {

using test::ReadWholeFile;
using test::TempFolder;

// The same id as in the key id tests; the comments give the text KeyIdText writes for each.
constexpr KeyId kFirst = {0xe1, 0xf3, 0xff, 0xb5, 0xb8, 0x56, 0x45, 0x8f};  // 8F4556B8B5FFF3E1
constexpr KeyId kSecond = {1, 2, 3, 4, 5, 6, 7, 8};                         // 0807060504030201

TEST(ReplayState, OneLinePerKeyAndFolder) {
    struct Case {
        std::string text;
        std::optional<AcceptedSeqs> seqs;
    };
    // A key and folder pair may appear once, even with another seq; UINT64_MAX reads but one more
    // does not, and a folder holding '/' or "..", an extra field, doubled or trailing blanks, a
    // negative seq and an empty line are refused.
    const Case cases[] = {
        {"", AcceptedSeqs{}},
        {"8F4556B8B5FFF3E1 42\n", AcceptedSeqs{{{kFirst, ""}, 42}}},
        {"8F4556B8B5FFF3E1 42\n0807060504030201 0\n", AcceptedSeqs{{{kFirst, ""}, 42}, {{kSecond, ""}, 0}}},
        {"8F4556B8B5FFF3E1 18446744073709551615\n", AcceptedSeqs{{{kFirst, ""}, UINT64_MAX}}},
        {"8F4556B8B5FFF3E1 42 stable\n", AcceptedSeqs{{{kFirst, "stable"}, 42}}},
        {"8F4556B8B5FFF3E1 42\n8F4556B8B5FFF3E1 7 stable\n8F4556B8B5FFF3E1 9 testing\n",
         AcceptedSeqs{{{kFirst, ""}, 42}, {{kFirst, "stable"}, 7}, {{kFirst, "testing"}, 9}}},
        {"8F4556B8B5FFF3E1 42\n8F4556B8B5FFF3E1 43\n", std::nullopt},
        {"8F4556B8B5FFF3E1 42 stable\n8F4556B8B5FFF3E1 43 stable\n", std::nullopt},
        {"8F4556B8B5FFF3E1 18446744073709551616\n", std::nullopt},
        {"8f4556b8b5fff3e1 42\n", std::nullopt},
        {"8F4556B8B5FFF3E1  42\n", std::nullopt},
        {"8F4556B8B5FFF3E1 42 \n", std::nullopt},
        {"8F4556B8B5FFF3E1 42 stable \n", std::nullopt},
        {"8F4556B8B5FFF3E1 42 stable extra\n", std::nullopt},
        {"8F4556B8B5FFF3E1 42 pub/stable\n", std::nullopt},
        {"8F4556B8B5FFF3E1 42 ..\n", std::nullopt},
        {"8F4556B8B5FFF3E1 -1\n", std::nullopt},
        {"8F4556B8B5FFF3E1\n", std::nullopt},
        {"8F4556B8B5FFF3E1 42\n\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseReplayState(c.text), c.seqs) << testing::PrintToString(c.text);

    const AcceptedSeqs seqs = {{{kFirst, ""}, 42}, {{kFirst, "stable"}, 3}, {{kSecond, ""}, 7}};
    // Writing and reading back gives the same map, folders included.
    EXPECT_EQ(ParseReplayState(FormatReplayState(seqs)), seqs);
}

class ReplayGuardTest : public ::testing::Test {
protected:
    TempFolder m_temp;
    // Members start in declaration order, so m_temp exists before its path builds the guard's
    // folder, which is not yet created.
    ReplayGuard m_guard{m_temp.Path() / "state" / "tarvel-download"};
};

TEST_F(ReplayGuardTest, AnyFirstSeqThenNoneLower) {
    EXPECT_EQ(m_guard.Check(kFirst, 0), Problem::none);
    EXPECT_FALSE(std::filesystem::exists(m_temp.Path() / "state")) << "a check writes nothing";

    // An equal seq passes as the same list fetched again; only a lower one is olderSeq.
    ASSERT_EQ(m_guard.Record(kFirst, 5), Problem::none);
    EXPECT_EQ(m_guard.Check(kFirst, 5), Problem::none) << "the same list again";
    EXPECT_EQ(m_guard.Check(kFirst, 6), Problem::none);
    EXPECT_EQ(m_guard.Check(kFirst, 4), Problem::olderSeq);
    EXPECT_EQ(m_guard.Check(kFirst, 0), Problem::olderSeq);
    EXPECT_EQ(m_guard.Check(kSecond, 0), Problem::none) << "each key counts for itself";

    // Recording a lower seq keeps the higher one.
    ASSERT_EQ(m_guard.Record(kFirst, 3), Problem::none);
    EXPECT_EQ(m_guard.Check(kFirst, 4), Problem::olderSeq);
    ASSERT_EQ(m_guard.Record(kSecond, 9), Problem::none);
    ASSERT_EQ(m_guard.Record(kFirst, 6), Problem::none);
    EXPECT_EQ(m_guard.Check(kFirst, 5), Problem::olderSeq);
    // kSecond's line comes first although kFirst was recorded first, so the file is written in
    // ascending key order, not in recording order.
    EXPECT_EQ(ReadWholeFile(m_guard.StateFile()), "0807060504030201 9\n8F4556B8B5FFF3E1 6\n");
}

TEST_F(ReplayGuardTest, StateFileIsTheUsersAloneAndReplacedWhole) {
    ASSERT_EQ(m_guard.Record(kFirst, 1), Problem::none);
    ASSERT_EQ(m_guard.Record(kFirst, 2), Problem::none);
    // Two records make the file be replaced at least once before its mode and the folder's entries
    // are checked; 07777 keeps all permission bits, so only owner read and write may be set.
    struct stat status {};
    ASSERT_EQ(::stat(m_guard.StateFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_guard.StateFile().parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 2u) << "the file and its lock, no temporary file left beside them";
    EXPECT_TRUE(std::filesystem::is_regular_file(m_guard.LockFile()));
}

TEST_F(ReplayGuardTest, AMalformedStateIsNeitherTrustedNorOverwritten) {
    const std::string junk = "8F4556B8B5FFF3E1 forty-two\n";
    // "forty-two" is no seq, so the whole state is unreadable; Record refuses too, instead of
    // writing over the junk.
    m_temp.Write("state/tarvel-download/accepted-seq", junk);
    EXPECT_EQ(m_guard.Check(kFirst, 1), Problem::replayStateUnreadable);
    EXPECT_EQ(m_guard.Record(kFirst, 1), Problem::replayStateUnreadable);
    EXPECT_EQ(ReadWholeFile(m_guard.StateFile()), junk);

    std::filesystem::remove(m_guard.StateFile());
    // A folder put in the state file's place must also read as unreadable state.
    std::filesystem::create_directory(m_guard.StateFile());
    EXPECT_EQ(m_guard.Check(kFirst, 1), Problem::replayStateUnreadable) << "a folder in the file's place";
}

// Each folder a key signs lists for counts for itself; the lists that name no
// folder share one count per key, as records written before folders were
// named still do.
TEST_F(ReplayGuardTest, EachFolderOfAKeyCountsForItself) {
    m_temp.Write("state/tarvel-download/accepted-seq", "8F4556B8B5FFF3E1 40\n");
    // A folderless line of the old form still guards folderless lists, and a folder with no record
    // accepts any seq.
    EXPECT_EQ(m_guard.Check(kFirst, 39), Problem::olderSeq) << "a record of the old form";
    EXPECT_EQ(m_guard.Check(kFirst, 3, "stable"), Problem::none);

    ASSERT_EQ(m_guard.Record(kFirst, 12, "stable"), Problem::none);
    ASSERT_EQ(m_guard.Record(kFirst, 3, "testing"), Problem::none);
    EXPECT_EQ(m_guard.Check(kFirst, 3, "testing"), Problem::none) << "testing's own count, below stable's";
    EXPECT_EQ(m_guard.Check(kFirst, 11, "stable"), Problem::olderSeq);
    EXPECT_EQ(m_guard.Check(kFirst, 2, "testing"), Problem::olderSeq);
    // The folder records leave the folderless count of 40 in place; the file keeps the folderless
    // line first, then the folders in name order.
    EXPECT_EQ(m_guard.Check(kFirst, 40), Problem::none);
    EXPECT_EQ(m_guard.Check(kSecond, 1, "stable"), Problem::none) << "each key counts for itself";
    EXPECT_EQ(ReadWholeFile(m_guard.StateFile()),
              "8F4556B8B5FFF3E1 40\n8F4556B8B5FFF3E1 12 stable\n"
              "8F4556B8B5FFF3E1 3 testing\n");
}

// Writers at once (two downloads finishing together) each keep their record:
// every update reads and replaces the file under the lock.
TEST_F(ReplayGuardTest, WritersAtOnceLoseNoRecord) {
    constexpr int kWriters = 6;
    constexpr std::uint64_t kRecordsEach = 25;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([this, writer] {
            // Each thread has its own ReplayGuard on the same folder, so the records meet only
            // through the file and its lock.
            ReplayGuard guard(m_guard.StateFile().parent_path());
            const std::string folder = "folder" + std::to_string(writer);
            for (std::uint64_t seq = 1; seq <= kRecordsEach; ++seq)
                EXPECT_EQ(guard.Record(kFirst, seq, folder), Problem::none);
        });
    }
    for (std::thread& writer : writers) writer.join();
    const std::optional<AcceptedSeqs> kept = ParseReplayState(ReadWholeFile(m_guard.StateFile()));
    ASSERT_TRUE(kept);
    AcceptedSeqs expected;
    for (int writer = 0; writer < kWriters; ++writer)
        expected[{kFirst, "folder" + std::to_string(writer)}] = kRecordsEach;
    EXPECT_EQ(*kept, expected);
}

TEST_F(ReplayGuardTest, AFolderThatCannotBeMadeIsUnwritable) {
    const std::filesystem::path file = m_temp.Write("plain-file", "x");
    // The state folder would sit under a plain file, so it can never be created.
    ReplayGuard guard(file / "tarvel-download");
    // Check finds nothing recorded there and so refuses nothing; only Record, which must write,
    // reports replayStateUnwritable.
    EXPECT_EQ(guard.Check(kFirst, 1), Problem::none) << "nothing recorded there";
    EXPECT_EQ(guard.Record(kFirst, 1), Problem::replayStateUnwritable);
}

}  // namespace
}  // namespace tarvel::signed_list
