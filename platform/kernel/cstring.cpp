/*
 * Out-of-line members of CString, plus the positional substitution helpers. Index arguments are
 * clamped into the string, so Left and Mid accept negative or oversized values, while Find returns
 * -1 for them. Format and the AfxFormatString functions replace the whole contents.
 */
#include "platform/kernel/cstring.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/kernel/string_table.h"

namespace {
std::string FormatV(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    // A first pass on a copy of the list measures the output; va_copy is needed because a va_list
    // cannot be walked twice.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // Both an empty result and a formatting error give an empty string.
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

size_t ClampIndex(int index, size_t size) {
    if (index < 0) return 0;
    // Example: index -3 gives 0, and index 10 on a 4-character string gives 4.
    return static_cast<size_t>(index) > size ? size : static_cast<size_t>(index);
}
}  // namespace

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_text = FormatV(format, args);
    va_end(args);
}

BOOL CString::LoadString(UINT id) {
    const char* text = tarvel::FindString(id);
    m_text = text ? text : "";
    return text != nullptr;
}

int CString::Find(const char* what, int start) const {
    if (what == nullptr || start < 0 || static_cast<size_t>(start) > m_text.size()) return -1;
    const size_t found = m_text.find(what, static_cast<size_t>(start));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

CString CString::Left(int count) const { return CString(m_text.substr(0, ClampIndex(count, m_text.size()))); }

CString CString::Mid(int first) const { return CString(m_text.substr(ClampIndex(first, m_text.size()))); }

CString CString::Mid(int first, int count) const {
    const size_t from = ClampIndex(first, m_text.size());
    // The count is clamped to the characters after `from`: Mid(2, 10) on "abcde" gives "cde".
    return CString(m_text.substr(from, ClampIndex(count, m_text.size() - from)));
}

void AfxFormatStrings(CString& result, const char* format, const char* const* args, int argCount) {
    std::string out;
    for (const char* p = format ? format : ""; *p != '\0'; ++p) {
        // Only %1..%9 within argCount are replaced; %3 with two arguments stays as written, and
        // %10 reads as %1 followed by '0'.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && p[1] - '1' < argCount) {
            const char* arg = args[p[1] - '1'];
            out += arg ? arg : "";
            // Skips the digit so that it is not copied after the argument.
            ++p;
        } else {
            out += *p;
        }
    }
    result = CString(std::move(out));
}

void AfxFormatString1(CString& result, UINT id, LPCSTR arg1) {
    // An absent entry gives a null format, which AfxFormatStrings treats as an empty one.
    AfxFormatStrings(result, tarvel::FindString(id), &arg1, 1);
}

void AfxFormatString2(CString& result, UINT id, LPCSTR arg1, LPCSTR arg2) {
    const char* const args[] = {arg1, arg2};
    AfxFormatStrings(result, tarvel::FindString(id), args, 2);
}
