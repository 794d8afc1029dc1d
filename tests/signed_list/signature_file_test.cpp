/*
 * Checks the parser of four-line signature files: a real file in minisign's default form, a table
 * of texts that must or must not parse, and where each parsed field comes from. SignatureLine and
 * GlobalLine build the base64 lines from chosen bytes. SignatureText joins them with the two
 * comment lines under a chosen line ending, so each case changes one thing in a known-good file.
 */
#include "signed_list/signature_file.h"

#include <gtest/gtest.h>

#include <string>

#include "signed_list/key_id.h"
#include "tests/signed_list/test_encoding.h"

namespace tarvel::signed_list {
namespace {

using test::BytesOf;
using test::EncodeBase64;

// A signature file minisign 0.11 wrote (prehashed, the default).
constexpr std::string_view kMinisignSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUTh8/+1uFZFj5fpJfftDkjty2EVdRPHFE82dsqM4cDZUM6YQA6LyFzWRIgHXn72HyZS0noRbzHTcZw54K6FNcnObejcw7GI8Q8=\n"
    "trusted comment: seq=1 expires=2027-01-01T00:00:00Z\n"
    "uG7Man8LaJHCARsQqH8fLCJaUlzf13RyFMcOr6maW3xYNr8cH5atgL/kSnvarnChRc6aed/K0ZMOi0MrThJpBQ==\n";

// The algorithm, the key id 11 11 ..., the signature 22 22 ...; other leads and lengths.
std::string SignatureLine(std::string_view algorithm = "ED", std::size_t size = 74) {
    // The two algorithm bytes and the key id filled with 0x11 make the lead, and resize pads with
    // 0x22 signature bytes up to `size`, so the default 74 is 2 + 8 + 64; a smaller size such as
    // 42 shortens the signature part.
    std::vector<std::uint8_t> bytes = BytesOf(algorithm, 2 + kKeyIdBytes, 0x11);
    bytes.resize(size, 0x22);
    return EncodeBase64(bytes);
}

// The global signature is 64 bytes of 0x33; the cases use 63 and 65 to be one byte short and one
// byte over.
std::string GlobalLine(std::size_t size = 64) { return EncodeBase64(std::vector<std::uint8_t>(size, 0x33)); }

std::string SignatureText(const std::string& signatureLine, const std::string& comment, const std::string& globalLine,
                          std::string_view lineEnd = "\n") {
    const std::string end(lineEnd);
    // Every line, including the last, ends with `lineEnd`, and the cases cut or add endings
    // starting from this form.
    return "untrusted comment: test" + end + signatureLine + end + "trusted comment: " + comment + end + globalLine +
           end;
}

TEST(SignatureFile, ReadsMinisignsSignature) {
    const std::optional<SignatureFile> file = ParseSignatureFile(kMinisignSignature);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->algorithm, SignatureAlgorithm::prehashed);
    EXPECT_EQ(KeyIdText(file->keyId), "8F4556B8B5FFF3E1");
    EXPECT_EQ(file->trustedComment, "seq=1 expires=2027-01-01T00:00:00Z");
    EXPECT_EQ(file->signature[0], 0x97);
    EXPECT_EQ(file->globalSignature[0], 0xb8);
}

TEST(SignatureFile, FourLinesInMinisignsForm) {
    struct Case {
        std::string text;
        bool reads;
    };
    const std::string sig = SignatureLine();
    const std::string global = GlobalLine();
    const std::string good = SignatureText(sig, "seq=1", global);
    // Each case differs from `good` in one point. A signature line of 73 or 75 bytes fails, and so
    // does a global line of 63 or 65. So do a trailing blank, base64 with its padding cut, a
    // prefix with no space or different case, a CR inside a line of an LF file, or a trusted
    // comment of kMaxSignatureFileBytes bytes that puts the whole file over the limit. A missing
    // final line ending and uniform CR LF both still parse.
    const Case cases[] = {
        {good, true},
        {SignatureText(sig, "seq=1", global, "\r\n"), true},
        {good.substr(0, good.size() - 1), true},                      // no end on the last line
        {SignatureText(SignatureLine("Ed"), "seq=1", global), true},  // legacy: read, refused by the check
        {good + "\n", false},
        {good + "extra\n", false},
        {good.substr(good.find('\n') + 1), false},
        {"", false},
        {SignatureText(SignatureLine("EE"), "seq=1", global), false},
        {SignatureText(SignatureLine("ed"), "seq=1", global), false},
        {SignatureText(SignatureLine("ED", 73), "seq=1", global), false},
        {SignatureText(SignatureLine("ED", 75), "seq=1", global), false},
        {SignatureText(SignatureLine("ED", 42), "seq=1", global), false},
        {SignatureText(sig, "seq=1", GlobalLine(63)), false},
        {SignatureText(sig, "seq=1", GlobalLine(65)), false},
        {SignatureText(sig + " ", "seq=1", global), false},
        {SignatureText(sig, "seq=1", global + " "), false},
        {SignatureText(sig, "seq=1", global.substr(0, global.size() - 1)), false},  // padding cut short
        {"untrusted comment: test\n" + sig + "\ntrusted comment:seq=1\n" + global + "\n", false},
        {"untrusted comment: test\n" + sig + "\nTrusted comment: seq=1\n" + global + "\n", false},
        {"untrusted comment: test\n" + sig + "\nuntrusted comment: seq=1\n" + global + "\n", false},
        {"comment: test\n" + sig + "\ntrusted comment: seq=1\n" + global + "\n", false},
        {"untrusted comment: test\r\n" + sig + "\ntrusted comment: seq=1\n" + global + "\n", false},
        {SignatureText(sig, "seq=1\r", global), false},  // a CR in an LF file
        {SignatureText(sig, std::string(kMaxSignatureFileBytes, 'x'), global), false},
    };
    for (const Case& c : cases) {
        // PrintToString shows the failing text quoted, with control characters such as CR escaped.
        EXPECT_EQ(ParseSignatureFile(c.text).has_value(), c.reads) << testing::PrintToString(c.text);
    }
}

TEST(SignatureFile, FieldsComeFromTheirPlaces) {
    // The lead of the legacy algorithm still parses, so its fields can be checked here; CR LF
    // endings and blanks in the comment show that only the line ending is removed.
    const std::optional<SignatureFile> legacy =
        ParseSignatureFile(SignatureText(SignatureLine("Ed"), " seq=1  x ", GlobalLine(), "\r\n"));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->algorithm, SignatureAlgorithm::legacy);
    EXPECT_EQ(legacy->keyId, (KeyId{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
    Ed25519Signature signature;
    signature.fill(0x22);
    EXPECT_EQ(legacy->signature, signature);
    // Index 63 is the last byte of the global signature, so a correct value there shows the whole
    // 64 bytes were decoded.
    EXPECT_EQ(legacy->globalSignature[63], 0x33);
    // The text after the prefix, blanks and all, without the CR LF.
    EXPECT_EQ(legacy->trustedComment, " seq=1  x ");

    // A trusted-comment line that holds only its prefix gives an empty comment, not a failure.
    const std::optional<SignatureFile> empty = ParseSignatureFile(SignatureText(SignatureLine(), "", GlobalLine()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->trustedComment, "");
}

}  // namespace
}  // namespace tarvel::signed_list
