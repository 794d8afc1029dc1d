// An ftp:// or ftps:// URL of one file, as ftp-transfer takes it on its
// command line (RFC 1738 section 3.2, with the IPv6 literal host of RFC 3986
// section 3.2.2):
//
//   ftp://[user[:password]@]host[:port]/path[;type=a|i]
//   ftps://...  (TLS from the first byte; port 990 unless one is given)
//
// The scheme is taken in any case. The user information ends at the last '@'
// before the path, so an '@' inside a user name or password may be written
// plain as well as %40; a ':' in the user name must be %3A. An IPv6 host is
// written in brackets ("[::1]"), and its address is checked; a zone ("%25eth0")
// is not taken. A host name is ASCII letters, digits, '-', '.' and '_': an
// international name is written in its ASCII form (xn--...).
//
// The path is what follows the slash that ends the host, percent-decoded
// (RFC 1738 section 3.2.2, and curl's default): "ftp://h/pub/a.zip" is
// "pub/a.zip", relative to the folder the login starts in, while
// "ftp://h//pub/a.zip" and "ftp://h/%2Fpub/a.zip" are "/pub/a.zip", from the
// server's root. A decoded '/' (%2F) separates folders like a plain one.
// Empty segments ("pub//a.zip") mean nothing more than one slash.
//
// Every %XX escape is decoded to its byte, so a name in UTF-8 may be written
// escaped (%E4%B8%AD) or plain; a plain space is taken too. The decoded user,
// password and path may hold no control character (below 0x20, or 0x7F): a
// CR, LF or NUL would change the FTP command it is sent in (a command ends at
// its CRLF, RFC 959 section 5.3).
//
// An RFC 1738 ";type=" at the end of the path is taken for "a" (ASCII) and
// "i" (image, binary), in either case, and reported in `type`; ";type=d" (a
// listing) is refused, since the URL must name a file. A file whose name ends
// in ";type=a" itself is written with its ';' as %3B.
//
// Refused, with a message naming the problem: another scheme, no scheme, no
// host, no path or an empty one, a path that ends in '/', "." or ".." (a
// folder, not a file), a port that is not a number from 1 to 65535, a '?'
// or '#' (write them %3F and %23 in a name), a malformed percent-escape, a
// control character, unbalanced brackets and an empty user name before a
// password or an '@'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::cli {

constexpr std::uint16_t kFtpDefaultPort = 21;
// IANA's port for FTP with TLS from the first byte ("ftps").
constexpr std::uint16_t kFtpsDefaultPort = 990;

enum class FtpTypeCode { Ascii, Image };

struct FtpUrl {
    bool implicitTls = false;             // ftps://
    std::string user;                     // decoded; empty: none given
    std::optional<std::string> password;  // decoded; present even when empty ("user:@host")
    std::string host;                     // an IPv6 literal without its brackets
    std::optional<std::uint16_t> port;    // none given: DefaultPort() is meant
    std::string path;                     // decoded, never empty, never ending in '/'
    std::optional<FtpTypeCode> type;      // from ";type=a" or ";type=i"

    std::uint16_t DefaultPort() const { return implicitTls ? kFtpsDefaultPort : kFtpDefaultPort; }
    std::uint16_t PortOrDefault() const { return port.value_or(DefaultPort()); }
    // The path's last segment: the local name that -O would give the file.
    std::string FileName() const;

    bool operator==(const FtpUrl&) const = default;
};

// No value: `error` says, in one English sentence, what is wrong with `text`.
std::optional<FtpUrl> ParseFtpUrl(std::string_view text, std::string& error);

}  // namespace tarvel::cli
