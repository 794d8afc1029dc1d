// Wiping a string that held a secret (a password, or a file that holds
// passwords) before its memory goes back to the allocator.
#pragma once

#include <string>

namespace tarvel::cli {

// Overwrites every byte of the string's buffer, its unused capacity
// included, with stores the compiler may not drop, and leaves it empty.
void WipeString(std::string& text);

// Wipes the string it is given when the scope ends.
class ScopedWipe {
public:
    explicit ScopedWipe(std::string& text) : m_text(text) {}
    ~ScopedWipe() { WipeString(m_text); }
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

private:
    std::string& m_text;
};

}  // namespace tarvel::cli
