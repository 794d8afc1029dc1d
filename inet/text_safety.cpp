#include "inet/text_safety.h"

#include <cstddef>
#include <cstdint>

namespace tarvel::inet {
namespace {
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstNonAscii = 0x80;
constexpr unsigned char kTrailPayload = 0x3F;
constexpr unsigned char kFirstTrail = 0x80;
constexpr unsigned char kLastTrail = 0xBF;
constexpr int kBitsPerTrail = 6;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr int kBitsPerHexDigit = 4;
constexpr std::uint32_t kHexDigitMask = 0x0F;
constexpr int kByteHexDigits = 2;
constexpr int kCodePointHexDigits = 4;  // every code point escaped is below U+10000

// The lead bytes of well-formed UTF-8 sequences, with the range their second
// byte must fall in (which rules out overlong forms, surrogates and code
// points past U+10FFFF), and the bits of the code point the lead byte holds;
// the later bytes are any of 80-BF.
struct LeadRule {
    unsigned char first;
    unsigned char last;
    std::size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
    unsigned char payload;
};
constexpr LeadRule kLeadRules[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF, 0x1F}, {0xE0, 0xE0, 3, 0xA0, 0xBF, 0x0F}, {0xE1, 0xEC, 3, 0x80, 0xBF, 0x0F},
    {0xED, 0xED, 3, 0x80, 0x9F, 0x0F}, {0xEE, 0xEF, 3, 0x80, 0xBF, 0x0F}, {0xF0, 0xF0, 4, 0x90, 0xBF, 0x07},
    {0xF1, 0xF3, 4, 0x80, 0xBF, 0x07}, {0xF4, 0xF4, 4, 0x80, 0x8F, 0x07},
};

// Characters that act rather than show: the C1 controls (CSI, U+009B, starts
// a terminal sequence as ESC [ does) and the ones Unicode gives the
// Bidi_Control property, which reorder the text around them ("txt.exe"
// shown as "exe.txt").
struct CodePointRange {
    char32_t first;
    char32_t last;
};
constexpr CodePointRange kActingCharacters[] = {
    {0x0080, 0x009F},  // C1 controls
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x202A, 0x202E},  // embeddings and overrides
    {0x2066, 0x2069},  // isolates
};

struct Character {
    std::size_t length = 0;  // 0: the bytes at this place are no well-formed sequence
    char32_t codePoint = 0;
};

unsigned char ByteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// The well-formed multi-byte sequence at `at`, if there is one.
Character MultiByteCharacterAt(std::string_view text, std::size_t at) {
    const unsigned char lead = ByteAt(text, at);
    for (const LeadRule& rule : kLeadRules) {
        if (lead < rule.first || lead > rule.last) continue;
        if (text.size() - at < rule.length) return {};
        const unsigned char second = ByteAt(text, at + 1);
        if (second < rule.secondLow || second > rule.secondHigh) return {};
        char32_t codePoint = lead & rule.payload;
        for (std::size_t i = 1; i < rule.length; ++i) {
            const unsigned char trail = ByteAt(text, at + i);
            if (trail < kFirstTrail || trail > kLastTrail) return {};
            codePoint = (codePoint << kBitsPerTrail) | (trail & kTrailPayload);
        }
        return {rule.length, codePoint};
    }
    return {};
}

bool Acts(char32_t codePoint) {
    for (const CodePointRange& range : kActingCharacters) {
        if (codePoint >= range.first && codePoint <= range.last) return true;
    }
    return false;
}

bool IsPrintableAscii(unsigned char byte) { return byte >= kFirstPrintable && byte < kDelete; }

void AppendHex(std::string& out, std::uint32_t value, int digits) {
    for (int digit = digits - 1; digit >= 0; --digit) {
        out += kHexDigits[(value >> (digit * kBitsPerHexDigit)) & kHexDigitMask];
    }
}

void AppendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    AppendHex(out, byte, kByteHexDigits);
}

void AppendCodePointEscape(std::string& out, char32_t codePoint) {
    out += "\\u";
    AppendHex(out, codePoint, kCodePointHexDigits);
}

// One ASCII byte as it is shown.
void AppendAscii(std::string& out, unsigned char byte, LineBreaks lineBreaks) {
    if (byte == '\\') {
        out += "\\\\";
    } else if (IsPrintableAscii(byte) || (byte == '\n' && lineBreaks == LineBreaks::Keep)) {
        out += static_cast<char>(byte);
    } else {
        AppendByteEscape(out, byte);
    }
}
}  // namespace

std::string VisibleText(std::string_view text, LineBreaks lineBreaks) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = ByteAt(text, at);
        if (byte < kFirstNonAscii) {
            AppendAscii(shown, byte, lineBreaks);
            ++at;
            continue;
        }
        const Character character = MultiByteCharacterAt(text, at);
        if (character.length == 0) {
            AppendByteEscape(shown, byte);  // the next byte may start a character (or a control) of its own
            ++at;
            continue;
        }
        if (Acts(character.codePoint)) {
            AppendCodePointEscape(shown, character.codePoint);
        } else {
            shown.append(text.substr(at, character.length));
        }
        at += character.length;
    }
    return shown;
}

}  // namespace tarvel::inet
