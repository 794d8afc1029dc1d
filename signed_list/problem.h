// Why a signed list, its keys or the replay guard's state were refused: one
// reason each, for the caller to tell the user clearly.
#pragma once

#include <string_view>

namespace tarvel::signed_list {

enum class Problem {
    none,
    noTrustedKeys,          // the trusted keys' file or folder is missing, unreadable, or holds no .pub file
    unusableKeyFile,        // a trusted key file that is no minisign Ed25519 public key, or names a key id
                            // another file gives a different key
    keysOpenToOthers,       // a trusted key file, or the keys' folder, that another user could change: group or
                            // others may write it, or it belongs to another user than the reader and root
    tooLarge,               // the list or its signature file is over its size limit
    malformedSignature,     // the signature file is not in minisign's form
    legacySignature,        // signed over the list itself (minisign -l), not over its digest
    unknownKey,             // no trusted key has the signature's key id
    badSignature,           // the list is not the one that was signed
    badGlobalSignature,     // the trusted comment is not the one that was signed
    malformedComment,       // the signed trusted comment lacks seq= or expires=, or has them (or folder=)
                            // malformed
    expired,                // the list's expires= has passed
    malformedList,          // the signed list is not in sha256sum's form, or names a file twice
    otherFolder,            // the list's folder= names another folder than the one it was fetched from
    olderSeq,               // a list with a higher seq from the same key (and folder) was accepted before
    replayStateUnreadable,  // the replay guard's state file cannot be read or is malformed
    replayStateUnwritable,  // the replay guard's state file cannot be written
};

// The enumerator's name ("badSignature"), for logs and test output.
std::string_view ProblemName(Problem problem);

}  // namespace tarvel::signed_list
