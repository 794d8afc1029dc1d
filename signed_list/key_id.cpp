/*
 * Turns a key id into minisign's hex text and back; parsing undoes the reversed byte order of
 * writing, so KeyIdText's output parses back to the same id.
 */
#include "signed_list/key_id.h"

#include "signed_list/hex.h"

namespace tarvel::signed_list {

std::string KeyIdText(const KeyId& id) {
    std::string text;
    text.reserve(kKeyIdBytes * 2);
    // Most significant first: the last byte of the little-endian number leads.
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        text.push_back(kUpperHexDigits[*byte >> 4]);
        text.push_back(kUpperHexDigits[*byte & 0x0f]);
    }
    return text;
}

std::optional<KeyId> ParseKeyIdText(std::string_view text) {
    if (text.size() != kKeyIdBytes * 2) return std::nullopt;
    KeyId id{};
    for (std::size_t i = 0; i < kKeyIdBytes; ++i) {
        const std::optional<std::uint8_t> byte = HexByte(text.substr(i * 2, 2), HexCase::upper);
        if (!byte) return std::nullopt;
        // Digit pair i fills byte kKeyIdBytes - 1 - i, so the text's first pair lands in the id's
        // last byte, as KeyIdText wrote it.
        id[kKeyIdBytes - 1 - i] = *byte;
    }
    return id;
}

}  // namespace tarvel::signed_list
