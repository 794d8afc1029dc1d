#include "transfer/failure_text.h"

#include <string>

namespace tarvel::transfer {

CString FailureDetail(DWORD code, const char* serverReply) {
    if (code == kExtendedError) return CString("\n") + (serverReply ? serverReply : "");
    CString detail;
    detail.Format("%d", static_cast<int>(code));
    return detail;
}

CString FailureText(UINT messageId, DWORD code, const char* serverReply) {
    CString text;
    AfxFormatString1(text, messageId, FailureDetail(code, serverReply));
    return text;
}

CString WithoutSecret(const CString& text, const CString& secret) {
    constexpr int kShortestMasked = 4;
    if (secret.GetLength() < kShortestMasked) return text;
    std::string result = text.str();
    const std::string& needle = secret.str();
    for (auto at = result.find(needle); at != std::string::npos; at = result.find(needle, at + 3)) {
        result.replace(at, needle.size(), "***");
    }
    return CString(std::move(result));
}

}  // namespace tarvel::transfer
