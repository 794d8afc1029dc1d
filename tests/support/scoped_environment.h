// An environment variable set for a scope (a test's), then put back as it
// was: restored, or unset when it had not been set.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace tarvel::test {

class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : m_name(std::move(name)) {
        if (const char* previous = ::getenv(m_name.c_str())) m_previous = previous;
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_previous) {
            ::setenv(m_name.c_str(), m_previous->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

}  // namespace tarvel::test
