// The netrc file of ftp(1) and curl: the login and password to use for a
// host, so that neither has to be typed on the command line.
//
// The file is a sequence of words separated by blanks and line ends:
//
//   machine NAME    starts the entry of host NAME (compared ignoring case)
//   default         starts the entry of every other host; it comes last
//   login NAME      the entry's user name
//   password WORD   the entry's password
//   account WORD    taken and ignored
//   macdef NAME     a macro: the rest of its line and the lines after it up
//                   to a blank one are skipped
//
// A word that begins with '"' runs to the next '"' that no backslash
// escapes, and may hold blanks; in it \n, \r and \t stand for those
// controls and a backslash before any other character stands for that
// character. A '#' that begins a word where a keyword is expected comments
// out the rest of its line; a value that begins with '#' is a value. No word
// may hold a control character once unquoted: it would change the FTP
// command its value is sent in.
//
// The entries are taken in order, and the first that fits wins: a machine
// entry for the host, or the default entry, whose login is the one wanted
// when one is wanted (an entry without a login never fits then, so that no
// password goes out for a user the file does not name).
//
// The whole text is checked even after a match; any of these is an error
// naming its line ("line 3: ..."): a keyword without its value, a word where
// a keyword is expected, a login, password or account before any machine or
// default, a second login or password in one entry, a machine or a second
// default after the default, and an unterminated quote.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::cli {

// The most bytes a netrc file may have.
constexpr size_t kMostNetrcBytes = 1024 * 1024;

struct NetrcCredentials {
    std::string login;                    // empty: the entry names none
    std::optional<std::string> password;  // none: the entry gives none

    bool operator==(const NetrcCredentials&) const = default;
};

// The credentials for `host` in a netrc text; an empty `wantedLogin` takes
// any login. No value and `error` empty: no entry fits. No value and `error`
// set: the text is malformed, `error` says where and how.
std::optional<NetrcCredentials> FindNetrcCredentials(std::string_view text, std::string_view host,
                                                     std::string_view wantedLogin, std::string& error);

enum class NetrcFileStatus {
    Read,     // read and well-formed; `credentials` set if an entry fits
    Missing,  // no file at the path
    Refused,  // unsafe, unreadable or malformed: `error` says which
};

struct NetrcFileResult {
    NetrcFileStatus status = NetrcFileStatus::Refused;
    std::optional<NetrcCredentials> credentials;
    std::string error;  // set unless Read, naming the file
};

// Reads the netrc file at `path` and looks `host` up in it. Like ftp(1) the
// file is refused when group or others may read, write or run it (it holds
// passwords: chmod 600 is the cure), or when it belongs to another user, or
// is not a regular file. The text read is wiped before this returns.
NetrcFileResult ReadNetrcFile(const std::string& path, std::string_view host, std::string_view wantedLogin);

// $NETRC if set and not empty, else $HOME/.netrc (the home folder from the
// user database when HOME is unset); empty if neither is known.
std::string DefaultNetrcPath();

}  // namespace tarvel::cli
