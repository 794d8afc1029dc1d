#include "cli/ftp_url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <string>

namespace tarvel::cli {

namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kTypeParameter = ";type=";
// The highest valid port. TakePort also uses it to stop adding digits, so its running value cannot
// wrap.
constexpr unsigned kMostPort = 65535;
// Bytes below kFirstPrintable, and kDelete itself, are the controls that IsControl refuses and
// Shown escapes.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// Folds only ASCII A to Z, so EqualsIgnoringCase compares any byte above 0x7F exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < kFirstPrintable || byte == kDelete;
}

// Gives 0 to 15 for a hex digit in either case, or -1, which PercentDecode reads as a malformed
// escape.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    const char lower = AsciiLower(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Bytes as a message shows them: printable ASCII as itself, any other byte
// as \xNN, so that no message carries a control to the terminal.
std::string Shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrintable && byte < kDelete) return std::string(1, c);
    constexpr std::string_view kHex = "0123456789ABCDEF";
    // The high and low nibbles each index kHex. Example: a line feed, byte 0x0A, is shown as a
    // backslash, 'x', '0', 'A'.
    return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
}

std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) shown += Shown(c);
    return shown;
}

// RFC 3986 section 3.1: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool IsSchemeName(std::string_view name) {
    if (name.empty() || !IsAsciiAlpha(name.front())) return false;
    for (const char c : name)
        if (!IsAsciiAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Takes the scheme off `text`, leaving what follows its "//" in `rest`.
bool TakeScheme(std::string_view text, bool& implicitTls, std::string_view& rest, std::string& error) {
    // Only the first "://" counts. When there is none, or the text before it breaks the scheme
    // syntax, `scheme` is invalid.
    const size_t end = text.find(kSchemeEnd);
    const std::string_view scheme = end == std::string_view::npos ? std::string_view() : text.substr(0, end);
    if (!IsSchemeName(scheme)) {
        // Example: "ftp:/host/f" has no "://", but the text before its first ':' is "ftp". The
        // message then asks for the missing "//" instead of saying there is no scheme.
        const size_t colon = text.find(':');
        const std::string_view before = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
        if (EqualsIgnoringCase(before, "ftp") || EqualsIgnoringCase(before, "ftps")) {
            error = std::string(1, '"').append(before) + ":\" must be followed by \"//\" and the host";
        } else {
            error = "the URL has no scheme: write it as ftp://HOST/PATH or ftps://HOST/PATH";
        }
        return false;
    }
    // A well-formed scheme other than ftp or ftps, such as http, is refused with its own message.
    if (EqualsIgnoringCase(scheme, "ftp")) {
        implicitTls = false;
    } else if (EqualsIgnoringCase(scheme, "ftps")) {
        implicitTls = true;
    } else {
        error = "unsupported scheme \"" + std::string(scheme) + "\": only ftp:// and ftps:// URLs are taken";
        return false;
    }
    rest = text.substr(end + kSchemeEnd.size());
    return true;
}

// Decodes the %XX escapes of one part of the URL (`what` names it in
// messages). The bytes of a password are never shown in a message.
bool PercentDecode(std::string_view text, std::string_view what, bool secret, std::string& out, std::string& error) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Each digit's index is checked against the end, so a "%4" at the end gives low = -1.
            // The substr in the message clamps to the bytes that are there.
            const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                error = "malformed percent-escape ";
                if (!secret) error.append("\"").append(Shown(text.substr(i, 3))).append("\" ");
                error += "in the " + std::string(what) + ": '%' must be followed by two hexadecimal digits";
                return false;
            }
            // Example: "%41" gives 4*16+1 = 65, which is 'A'. The i += 2 steps over the two digits
            // just used.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // The test runs after decoding, so an escaped control such as %0D is refused as surely as
        // a plain one.
        if (IsControl(c)) {
            error = "the " + std::string(what) + " holds the control character " + Shown(c) +
                    ", which would change the FTP command it is sent in";
            return false;
        }
        out.push_back(c);
    }
    return true;
}

// Splits at the first ':', so a ':' in the user name must be escaped while the password may hold
// plain ones. Example: "u:p:w" gives user "u" and password "p:w".
bool TakeUserInfo(std::string_view userInfo, FtpUrl& url, std::string& error) {
    if (userInfo.empty()) {
        error = "the user name before '@' is empty";
        return false;
    }
    const size_t colon = userInfo.find(':');
    const std::string_view user = userInfo.substr(0, colon);
    if (user.empty()) {
        error = "the URL gives a password without a user name";
        return false;
    }
    if (!PercentDecode(user, "user name", false, url.user, error)) return false;
    if (colon == std::string_view::npos) return true;
    // The password is made present before it is decoded, so "u:@host" keeps an empty password
    // apart from none.
    url.password.emplace();
    return PercentDecode(userInfo.substr(colon + 1), "password", true, *url.password, error);
}

bool TakePort(std::string_view digits, FtpUrl& url, std::string& error) {
    if (digits.empty()) {
        error = "the port after ':' is empty";
        return false;
    }
    unsigned value = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) {
            error = "the port \"" + Shown(digits) + "\" is not a number";
            return false;
        }
        // Digits after the value passes kMostPort are not added, so a long number cannot wrap, and
        // leading zeros add nothing ("0021" is port 21). Example: "99999" reaches 9999, then
        // 99999, which the range test refuses.
        if (value <= kMostPort) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Past kMostPort the value stops growing but stays out of range.
    if (value == 0 || value > kMostPort) {
        error = "the port " + std::string(digits) + " is out of range (1 to 65535)";
        return false;
    }
    url.port = static_cast<std::uint16_t>(value);
    return true;
}

// RFC 3986 section 3.2.2: an IPv6 address in brackets, here without a zone.
bool TakeBracketedHost(std::string_view hostPort, FtpUrl& url, std::string& error) {
    // Example: in "[::1]:2121" the ']' is at index 4, so the address is "::1" and ":2121" goes to
    // TakePort.
    const size_t close = hostPort.find(']');
    if (close == std::string_view::npos) {
        error = "unbalanced brackets in the host: '[' without ']'";
        return false;
    }
    const std::string address(hostPort.substr(1, close - 1));
    std::array<unsigned char, sizeof(in6_addr)> bytes{};
    // Any further '[' or ']', whether after the closing bracket or inside the address, is refused.
    if (hostPort.find_first_of("[]", close + 1) != std::string_view::npos ||
        address.find_first_of("[]") != std::string::npos) {
        error = "unbalanced brackets in the host";
        return false;
    }
    // Tested before the character filter, so a zone gets its own message instead of "not an IPv6
    // address".
    if (address.find('%') != std::string::npos) {
        error = "an IPv6 zone (\"%25...\" in brackets) is not taken";
        return false;
    }
    // Only what an address is written with: no NUL to end it early for inet_pton.
    const bool addressCharacters = address.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
    // inet_pton fills `bytes` only as a check. The host is stored as written, not in a normalized
    // form.
    if (!addressCharacters || inet_pton(AF_INET6, address.c_str(), bytes.data()) != 1) {
        error = std::string(1, '"').append(Shown(address)) + "\" in brackets is not an IPv6 address";
        return false;
    }
    url.host = address;
    const std::string_view after = hostPort.substr(close + 1);
    if (after.empty()) return true;
    if (after.front() != ':') {
        error = "unexpected text after the IPv6 address's ']'";
        return false;
    }
    return TakePort(after.substr(1), url, error);
}

bool IsHostNameCharacter(char c) { return IsAsciiAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_'; }

// A host that starts with '[' is an IPv6 literal. Otherwise one ':' separates name and port, and a
// second ':' means an unbracketed IPv6 address. Example: "h:21" gives host "h" and port 21, while
// "h:" reaches TakePort with an empty port and is refused there.
bool TakeHost(std::string_view hostPort, FtpUrl& url, std::string& error) {
    if (!hostPort.empty() && hostPort.front() == '[') return TakeBracketedHost(hostPort, url, error);
    if (hostPort.find_first_of("[]") != std::string_view::npos) {
        error = "unbalanced brackets in the host: ']' without '['";
        return false;
    }
    const size_t colon = hostPort.find(':');
    const std::string_view host = hostPort.substr(0, colon);
    if (colon != std::string_view::npos && hostPort.find(':', colon + 1) != std::string_view::npos) {
        error = "an IPv6 address in a URL must be written in brackets, as in ftp://[::1]/file";
        return false;
    }
    if (host.empty()) {
        error = "the URL has no host";
        return false;
    }
    // The name is checked before the port is read, so a bad name is reported even when the port is
    // also wrong.
    for (const char c : host) {
        if (!IsHostNameCharacter(c)) {
            error = "the host name holds '" + Shown(c) +
                    "': only ASCII letters, digits, '-', '.' and '_' are taken (an international name is "
                    "written in its xn-- form)";
            return false;
        }
    }
    url.host = host;
    return colon == std::string_view::npos || TakePort(hostPort.substr(colon + 1), url, error);
}

// Takes an RFC 1738 ";type=X" off the end of the path's last segment.
bool TakeTypeCode(std::string_view& path, FtpUrl& url, std::string& error) {
    // The ';' is looked for in the undecoded path, so an escaped %3B never starts a type code. It
    // must also sit in the last segment: in "a;b/c" the '/' after the ';' leaves the path
    // untouched.
    const size_t semicolon = path.rfind(';');
    if (semicolon == std::string_view::npos || path.find('/', semicolon) != std::string_view::npos) return true;
    const std::string_view parameter = path.substr(semicolon);
    if (parameter.size() < kTypeParameter.size() ||
        !EqualsIgnoringCase(parameter.substr(0, kTypeParameter.size()), kTypeParameter))
        return true;  // a ';' that is part of the name
    const std::string_view code = parameter.substr(kTypeParameter.size());
    // Example: "pub/f.txt;TYPE=I" sets Image and trims the path to "pub/f.txt". A ";type=" with
    // nothing after it falls through to the unknown-type message.
    if (EqualsIgnoringCase(code, "a")) {
        url.type = FtpTypeCode::Ascii;
    } else if (EqualsIgnoringCase(code, "i")) {
        url.type = FtpTypeCode::Image;
    } else if (EqualsIgnoringCase(code, "d")) {
        error = "\";type=d\" asks for a folder listing: the URL must name a file";
        return false;
    } else {
        error = "unknown type \"" + Shown(code) + "\" in \";type=\": only a (ASCII) and i (binary) are taken";
        return false;
    }
    // `path` is a reference, so the caller goes on to decode the trimmed path.
    path = path.substr(0, semicolon);
    return true;
}

bool TakePath(std::string_view path, FtpUrl& url, std::string& error) {
    // The type code comes off before decoding, so a decoded ';' in a name is never read as one.
    if (!TakeTypeCode(path, url, error) || !PercentDecode(path, "path", false, url.path, error)) return false;
    if (url.path.empty()) {
        error = "the URL's path is empty: it must name a file, as in ftp://host/file";
        return false;
    }
    if (url.path.back() == '/') {
        error = "the URL's path ends with '/': it names a folder, not a file";
        return false;
    }
    // FileName works on the decoded path, so "%2E%2E" counts as ".." and is refused too.
    const std::string name = url.FileName();
    if (name == "." || name == "..") {
        error = "the URL's path ends with \"" + name + "\": it names a folder, not a file";
        return false;
    }
    return true;
}

}  // namespace

// Returns the text after the last '/', or the whole path when it has none: "pub/a.zip" gives
// "a.zip".
std::string FtpUrl::FileName() const {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<FtpUrl> ParseFtpUrl(std::string_view text, std::string& error) {
    FtpUrl url;
    std::string_view rest;
    if (!TakeScheme(text, url.implicitTls, rest, error)) return std::nullopt;
    // An ftp URL has neither query nor fragment (RFC 1738 section 3.2).
    if (const size_t mark = rest.find_first_of("?#"); mark != std::string_view::npos) {
        const bool query = rest[mark] == '?';
        error = std::string("the URL holds a '") + rest[mark] + "', which an ftp URL does not take: write it as " +
                (query ? "%3F" : "%23") + " in a name";
        return std::nullopt;
    }
    const size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    if (authority.empty()) {
        error = "the URL has no host";
        return std::nullopt;
    }
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos && !TakeUserInfo(authority.substr(0, at), url, error)) return std::nullopt;
    if (!TakeHost(at == std::string_view::npos ? authority : authority.substr(at + 1), url, error)) return std::nullopt;
    if (slash == std::string_view::npos) {
        error = "the URL has no path: it must name a file, as in ftp://host/file";
        return std::nullopt;
    }
    if (!TakePath(rest.substr(slash + 1), url, error)) return std::nullopt;
    // `port` and `type` stay empty when the URL gives none.
    return url;
}

}  // namespace tarvel::cli
