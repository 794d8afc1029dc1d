// Small helpers for the FTP client tests: a handle that closes itself, the
// two-call protocol for the last response, whole-file read and write, and a
// FILETIME as one number.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "inet/inet.h"

namespace tarvel::inet::testing {

class Handle {
public:
    Handle() = default;
    explicit Handle(HINTERNET handle) : m_handle(handle) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Close();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    HINTERNET get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    // Closes now; the result of InternetCloseHandle.
    BOOL Close() {
        const HINTERNET handle = std::exchange(m_handle, nullptr);
        return handle != nullptr ? InternetCloseHandle(handle) : TRUE;
    }
    HINTERNET release() { return std::exchange(m_handle, nullptr); }

private:
    HINTERNET m_handle = nullptr;
};

// The calling thread's last response, asked for the way the transfer does it.
std::string LastResponse();

// Reads until end of file in `chunk`-byte calls; false at the first FALSE.
bool ReadAll(HINTERNET file, std::string& content, DWORD chunk = 1024);
// Writes `content` in `chunk`-byte calls; false at the first FALSE.
bool WriteAll(HINTERNET file, const std::string& content, DWORD chunk = 1024);

// The 100-ns intervals since 1601 that `time` holds.
constexpr std::uint64_t Ticks(const FILETIME& time) {
    return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

// Bytes 0..255 repeated, then a tail: good at showing any translation.
std::string BinaryPattern(std::size_t size);

}  // namespace tarvel::inet::testing
