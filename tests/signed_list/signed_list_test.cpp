// The whole check on lists that Debian's minisign signed: the publisher's
// keys made and used by the program, the lists and signature files as it
// writes them, and each way a list is refused.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "signed_list/base64.h"
#include "signed_list/key_id.h"
#include "signed_list/public_key.h"
#include "signed_list/replay_guard.h"
#include "signed_list/sha256_hasher.h"
#include "signed_list/trusted_keys.h"
#include "signed_list/verify_list.h"
#include "tests/signed_list/minisign_publisher.h"
#include "tests/signed_list/print_problem.h"
#include "tests/signed_list/test_encoding.h"

namespace tarvel::signed_list {
namespace {

using namespace std::chrono;
using test::MinisignPublisher;

// Two entries in sha256sum form: a digest, then either two blanks or a blank and a star, then the
// name, and the second name contains a space. The first digest is that of "abc", which the test
// below computes and compares.
constexpr std::string_view kList =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  TarvelDesk-2.1.zip\n"
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 *TarvelNote 1.0.zip\n";
// The trusted comment that Sign puts under each signature unless a test passes another one; Verify
// reads seq and expires from it.
constexpr std::string_view kComment = "seq=42 expires=2027-06-30T00:00:00Z";
// The comment's expiry as a time point, to compare with the parsed value and to step the clock
// around it.
const sys_seconds kExpires = sys_days{2027y / June / 30};
// A fixed clock before the expiry, so the results do not depend on when the tests run.
const sys_seconds kNow = sys_days{2026y / December / 1};

// Key pairs made once for all the tests: two the client trusts, one it does not.
class SignedListTest : public ::testing::Test {
protected:
    // The keys are made once per suite, not once per test, and all tests share s_publisher and its
    // folder, so each test writes under a subfolder name of its own.
    static void SetUpTestSuite() {
        s_publisher = std::make_unique<MinisignPublisher>();
        for (const char* name : {"first", "second", "stranger"}) s_publisher->MakeKey(name);
    }
    static void TearDownTestSuite() { s_publisher.reset(); }

    static TrustedKeys Trust(const std::string& name) {
        // Loads the single .pub file for `name`; a load problem fails the test but does not stop
        // it, and the keys loaded are still returned.
        const TrustedKeysLoad load = LoadTrustedKeys(s_publisher->PublicKeyFile(name));
        EXPECT_EQ(load.problem, Problem::none);
        return load.keys;
    }
    // A one-key set has a single entry, so begin()->first is that key's id.
    static KeyId IdOf(const std::string& name) { return Trust(name).begin()->first; }

    static std::string Sign(std::string_view list, const std::string& comment = std::string(kComment),
                            const std::string& key = "first",
                            MinisignPublisher::Form form = MinisignPublisher::Form::prehashed) {
        return s_publisher->Sign(key, list, comment, form);
    }

    // Passes the list as bytes and uses the fixed clock by default, so most tests differ only in
    // what they sign or alter.
    static Verification Verify(std::string_view list, std::string_view signature, const TrustedKeys& keys,
                               sys_seconds now = kNow) {
        return VerifySignedList(AsBytes(list), signature, keys, now);
    }

    static std::unique_ptr<MinisignPublisher> s_publisher;
};

std::unique_ptr<MinisignPublisher> SignedListTest::s_publisher;

// Replaces line `index` (counting from 0) up to its LF, keeping the LF and everything after it;
// each step finds the next LF from the current start. For "a\nb\nc\n" with index 1, start becomes
// 2 and the result is "a\nX\nc\n". The replaced line must be followed by an LF.
std::string ReplaceLine(const std::string& text, std::size_t index, const std::string& line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(0, start) + line + text.substr(text.find('\n', start));
}

// Returns line `index` without its LF; a last line with no LF runs to the end, because substr
// clamps the length npos - start.
std::string LineOf(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST_F(SignedListTest, AGoodListGivesItsEntriesSeqExpiryAndKey) {
    const std::string signature = Sign(kList);
    const Verification result = Verify(kList, signature, Trust("first"));
    ASSERT_EQ(result.problem, Problem::none);
    ASSERT_TRUE(result.list);
    EXPECT_EQ(result.list->seq, 42u);
    EXPECT_EQ(result.list->expires, kExpires);
    EXPECT_EQ(result.list->keyId, IdOf("first"));
    // The key id as minisign itself names the key in its .pub file, which
    // leaves out leading zeros (the id is random: one in 16 begins with one).
    const std::string pub = test::ReadWholeFile(s_publisher->PublicKeyFile("first"));
    std::string id = KeyIdText(result.list->keyId);
    // For an id "0A1B…", find_first_not_of gives 1 and one zero is removed; taking the min with
    // size - 1 always keeps the final digit.
    id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
    EXPECT_EQ(LineOf(pub, 0), "untrusted comment: minisign public key " + id);

    ASSERT_EQ(result.list->entries.size(), 2u);
    // Computes the digest of "abc" here rather than copying it, to tie the first entry to its own
    // file name.
    Sha256Hasher hasher;
    hasher.Update(AsBytes("abc"));
    const std::optional<Sha256Digest> abc = hasher.Final();
    ASSERT_TRUE(abc);
    ASSERT_TRUE(result.list->entries.contains("TarvelDesk-2.1.zip"));
    EXPECT_TRUE(DigestEquals(result.list->entries.at("TarvelDesk-2.1.zip"), *abc));
    ASSERT_TRUE(result.list->entries.contains("TarvelNote 1.0.zip"));
    // The second entry's digest is a different one, which shows each name maps to the digest from
    // its own line.
    EXPECT_FALSE(DigestEquals(result.list->entries.at("TarvelNote 1.0.zip"), *abc));
}

// Every LF becomes CR LF in both texts; the list is signed after conversion, so the signature
// covers its CRs.
TEST_F(SignedListTest, CrLfSignatureFileAndCrLfListRead) {
    std::string crLfList;
    for (const char c : kList) crLfList += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string crLfSignature;
    for (const char c : Sign(crLfList)) crLfSignature += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Verification result = Verify(crLfList, crLfSignature, Trust("first"));
    ASSERT_EQ(result.problem, Problem::none);
    EXPECT_EQ(result.list->entries.size(), 2u);
    EXPECT_EQ(result.list->seq, 42u);
}

TEST_F(SignedListTest, AListChangedAfterSigningIsRefused) {
    const std::string signature = Sign(kList);
    std::string changed(kList);
    // Changes the first hex digit of the first digest; the signature covers the bytes, so a list
    // that still looks well formed fails.
    changed[0] = 'c';
    EXPECT_EQ(Verify(changed, signature, Trust("first")).problem, Problem::badSignature);
    // Appends a line made of the first entry's 64 hex digits and two blanks (the first 66
    // characters of kList) plus a new name; adding an entry breaks the signature too.
    EXPECT_EQ(
        Verify(std::string(kList) + std::string(kList.substr(0, 66)) + "Evil.zip\n", signature, Trust("first")).problem,
        Problem::badSignature);
    // Keeps only the first line, to show that dropping entries is refused just like adding them.
    EXPECT_EQ(Verify(kList.substr(0, kList.find('\n') + 1), signature, Trust("first")).problem, Problem::badSignature);
}

TEST_F(SignedListTest, AKeyNotTrustedIsRefusedAndNamed) {
    // An unknown signer yields no list, but the result still carries the key id the file claims,
    // so the caller can name it.
    const Verification result = Verify(kList, Sign(kList, std::string(kComment), "stranger"), Trust("first"));
    EXPECT_EQ(result.problem, Problem::unknownKey);
    EXPECT_FALSE(result.list);
    EXPECT_EQ(result.claimedKeyId, IdOf("stranger"));
    // An empty key set gives the same unknownKey, not a problem of its own.
    EXPECT_EQ(Verify(kList, Sign(kList), TrustedKeys{}).problem, Problem::unknownKey);
}

TEST_F(SignedListTest, EitherKeyOfAFolderVerifiesWhileKeysAreReplaced) {
    // Both public keys are copied into one folder next to a file without the .pub suffix; the load
    // reports no problem and returns exactly two keys.
    const std::filesystem::path folder = s_publisher->Folder().Path() / "rotation";
    std::filesystem::create_directories(folder);
    for (const char* name : {"first", "second"}) {
        std::filesystem::copy_file(s_publisher->PublicKeyFile(name), folder / (std::string(name) + ".pub"));
    }
    s_publisher->Folder().Write("rotation/notes.txt", "not a key, not read");
    const TrustedKeysLoad load = LoadTrustedKeys(folder);
    ASSERT_EQ(load.problem, Problem::none);
    ASSERT_EQ(load.keys.size(), 2u);

    for (const char* name : {"first", "second"}) {
        // A list signed with either key verifies against the same set, and the result names the
        // key that signed it.
        const Verification result = Verify(kList, Sign(kList, std::string(kComment), name), load.keys);
        ASSERT_EQ(result.problem, Problem::none) << name;
        EXPECT_EQ(result.list->keyId, IdOf(name)) << name;
    }
    EXPECT_EQ(Verify(kList, Sign(kList, std::string(kComment), "stranger"), load.keys).problem, Problem::unknownKey);
}

// Line 2 names the other trusted key: that key's check fails, the first's is never tried.
TEST_F(SignedListTest, ASignatureRelabelledForAnotherTrustedKeyIsRefused) {
    const std::string signature = Sign(kList);
    // The second line decodes to two algorithm bytes followed by the key id, so copying at offset
    // 2 replaces only the id.
    std::optional<std::vector<std::uint8_t>> line2 = DecodeBase64(LineOf(signature, 1));
    ASSERT_TRUE(line2);
    const KeyId second = IdOf("second");
    std::copy(second.begin(), second.end(), line2->begin() + 2);
    const std::string relabelled = ReplaceLine(signature, 1, test::EncodeBase64(*line2));
    TrustedKeys both = Trust("first");
    // merge moves the second key into the first key's set, giving one set that holds both.
    both.merge(Trust("second"));
    const Verification result = Verify(kList, relabelled, both);
    EXPECT_EQ(result.problem, Problem::badSignature);
    // claimedKeyId reports the id written on the second line even when the check fails.
    EXPECT_EQ(result.claimedKeyId, second);
}

TEST_F(SignedListTest, AnExpiredListIsRefused) {
    const std::string signature = Sign(kList);
    // Expiry is exclusive: one second before it the list is accepted, and at the exact instant it
    // is refused.
    EXPECT_EQ(Verify(kList, signature, Trust("first"), kExpires - seconds{1}).problem, Problem::none);
    EXPECT_EQ(Verify(kList, signature, Trust("first"), kExpires).problem, Problem::expired);
    EXPECT_EQ(Verify(kList, signature, Trust("first"), kExpires + days{365}).problem, Problem::expired);
}

TEST_F(SignedListTest, ALegacySignatureIsRefusedForWhatItIs) {
    // A legacy-form signature gets its own problem, with the signer still named, rather than a
    // plain bad signature.
    const std::string signature = Sign(kList, std::string(kComment), "first", MinisignPublisher::Form::legacy);
    const Verification result = Verify(kList, signature, Trust("first"));
    EXPECT_EQ(result.problem, Problem::legacySignature);
    EXPECT_EQ(result.claimedKeyId, IdOf("first"));
}

TEST_F(SignedListTest, AnEditedTrustedCommentIsRefused) {
    const std::string signature = Sign(kList);
    const TrustedKeys keys = Trust("first");
    // Each edit of the trusted-comment line breaks the global signature over it: another seq, a
    // later expiry, one trailing blank, or a dropped field.
    for (const char* comment : {"seq=43 expires=2027-06-30T00:00:00Z", "seq=42 expires=2099-06-30T00:00:00Z",
                                "seq=42 expires=2027-06-30T00:00:00Z ", "seq=42"}) {
        EXPECT_EQ(Verify(kList, ReplaceLine(signature, 2, std::string("trusted comment: ") + comment), keys).problem,
                  Problem::badGlobalSignature)
            << comment;
    }
    // Lines 3 and 4 of the same key's signature of another list, of a later
    // seq. (Of the same list they would do: Ed25519 signs a digest alike
    // each time, and the publisher did sign that comment for it.)
    const std::string later = Sign(kList.substr(0, kList.find('\n') + 1), "seq=99 expires=2027-06-30T00:00:00Z");
    // The comment and global signature taken from `later` match each other but not the second
    // line's signature of kList, so the global check fails.
    const std::string spliced = ReplaceLine(ReplaceLine(signature, 2, LineOf(later, 2)), 3, LineOf(later, 3));
    EXPECT_EQ(Verify(kList, spliced, keys).problem, Problem::badGlobalSignature);
}

TEST_F(SignedListTest, ASignedCommentWithoutSeqOrExpiresIsRefused) {
    const TrustedKeys keys = Trust("first");
    for (const char* comment :
         {"seq=42", "expires=2027-06-30T00:00:00Z", "seq=42 expires=2027-02-30T00:00:00Z", "timestamp:1 file:x"}) {
        EXPECT_EQ(Verify(kList, Sign(kList, comment), keys).problem, Problem::malformedComment) << comment;
    }
}

TEST_F(SignedListTest, ASignedListNotInSha256sumsFormIsRefused) {
    const TrustedKeys keys = Trust("first");
    std::string upper(kList);
    // One upper-case hex digit takes the line out of sha256sum form, even though the list is
    // properly signed.
    upper[0] = 'B';
    EXPECT_EQ(Verify(upper, Sign(upper), keys).problem, Problem::malformedList);
    // The first line is repeated at the end, and a name listed twice is refused even under a valid
    // signature.
    const std::string twice = std::string(kList) + std::string(kList.substr(0, kList.find('\n') + 1));
    EXPECT_EQ(Verify(twice, Sign(twice), keys).problem, Problem::malformedList);
}

TEST_F(SignedListTest, AnOversizedListOrSignatureIsRefusedUnread) {
    const TrustedKeys keys = Trust("first");
    std::string big;
    while (big.size() <= kMaxChecksumListBytes) big += kList;
    EXPECT_EQ(Verify(big, Sign(big), keys).problem, Problem::tooLarge);
    const std::string signature = Sign(kList);
    // 4096 extra blank lines take the signature text over its size limit, giving tooLarge; a
    // single extra blank line stays within the limit and breaks the four-line form instead.
    EXPECT_EQ(Verify(kList, signature + std::string(4096, '\n'), keys).problem, Problem::tooLarge);
    EXPECT_EQ(Verify(kList, signature + "\n", keys).problem, Problem::malformedSignature);
    // Empty signature text counts as malformed.
    EXPECT_EQ(Verify(kList, "", keys).problem, Problem::malformedSignature);
}

TEST_F(SignedListTest, AnOlderSeqAfterANewerIsRefusedByTheGuard) {
    const TrustedKeys keys = Trust("first");
    const std::string older = Sign(kList, "seq=6 expires=2027-06-30T00:00:00Z");
    const std::string newer = Sign(kList, "seq=7 expires=2027-06-30T00:00:00Z");
    // The guard's state lives at a path inside the shared temporary folder.
    ReplayGuard guard(s_publisher->Folder().Path() / "state" / "tarvel-download");

    const Verification first = Verify(kList, newer, keys);
    ASSERT_EQ(first.problem, Problem::none);
    // Check compares with the seq accepted before, and Record stores this one for later checks;
    // here seq 7 is recorded for the first key.
    ASSERT_EQ(guard.Check(first.list->keyId, first.list->seq), Problem::none);
    ASSERT_EQ(guard.Record(first.list->keyId, first.list->seq), Problem::none);

    // Still well signed and within its expiry, but older than what was accepted.
    const Verification replayed = Verify(kList, older, keys);
    ASSERT_EQ(replayed.problem, Problem::none);
    // Seq 6 after a recorded 7 is olderSeq, even though Verify alone accepts it.
    EXPECT_EQ(guard.Check(replayed.list->keyId, replayed.list->seq), Problem::olderSeq);

    const Verification again = Verify(kList, newer, keys);
    ASSERT_EQ(again.problem, Problem::none);
    // The same seq as the recorded one passes Check, so fetching the current list again is not
    // treated as a replay.
    EXPECT_EQ(guard.Check(again.list->keyId, again.list->seq), Problem::none);
    // Another key's seq counts apart.
    const Verification other =
        Verify(kList, Sign(kList, "seq=1 expires=2027-06-30T00:00:00Z", "second"), Trust("second"));
    ASSERT_EQ(other.problem, Problem::none);
    // Seq 1 from the second key passes, because the recorded 7 belongs to the first key's id.
    EXPECT_EQ(guard.Check(other.list->keyId, other.list->seq), Problem::none);
}

TEST_F(SignedListTest, AnUnusableKeyFileFailsTheLoadAndIsNamed) {
    const test::TempFolder& folder = s_publisher->Folder();
    const std::filesystem::path good = s_publisher->PublicKeyFile("first");
    const std::string pub = test::ReadWholeFile(good);
    struct Case {
        const char* name;
        std::string content;
    };
    // Each case puts one bad file next to a good copy of the first key: a secret key file, a key
    // line cut short by five characters, an empty file, and one over kMaxPublicKeyFileBytes.
    const Case cases[] = {
        {"secret.pub", test::ReadWholeFile(s_publisher->SecretKeyFile("first"))},
        {"cut.pub", pub.substr(0, pub.size() - 5) + "\n"},
        {"empty.pub", ""},
        {"long.pub", pub + std::string(kMaxPublicKeyFileBytes, '\n')},
    };
    for (const Case& c : cases) {
        const std::filesystem::path dir = std::filesystem::path("unusable") / c.name;
        const std::filesystem::path bad = folder.Write(dir / c.name, c.content);
        std::filesystem::copy_file(good, folder.Path() / dir / "first.pub");
        // Loading the folder and loading the bad file alone both fail; in the folder case, one bad
        // file discards the good key as well, and badFile names the bad one.
        for (const std::filesystem::path& path : {folder.Path() / dir, bad}) {
            const TrustedKeysLoad load = LoadTrustedKeys(path);
            EXPECT_EQ(load.problem, Problem::unusableKeyFile) << path;
            EXPECT_EQ(load.badFile, bad) << path;
            EXPECT_TRUE(load.keys.empty()) << path;
        }
    }

    // The same key id with another key, in a second file.
    const std::filesystem::path clash = folder.Path() / "clash";
    std::filesystem::create_directories(clash);
    std::filesystem::copy_file(good, clash / "a.pub");
    // Flips a bit in the last decoded byte, which lies past the algorithm and id bytes, so b.pub
    // has a.pub's id with a different key.
    std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(LineOf(pub, 1));
    ASSERT_TRUE(bytes);
    bytes->back() ^= 0x01;
    folder.Write("clash/b.pub", LineOf(pub, 0) + "\n" + test::EncodeBase64(*bytes) + "\n");
    const TrustedKeysLoad clashing = LoadTrustedKeys(clash);
    EXPECT_EQ(clashing.problem, Problem::unusableKeyFile);
    // The whole load fails and names b.pub as the file that clashed.
    EXPECT_EQ(clashing.badFile, clash / "b.pub");
}

TEST_F(SignedListTest, NoKeysWhereTheKeysShouldBe) {
    const test::TempFolder& folder = s_publisher->Folder();
    // A folder holding only a non-.pub file, a missing folder and a missing file all give
    // noTrustedKeys.
    std::filesystem::create_directories(folder.Path() / "no-keys");
    folder.Write("no-keys/readme.txt", "keys go here");
    EXPECT_EQ(LoadTrustedKeys(folder.Path() / "no-keys").problem, Problem::noTrustedKeys);
    EXPECT_EQ(LoadTrustedKeys(folder.Path() / "missing").problem, Problem::noTrustedKeys);
    EXPECT_EQ(LoadTrustedKeys(folder.Path() / "missing.pub").problem, Problem::noTrustedKeys);
}

// Who may change the keys, for one case of the table below.
struct KeysAccess {
    // Shown through SCOPED_TRACE when a case fails.
    const char* name;
    std::optional<unsigned> folderMode;  // the key file in a folder of this mode; nullopt: the file alone
    // The permission bits set on the key file, written in octal in the table.
    unsigned fileMode;
    bool folderOfNobody;  // the folder belongs to the user nobody, not to the reader
    bool fileOfNobody;    // the file belongs to the user nobody
    bool folderRefused;   // the folder is named; else the file, when the remedy is not empty
    const char* remedy;   // the command that is to put it right: PATH the quoted path, USER the reader
};

std::string ReaderName() {
    // The effective user's name, or its number when the password database has no entry for it;
    // this is what USER in a remedy becomes.
    const passwd* reader = ::getpwuid(::geteuid());
    return reader != nullptr ? reader->pw_name : std::to_string(::geteuid());
}

// Replaces each PATH with the quoted path and then each USER with the reader's name, resuming the
// search after the inserted value so it is not scanned again. "chown USER PATH" with the path /t/k
// becomes "chown <reader> '/t/k'".
std::string Expanded(std::string text, const std::string& path) {
    for (const auto& [word, value] : {std::pair<std::string, std::string>{"PATH", "'" + path + "'"},
                                      std::pair<std::string, std::string>{"USER", ReaderName()}}) {
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + value.size())) {
            text.replace(at, word.size(), value);
        }
    }
    return text;
}

// A key file, or the keys' folder or a key file in it, that group or others
// may write, or that belongs to another user than the reader and root, is
// refused, naming it and the command that leaves it to the reader.
TEST_F(SignedListTest, KeysAnotherUserCouldChangeAreRefused) {
    // The user nobody must exist; its ids are used only by the cases that give files away.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // 0646 sets only the others' write bit and is refused just like 0664 with only the group's;
    // 0444, with no owner write bit, passes. folderRefused marks the cases where the folder, not
    // the file, must be named.
    const KeysAccess cases[] = {
        {"file 0644", std::nullopt, 0644, false, false, false, ""},
        {"file 0444", std::nullopt, 0444, false, false, false, ""},
        {"file 0664", std::nullopt, 0664, false, false, false, "chmod go-w PATH"},
        {"file 0666", std::nullopt, 0666, false, false, false, "chmod go-w PATH"},
        {"file 0646", std::nullopt, 0646, false, false, false, "chmod go-w PATH"},
        {"folder 0755", 0755, 0644, false, false, false, ""},
        {"folder 0775", 0775, 0644, false, false, true, "chmod go-w PATH"},
        {"folder 0777", 0777, 0644, false, false, true, "chmod go-w PATH"},
        {"file 0666 in a folder 0755", 0755, 0666, false, false, false, "chmod go-w PATH"},
        {"file of nobody", std::nullopt, 0644, false, true, false, "chown USER PATH"},
        {"file of nobody 0666", std::nullopt, 0666, false, true, false, "chown USER PATH && chmod go-w PATH"},
        {"file of nobody in a folder 0755", 0755, 0644, false, true, false, "chown USER PATH"},
        {"folder of nobody", 0755, 0644, true, false, true, "chown USER PATH"},
    };
    const test::TempFolder& temp = s_publisher->Folder();
    int index = 0;
    for (const KeysAccess& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.fileOfNobody || c.folderOfNobody) && ::geteuid() != 0) continue;  // only root gives files away
        // index advances only for cases that run, giving each one a fresh folder so that one
        // case's modes and owners do not carry into the next.
        const std::filesystem::path folder = temp.Path() / "access" / std::to_string(index++);
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "first.pub";
        std::filesystem::copy_file(s_publisher->PublicKeyFile("first"), file);
        // Modes are set explicitly so the process umask does not decide them.
        std::filesystem::permissions(file, static_cast<std::filesystem::perms>(c.fileMode));
        if (c.folderMode) std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(*c.folderMode));
        // When the case leaves the file to the reader, the condition holds without calling chown;
        // otherwise chown must succeed.
        ASSERT_TRUE(!c.fileOfNobody || ::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid) == 0);
        ASSERT_TRUE(!c.folderOfNobody || ::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) == 0);

        // Cases with a folder mode load the folder and the rest load the file alone, so one table
        // covers both ways of loading.
        const TrustedKeysLoad load = LoadTrustedKeys(c.folderMode ? folder : file);
        // An empty remedy means the case must load cleanly with its one key.
        if (*c.remedy == '\0') {
            EXPECT_EQ(load.problem, Problem::none);
            EXPECT_EQ(load.keys.size(), 1u);
            continue;
        }
        const std::filesystem::path refused = c.folderRefused ? folder : file;
        EXPECT_EQ(load.problem, Problem::keysOpenToOthers);
        EXPECT_TRUE(load.keys.empty());
        EXPECT_EQ(load.badFile, refused);
        // The expected remedy is compared after Expanded fills in the quoted refused path and the
        // reader; "file of nobody 0666" needs both commands joined with &&.
        EXPECT_EQ(load.remedy, Expanded(c.remedy, refused.string()));
    }
}

}  // namespace
}  // namespace tarvel::signed_list
