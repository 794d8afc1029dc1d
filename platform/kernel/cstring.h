// CString: a UTF-8 string with the operations the ported classes use.
#pragma once

#include <string>
#include <string_view>

#include "win_types.h"

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}  // NOLINT: implicit like the original
    CString(std::string text) : m_text(std::move(text)) {}   // NOLINT
    CString(std::string_view text) : m_text(text) {}         // NOLINT
    CString(const char* text, int length) : m_text(text, static_cast<size_t>(length)) {}

    // printf-style formatting; the result replaces the contents.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Loads string-table entry `id`; FALSE (and the string emptied) when absent.
    BOOL LoadString(UINT id);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    operator const char*() const { return m_text.c_str(); }  // NOLINT: LPCTSTR conversion
    const char* GetString() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
    char GetAt(int i) const { return m_text.at(static_cast<size_t>(i)); }
    int Find(const char* what, int start = 0) const;
    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    CString& operator=(const char* text) {
        m_text = text ? text : "";
        return *this;
    }
    CString& operator+=(const CString& other) {
        m_text += other.m_text;
        return *this;
    }
    CString& operator+=(const char* text) {
        m_text += text ? text : "";
        return *this;
    }
    CString& operator+=(char c) {
        m_text += c;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_text + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) {
        return CString((a ? std::string(a) : std::string()) + b.m_text);
    }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.m_text == (b ? b : ""); }

private:
    std::string m_text;
};

// Positional substitution: "%1" (and "%2") in `format` are replaced by the
// argument texts, inserted verbatim; every other character, a lone "%" or
// "%" before any other character included, stands as written.
void AfxFormatStrings(CString& result, const char* format, const char* const* args, int argCount);
// Loads string-table entry `id` and fills "%1" with `arg1`. An absent entry
// gives an empty result.
void AfxFormatString1(CString& result, UINT id, LPCSTR arg1);
void AfxFormatString2(CString& result, UINT id, LPCSTR arg1, LPCSTR arg2);
