#include "examples/ftp-transfer/terminal_text.h"

#include <cstddef>

namespace tarvel::examples {

namespace {
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstNonAscii = 0x80;
constexpr unsigned char kC1Lead = 0xC2;  // U+0080-U+00BF; U+0080-U+009F are the C1 controls
constexpr unsigned char kLastC1Trail = 0x9F;
constexpr unsigned char kFirstTrail = 0x80;
constexpr unsigned char kLastTrail = 0xBF;
constexpr char kHexDigits[] = "0123456789abcdef";

// The lead bytes of well-formed UTF-8 sequences, with the range their second
// byte must fall in (which rules out overlong forms, surrogates and code
// points past U+10FFFF); the later bytes are any of 80-BF.
struct LeadRule {
    unsigned char first;
    unsigned char last;
    std::size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};
constexpr LeadRule kLeadRules[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

unsigned char ByteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// The length of the well-formed multi-byte sequence at `at`, or 0 when the
// bytes there are not one.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const unsigned char lead = ByteAt(text, at);
    for (const LeadRule& rule : kLeadRules) {
        if (lead < rule.first || lead > rule.last) continue;
        if (text.size() - at < rule.length) return 0;
        const unsigned char second = ByteAt(text, at + 1);
        if (second < rule.secondLow || second > rule.secondHigh) return 0;
        for (std::size_t i = 2; i < rule.length; ++i) {
            const unsigned char trail = ByteAt(text, at + i);
            if (trail < kFirstTrail || trail > kLastTrail) return 0;
        }
        return rule.length;
    }
    return 0;
}

bool IsPrintableAscii(unsigned char byte) { return byte >= kFirstPrintable && byte < kDelete; }

void AppendEscape(std::string& out, std::string_view prefix, unsigned char value) {
    out += prefix;
    out += kHexDigits[value >> 4];
    out += kHexDigits[value & 0x0F];
}
}  // namespace

std::string TerminalSafe(std::string_view text, LineBreaks lineBreaks) {
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = ByteAt(text, at);
        const std::size_t length = byte < kFirstNonAscii ? 1 : SequenceLength(text, at);
        if (length == 1 && (IsPrintableAscii(byte) || (byte == '\n' && lineBreaks == LineBreaks::Keep))) {
            safe += static_cast<char>(byte);
        } else if (length <= 1) {
            AppendEscape(safe, "\\x", byte);  // a C0 control, DEL, or a byte outside valid UTF-8
        } else if (byte == kC1Lead && ByteAt(text, at + 1) <= kLastC1Trail) {
            AppendEscape(safe, "\\u00", ByteAt(text, at + 1));  // U+0080-U+009F: the second byte is the code point
        } else {
            safe.append(text.substr(at, length));
        }
        at += length == 0 ? 1 : length;
    }
    return safe;
}

}  // namespace tarvel::examples
