// The root handle of InternetOpenA: how connections reach the Internet.
#pragma once

#include <optional>
#include <string>

#include "inet/internet_object.h"
#include "inet/proxy.h"

namespace tarvel::inet {

class Session final : public InternetObject {
public:
    Session(DWORD accessType, std::optional<ProxyEntry> namedProxy)
        : InternetObject(ObjectKind::Session, nullptr), m_accessType(accessType), m_namedProxy(std::move(namedProxy)) {}

    // The proxy that a connection to `host` goes through; nullopt: directly.
    std::optional<ProxyEntry> ProxyFor(const std::string& host) const {
        if (m_accessType == INTERNET_OPEN_TYPE_PRECONFIG) return ProxyFromEnvironment(host);
        if (m_accessType == INTERNET_OPEN_TYPE_PROXY) return m_namedProxy;
        return std::nullopt;
    }

private:
    const DWORD m_accessType;
    const std::optional<ProxyEntry> m_namedProxy;
};

}  // namespace tarvel::inet
