// Checking a signed package list: SHA256SUMS and its minisign signature file
// SHA256SUMS.minisig, against the trusted keys and the time now.
//
// The signature file's key id picks the key; its signature must verify over
// the BLAKE2b-512 digest of the list ("ED", minisign's default; the legacy
// form over the list itself is refused), and its global signature over that
// signature followed by the trusted comment. Only then are the comment
// (seq=, expires=, folder=) and the list read: a list or comment that does
// not read is malformed only once its signature holds; before that it is
// just not what was signed. The caller then holds the list's folder to the
// one it was fetched from (list_folder.h), asks the replay guard about the
// seq, and records it once the list is put to use.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "signed_list/checksum_list.h"
#include "signed_list/problem.h"
#include "signed_list/trusted_keys.h"
#include "signed_list/types.h"

namespace tarvel::signed_list {

// What a good signature vouches for, all of it read from the signed bytes.
struct VerifiedList {
    KeyId keyId{};
    std::uint64_t seq = 0;
    std::chrono::sys_seconds expires{};
    std::optional<std::string> folder;  // the folder= it names, if any
    ChecksumList entries;
};

struct Verification {
    Problem problem = Problem::none;
    std::optional<VerifiedList> list;  // set exactly when problem is none
    // The key id the signature file names, once it is read: for messages
    // ("signed by key 8F4556B8B5FFF3E1, which is not trusted"). Not vouched
    // for unless the list is set.
    std::optional<KeyId> claimedKeyId;
};

// A list whose expires= is `now` or earlier is expired. Problems:
// tooLarge, malformedSignature, legacySignature, unknownKey, badSignature,
// badGlobalSignature, malformedComment, expired, malformedList.
Verification VerifySignedList(std::span<const std::uint8_t> list, std::string_view signatureFile,
                              const TrustedKeys& keys, std::chrono::sys_seconds now);

}  // namespace tarvel::signed_list
