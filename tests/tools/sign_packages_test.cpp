// tools/publish/sign-packages as the publisher runs it: the list and the
// signature it writes, read back by the client's own check against the
// publisher's public key; the seq it counts up; and what it refuses, leaving
// the list in place as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "signed_list/hex.h"
#include "signed_list/trusted_keys.h"
#include "signed_list/verify_list.h"
#include "tests/signed_list/minisign_publisher.h"
#include "tests/signed_list/print_problem.h"
#include "tests/signed_list/run_to_end.h"

namespace tarvel::signed_list {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::MinisignPublisher;
using test::ReadWholeFile;

// SHA-256 of "abc", of nothing, and of "hello\n".
constexpr std::string_view kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr std::string_view kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::string_view kHelloDigest = "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03";

// Truncated to whole seconds. Each expiry is checked to lie between Now() before the run and Now()
// after it, plus the days asked for.
sys_seconds Now() { return floor<seconds>(system_clock::now()); }

// A one-byte file, for names that only need to exist.
void Touch(const fs::path& file) { std::ofstream(file, std::ios::binary).put('x'); }

// Bare file names rather than paths, so that a folder's listing before and after a run can be
// compared directly.
std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Digests as lowercase hex keyed by file name, so that a whole list compares in one EXPECT_EQ
// against the constants above.
std::map<std::string, std::string> HexDigests(const ChecksumList& entries) {
    std::map<std::string, std::string> digests;
    for (const auto& [name, digest] : entries) digests[name] = HexText(digest, HexCase::lower);
    return digests;
}

// Each test gets a fresh publisher with a key named "publisher", and a packages folder holding two
// .zip packages and one other file.
class SignPackagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_publisher.MakeKey("publisher");
        m_packages = m_publisher.Folder().Path() / "packages";
        // "Zeta" comes before "alpha" in byte order, after it in most locales'.
        m_publisher.Folder().Write("packages/alpha.zip", "abc");
        // An empty package, whose digest is kEmptyDigest.
        m_publisher.Folder().Write("packages/Zeta 1.0.zip", "");
        // notes.txt must stay out of the list; only the .zip files appear in SHA256SUMS.
        m_publisher.Folder().Write("packages/notes.txt", "not a package");
    }

    // Runs the script on `folder` with `options` and the publisher's secret
    // key, with no input; its exit status, or -1 when it did not run to an
    // exit. What it printed is kept in m_output.
    int SignPackages(const fs::path& folder, std::vector<std::string> options = {}) {
        // Options go between the script and its two positional arguments, which are the secret key
        // file and then the folder.
        std::vector<std::string> args = {TARVEL_SIGN_PACKAGES};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(m_publisher.SecretKeyFile("publisher").string());
        args.push_back(folder.string());
        const fs::path log = m_publisher.Folder().Path() / "sign-packages.log";
        // The log is read back right after this run, before any later run writes to the same path.
        const int status = test::RunToEnd(std::move(args), log);
        m_output = ReadWholeFile(log);
        return status;
    }

    // The folder's list as the client checks it, with the publisher's key.
    Verification Verify(const fs::path& folder) const {
        const TrustedKeysLoad keys = LoadTrustedKeys(m_publisher.PublicKeyFile("publisher"));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; a bad key still shows up as a failed verification.
        EXPECT_EQ(keys.problem, Problem::none);
        const std::string list = ReadWholeFile(folder / "SHA256SUMS");
        return VerifySignedList(AsBytes(list), ReadWholeFile(folder / "SHA256SUMS.minisig"), keys.keys, Now());
    }

    MinisignPublisher m_publisher;
    fs::path m_packages;
    std::string m_output;
};

TEST_F(SignPackagesTest, ListsEveryPackageSignedAndCountsTheSeqUp) {
    const sys_seconds before = Now();
    ASSERT_EQ(SignPackages(m_packages), 0) << m_output;
    const sys_seconds after = Now();

    // The lines are in byte order: 'Z' (0x5A) sorts before 'a' (0x61), so "Zeta 1.0.zip" comes
    // first. Each line is the digest, two spaces, then the name.
    EXPECT_EQ(ReadWholeFile(m_packages / "SHA256SUMS"),
              std::string(kEmptyDigest) + "  Zeta 1.0.zip\n" + std::string(kAbcDigest) + "  alpha.zip\n");
    Verification first = Verify(m_packages);
    ASSERT_EQ(first.problem, Problem::none);
    // A folder that has no list yet starts at seq 1.
    EXPECT_EQ(first.list->seq, 1u);
    // By default the list names the last component of the folder's path.
    EXPECT_EQ(first.list->folder, "packages");
    // The default lifetime is 30 days: the expiry must fall between the time before the run plus
    // 30 days and the time after it plus 30 days.
    EXPECT_GE(first.list->expires, before + days{30});
    EXPECT_LE(first.list->expires, after + days{30});
    EXPECT_EQ(HexDigests(first.list->entries),
              (std::map<std::string, std::string>{{"Zeta 1.0.zip", std::string(kEmptyDigest)},
                                                  {"alpha.zip", std::string(kAbcDigest)}}));

    // A package added and one changed: the next list has both, and the next seq.
    m_publisher.Folder().Write("packages/charlie.zip", "hello\n");
    // alpha.zip is rewritten as empty, so its digest changes from kAbcDigest to kEmptyDigest.
    m_publisher.Folder().Write("packages/alpha.zip", "");
    ASSERT_EQ(SignPackages(m_packages), 0) << m_output;
    Verification second = Verify(m_packages);
    ASSERT_EQ(second.problem, Problem::none);
    // Without --seq, the script takes the seq of the list in place plus one, so 1 becomes 2.
    EXPECT_EQ(second.list->seq, 2u);
    EXPECT_EQ(HexDigests(second.list->entries),
              (std::map<std::string, std::string>{{"Zeta 1.0.zip", std::string(kEmptyDigest)},
                                                  {"alpha.zip", std::string(kEmptyDigest)},
                                                  {"charlie.zip", std::string(kHelloDigest)}}));
    // Only the list and its signature are added to the folder; notes.txt stays but is not listed,
    // and no other file is left behind.
    EXPECT_EQ(FileNames(m_packages), (std::set<std::string>{"SHA256SUMS", "SHA256SUMS.minisig", "Zeta 1.0.zip",
                                                            "alpha.zip", "charlie.zip", "notes.txt"}));
}

TEST_F(SignPackagesTest, TakesTheSeqAndDaysGiven) {
    const sys_seconds before = Now();
    // With --seq 7 --days 3, the list gets seq 7 and expires three days after the run.
    ASSERT_EQ(SignPackages(m_packages, {"--seq", "7", "--days", "3"}), 0) << m_output;
    const sys_seconds after = Now();
    Verification verified = Verify(m_packages);
    ASSERT_EQ(verified.problem, Problem::none);
    EXPECT_EQ(verified.list->seq, 7u);
    EXPECT_GE(verified.list->expires, before + days{3});
    EXPECT_LE(verified.list->expires, after + days{3});

    // Counting resumes from the seq that was given, so 7 becomes 8.
    ASSERT_EQ(SignPackages(m_packages), 0) << m_output;
    verified = Verify(m_packages);
    ASSERT_EQ(verified.problem, Problem::none);
    EXPECT_EQ(verified.list->seq, 8u);
}

// The list names the folder it is published in, as clients find it in the
// remote path: the folder's own name, the one given, or none for the folder
// the account logs into.
TEST_F(SignPackagesTest, NamesTheFolderOfTheList) {
    struct Case {
        std::string what;
        std::string folder;  // under the publisher's folder
        std::vector<std::string> options;
        std::optional<std::string> named;
    };
    const std::vector<Case> cases = {
        {"its own name", "pub/stable", {}, "stable"},
        {"written with a slash after it", "pub/stable/", {}, "stable"},
        {"written with a dot", "pub/stable/.", {}, "stable"},
        {"the name given", "pub/stable-2027", {"--folder", "stable"}, "stable"},
        {"the login folder", "pub/home", {"--login-folder"}, std::nullopt},
    };
    // Each case signs its own folder under the publisher's folder, holding a copy of alpha.zip, so
    // no two cases share a list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = m_publisher.Folder().Path() / c.folder;
        fs::create_directories(folder);
        fs::copy_file(m_packages / "alpha.zip", folder / "alpha.zip", fs::copy_options::overwrite_existing);
        ASSERT_EQ(SignPackages(folder, c.options), 0) << m_output;
        const Verification verified = Verify(folder);
        ASSERT_EQ(verified.problem, Problem::none);
        // The --login-folder case expects std::nullopt, meaning the list names no folder.
        EXPECT_EQ(verified.list->folder, c.named);
    }
}

TEST_F(SignPackagesTest, RefusesAndLeavesTheListInPlace) {
    // A first good list with seq 5. This is the state every refused run must leave exactly as it
    // was.
    ASSERT_EQ(SignPackages(m_packages, {"--seq", "5"}), 0) << m_output;
    const std::string list = ReadWholeFile(m_packages / "SHA256SUMS");
    const std::string signature = ReadWholeFile(m_packages / "SHA256SUMS.minisig");

    struct Refusal {
        std::string what;
        std::function<void(const fs::path& folder)> change;
        std::vector<std::string> options;
    };
    // The refusals cover names with a line end or a backslash, a seq not above 5, a --folder name
    // with a space, and --folder combined with --login-folder.
    const std::vector<Refusal> refusals = {
        {"no packages",
         [](const fs::path& folder) {
             // With both .zip files removed only notes.txt remains, so there is no package to
             // list.
             fs::remove(folder / "alpha.zip");
             fs::remove(folder / "Zeta 1.0.zip");
         },
         {}},
        {"a line end in a name", [](const fs::path& folder) { Touch(folder / "two\nlines.zip"); }, {}},
        {"a backslash in a name", [](const fs::path& folder) { Touch(folder / "back\\slash.zip"); }, {}},
        {"the seq of the list in place", [](const fs::path&) {}, {"--seq", "5"}},
        {"a seq below it", [](const fs::path&) {}, {"--seq", "4"}},
        {"a folder name the list cannot carry", [](const fs::path&) {}, {"--folder", "my packages"}},
        {"a folder name and the login folder", [](const fs::path&) {}, {"--folder", "stable", "--login-folder"}},
    };
    int index = 0;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // Each refusal works on its own copy of the signed folder (refused-1, refused-2, and so
        // on), so one case's change cannot carry over into the next.
        const fs::path folder = m_publisher.Folder().Path() / ("refused-" + std::to_string(++index));
        fs::copy(m_packages, folder);
        refusal.change(folder);
        // The file names before the run, used to show that a refused run leaves no new file
        // behind.
        const std::set<std::string> files = FileNames(folder);

        // A refusal is a nonzero exit with a message starting "sign-packages: ", with the list and
        // signature unchanged byte for byte.
        EXPECT_NE(SignPackages(folder, refusal.options), 0) << m_output;
        EXPECT_NE(m_output.find("sign-packages: "), std::string::npos) << m_output;
        EXPECT_EQ(ReadWholeFile(folder / "SHA256SUMS"), list);
        EXPECT_EQ(ReadWholeFile(folder / "SHA256SUMS.minisig"), signature);
        EXPECT_EQ(FileNames(folder), files);
    }
}

}  // namespace
}  // namespace tarvel::signed_list
