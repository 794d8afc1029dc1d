/*
 * Keeps one failure reason per thread beside its code: SetErrorDetail cuts and cleans the text,
 * LastErrorDetail returns it only for a matching code, and ClearErrorDetail resets both.
 */
#include "inet/error_detail.h"

namespace tarvel::inet {
namespace {

constexpr std::string_view kCutMark = "…";
// A UTF-8 character takes at most four bytes: three may follow its first.
constexpr int kMostFollowingBytes = 3;
constexpr unsigned char kDelete = 0x7F;

struct ErrorDetail {
    DWORD error = 0;
    std::string reason;
};

ErrorDetail& ThisThread() {
    thread_local ErrorDetail detail;
    return detail;
}

bool IsFollowingByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
bool IsControl(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == kDelete;
}

}  // namespace

std::string LastErrorDetail(DWORD error) {
    const ErrorDetail& detail = ThisThread();
    return detail.error == error ? detail.reason : std::string();
}

void ClearErrorDetail() {
    ErrorDetail& detail = ThisThread();
    detail.error = 0;
    detail.reason.clear();
}

void SetErrorDetail(DWORD error, std::string_view reason) {
    ErrorDetail& detail = ThisThread();
    detail.error = error;
    if (reason.size() > kMostDetailBytes) {
        std::size_t cut = kMostDetailBytes - kCutMark.size();
        // Steps back over at most three continuation bytes so the cut falls on a character's first
        // byte; e.g. a 250-byte reason with a three-byte mark starts at 197 and, if bytes 197 and
        // 196 continue a character, keeps the first 195 bytes.
        for (int back = 0; back < kMostFollowingBytes && cut > 0 && IsFollowingByte(reason[cut]); ++back) --cut;
        detail.reason.assign(reason.substr(0, cut));
        detail.reason += kCutMark;
    } else {
        detail.reason.assign(reason);
    }
    for (char& byte : detail.reason) {
        if (IsControl(byte)) byte = ' ';
    }
}

}  // namespace tarvel::inet
