/*
 * Checks a list and its minisign signature file in a fixed order: sizes, the signature file's form
 * and algorithm, the key picked by the claimed key id, the signature over the list's BLAKE2b-512
 * digest, and then the global signature over that signature and the trusted comment. The comment
 * and list are parsed, and the expiry held against now, only after both signatures verify. Every
 * refusal goes through Refused, which carries the claimed key id once the signature file has
 * yielded one. On success the parsed comment fields and list entries are moved into the returned
 * VerifiedList.
 */
#include "signed_list/verify_list.h"

#include <vector>

#include "signed_list/blake2b.h"
#include "signed_list/ed25519.h"
#include "signed_list/signature_file.h"
#include "signed_list/trusted_comment.h"

namespace tarvel::signed_list {
namespace {

// Builds a refusal with no list; claimedKeyId stays nullopt for the two problems found before the
// signature file has given a key id (tooLarge, malformedSignature).
Verification Refused(Problem problem, std::optional<KeyId> claimedKeyId = std::nullopt) {
    return {problem, std::nullopt, claimedKeyId};
}

// Hashes the whole list with BLAKE2b-512 and verifies the line-2 signature over the 64-byte
// digest, not over the list itself. A digest that cannot be computed counts as a bad signature, so
// a failure inside Blake2b512 never lets a list through.
bool SignatureCoversList(const Ed25519PublicKey& key, const SignatureFile& signature,
                         std::span<const std::uint8_t> list) {
    const std::optional<Blake2b512Digest> digest = Blake2b512(list);
    return digest && VerifyEd25519(key, signature.signature, *digest);
}

// The global signature covers the line-2 signature followed by the comment.
bool GlobalSignatureCoversComment(const Ed25519PublicKey& key, const SignatureFile& signature) {
    // The 64 signature bytes come first and the comment's bytes follow directly, with no
    // separator; any other order or a byte between them would give a message the publisher never
    // signed.
    std::vector<std::uint8_t> message(signature.signature.begin(), signature.signature.end());
    const std::span<const std::uint8_t> comment = AsBytes(signature.trustedComment);
    message.insert(message.end(), comment.begin(), comment.end());
    return VerifyEd25519(key, signature.globalSignature, message);
}

}  // namespace

Verification VerifySignedList(std::span<const std::uint8_t> list, std::string_view signatureFile,
                              const TrustedKeys& keys, std::chrono::sys_seconds now) {
    // The size limits are checked before any parsing or hashing, so an oversized input costs no
    // further work; no key id is known yet, so none is reported.
    if (list.size() > kMaxChecksumListBytes || signatureFile.size() > kMaxSignatureFileBytes) {
        return Refused(Problem::tooLarge);
    }
    const std::optional<SignatureFile> signature = ParseSignatureFile(signatureFile);
    if (!signature) return Refused(Problem::malformedSignature);
    const KeyId claimed = signature->keyId;
    // The key id is already reported here because it was read from the file, even though nothing
    // about it is vouched for yet.
    if (signature->algorithm != SignatureAlgorithm::prehashed) return Refused(Problem::legacySignature, claimed);
    const auto key = keys.find(claimed);
    if (key == keys.end()) return Refused(Problem::unknownKey, claimed);
    // A matching key id proves nothing by itself: both signatures must verify with the looked-up
    // key before any field of the signed bytes is believed.
    if (!SignatureCoversList(key->second, *signature, list)) return Refused(Problem::badSignature, claimed);
    if (!GlobalSignatureCoversComment(key->second, *signature)) return Refused(Problem::badGlobalSignature, claimed);

    // Parsed only now, so a comment that does not read but is covered by both signatures is
    // reported as malformedComment and not as a signature failure.
    std::optional<TrustedComment> comment = ParseTrustedComment(signature->trustedComment);
    if (!comment) return Refused(Problem::malformedComment, claimed);
    // The comparison is strict: when now equals expires, the list is already refused as expired.
    if (comment->expires <= now) return Refused(Problem::expired, claimed);
    std::optional<ChecksumList> entries = ParseChecksumList(AsText(list));
    if (!entries) return Refused(Problem::malformedList, claimed);
    // The comment's folder and the list entries are moved from, because neither is used after the
    // return.
    return {Problem::none,
            VerifiedList{claimed, comment->seq, comment->expires, std::move(comment->folder), std::move(*entries)},
            claimed};
}

}  // namespace tarvel::signed_list
