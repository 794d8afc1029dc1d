// A password a server echoes back ("530 Login incorrect for s3cret") masked
// in its reply, for everything that shows a reply: a failure message, the
// protocol trace. Only where the password stands as a token of its own: the
// same letters inside another word ("p" in "peer") are the server's words,
// not the password, and masking them there garbles the reply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel::inet {

// The shortest password masked. A shorter one turns up inside ordinary words
// and numbers, where masking it garbles the reply, and hides nothing that a
// guess would not find at once.
constexpr std::size_t kShortestMaskedSecret = 3;
constexpr std::string_view kSecretMask = "***";

// `text` with `secret` replaced by kSecretMask wherever neither of its ends
// continues a word of the text around it (ASCII letters and digits make one
// kind of word, other characters such as Chinese another, which runs on
// without spaces; spaces and punctuation make none): "for s3cret.",
// "pass='s3cret'", "密碼s3cret錯誤". All of `text` stays for a `secret`
// shorter than kShortestMaskedSecret.
std::string WithoutSecret(std::string_view text, std::string_view secret);

}  // namespace tarvel::inet
