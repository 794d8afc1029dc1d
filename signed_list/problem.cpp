/*
 * Maps each Problem to text spelled as its enumerator, with one switch case per value.
 */
#include "signed_list/problem.h"

namespace tarvel::signed_list {

std::string_view ProblemName(Problem problem) {
    switch (problem) {
    case Problem::none: return "none";
    case Problem::noTrustedKeys: return "noTrustedKeys";
    case Problem::unusableKeyFile: return "unusableKeyFile";
    case Problem::keysOpenToOthers: return "keysOpenToOthers";
    case Problem::tooLarge: return "tooLarge";
    case Problem::malformedSignature: return "malformedSignature";
    case Problem::legacySignature: return "legacySignature";
    case Problem::unknownKey: return "unknownKey";
    case Problem::badSignature: return "badSignature";
    case Problem::badGlobalSignature: return "badGlobalSignature";
    case Problem::malformedComment: return "malformedComment";
    case Problem::expired: return "expired";
    case Problem::malformedList: return "malformedList";
    case Problem::otherFolder: return "otherFolder";
    case Problem::olderSeq: return "olderSeq";
    case Problem::replayStateUnreadable: return "replayStateUnreadable";
    case Problem::replayStateUnwritable: return "replayStateUnwritable";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer. The
    // switch names all seventeen enumerators, so none of them falls through to here.
    return "unknown";
}

}  // namespace tarvel::signed_list
