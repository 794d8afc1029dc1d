// The minisign public key reader and the strict base64 decoder on arbitrary
// text. Whatever base64 decodes is canonical: written again, it is the text
// itself. A key read comes from a small two-line file whose second line
// encodes "Ed", the key id and the key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "signed_list/base64.h"
#include "signed_list/key_id.h"
#include "signed_list/public_key.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/signed_list/test_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::signed_list;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(text)) {
        FUZZ_CHECK(text.size() % 4 == 0);
        FUZZ_CHECK(test::EncodeBase64(*bytes) == text);
    }
    if (const std::optional<PublicKey> key = ParsePublicKeyFile(text)) {
        FUZZ_CHECK(text.size() <= kMaxPublicKeyFileBytes);
        FUZZ_CHECK(text.starts_with("untrusted comment: "));
        std::vector<std::uint8_t> encoded = {'E', 'd'};
        encoded.insert(encoded.end(), key->id.begin(), key->id.end());
        encoded.insert(encoded.end(), key->key.begin(), key->key.end());
        FUZZ_CHECK(text.find(std::string("\n").append(test::EncodeBase64(encoded))) != std::string_view::npos);
        FUZZ_CHECK(ParseKeyIdText(KeyIdText(key->id)) == key->id);
    }
    return 0;
}
