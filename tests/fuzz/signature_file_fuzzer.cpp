// The minisign signature file reader on arbitrary text. A signature read
// comes from a file within its size limit whose lines hold, in canonical
// base64, the algorithm, key id and signature, and the global signature;
// the trusted comment is the rest of its line, without a line end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "signed_list/signature_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/signed_list/test_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::signed_list;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<SignatureFile> file = ParseSignatureFile(text)) {
        FUZZ_CHECK(text.size() <= kMaxSignatureFileBytes);
        FUZZ_CHECK(text.starts_with("untrusted comment: "));
        std::vector<std::uint8_t> encoded;
        encoded.push_back('E');
        encoded.push_back(file->algorithm == SignatureAlgorithm::prehashed ? 'D' : 'd');
        encoded.insert(encoded.end(), file->keyId.begin(), file->keyId.end());
        encoded.insert(encoded.end(), file->signature.begin(), file->signature.end());
        FUZZ_CHECK(text.find(std::string("\n").append(test::EncodeBase64(encoded))) != std::string_view::npos);
        FUZZ_CHECK(text.find(std::string("\n").append(test::EncodeBase64(file->globalSignature))) !=
                   std::string_view::npos);
        FUZZ_CHECK(text.find("\ntrusted comment: " + file->trustedComment) != std::string_view::npos);
        FUZZ_CHECK(file->trustedComment.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    }
    return 0;
}
