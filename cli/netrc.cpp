// The netrc text's words and entries. Words stay views into the text: a
// quoted one is unquoted only when compared, and a password only when it is
// the one returned, so the text is the only other place a password lives.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/netrc.h"

namespace tarvel::cli {

namespace {

constexpr char kQuote = '"';
constexpr char kEscape = '\\';
constexpr char kComment = '#';
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
// '\n' is left out of IsBlank so that SkipSeparators can count lines and SkipMacroBody can find a
// blank line.
bool IsSeparator(char c) { return IsBlank(c) || c == '\n'; }

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < kFirstPrintable || byte == kDelete;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `line` is the line the word starts on; a quoted word may run over several lines.
struct Word {
    std::string_view raw;  // a quoted word without its quotes, its escapes kept
    bool quoted = false;
    size_t line = 0;
};

// Maps the character after a backslash in a quoted word. n, r and t give controls, and any other
// character stands for itself, so backslash-quote is a quote and two backslashes are one.
char Unescaped(char c) {
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
    }
}

// Calls `take(c)` for each character the word stands for, until it returns false.
template <typename Take>
bool ForEachCharacter(const Word& word, Take take) {
    for (size_t i = 0; i < word.raw.size(); ++i) {
        char c = word.raw[i];
        // Escapes count only in quoted words; in a plain word a backslash is itself.
        if (word.quoted && c == kEscape && i + 1 < word.raw.size()) c = Unescaped(word.raw[++i]);
        if (!take(c)) return false;
    }
    return true;
}

// Into `out`'s own buffer, reserved once: a password is never left behind
// in a buffer given up on the way.
void AssignUnquoted(const Word& word, std::string& out) {
    out.clear();
    out.reserve(word.raw.size());
    ForEachCharacter(word, [&](char c) {
        out.push_back(c);
        return true;
    });
}

bool WordEquals(const Word& word, std::string_view text, bool ignoreCase) {
    size_t at = 0;
    // Stops with false as soon as the word outruns `text`, and the size test afterwards catches a
    // word that is shorter. Example: the word "ab" against "abc" ends with at = 2, not 3, so the
    // result is false.
    const bool prefix = ForEachCharacter(word, [&](char c) {
        if (at >= text.size()) return false;
        const char other = text[at++];
        return ignoreCase ? AsciiLower(c) == AsciiLower(other) : c == other;
    });
    return prefix && at == text.size();
}

bool HoldsControl(const Word& word) {
    // Runs on the unquoted characters, so an escaped n inside quotes is refused as surely as a raw
    // control in a plain word.
    return !ForEachCharacter(word, [](char c) { return !IsControl(c); });
}

std::string AtLine(size_t line) { return "line " + std::to_string(line) + ": "; }

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : m_text(text) {}

    size_t Line() const { return m_line; }

    // False at the end of the text, or on an error (then `error` is set).
    bool Next(Word& word, std::string& error) {
        // Next leaves `error` untouched at the end of the text. Callers tell the end from a
        // failure by whether `error` is still empty.
        SkipSeparators();
        if (m_at >= m_text.size()) return false;
        // Taken before reading, so a quoted word over several lines reports the line it starts on.
        word.line = m_line;
        word.quoted = m_text[m_at] == kQuote;
        if (word.quoted ? !TakeQuoted(word, error) : !TakePlain(word)) return false;
        if (HoldsControl(word)) {
            error = AtLine(word.line) + "a word holds a control character, which cannot be sent in an FTP command";
            return false;
        }
        return true;
    }

    // Stops at the '\n' without consuming it, so SkipSeparators still counts that line end.
    void SkipRestOfLine() {
        while (m_at < m_text.size() && m_text[m_at] != '\n') ++m_at;
    }

    // A macro's body: the lines after the current one, up to a blank line.
    void SkipMacroBody() {
        SkipRestOfLine();
        while (m_at < m_text.size()) {
            ++m_at;  // the '\n' that ends the line before
            ++m_line;
            bool blank = true;
            // A line is blank when it holds only blanks or nothing. The scan leaves m_at on that
            // line's '\n', so SkipSeparators counts it later. Example: in "macdef m\ncd
            // x\n\nmachine h", "cd x" is skipped and "machine" is the next word.
            for (; m_at < m_text.size() && m_text[m_at] != '\n'; ++m_at) blank = blank && IsBlank(m_text[m_at]);
            if (blank) return;
        }
    }

private:
    void SkipSeparators() {
        for (; m_at < m_text.size() && IsSeparator(m_text[m_at]); ++m_at)
            if (m_text[m_at] == '\n') ++m_line;
    }

    // Only a leading '"' makes a word quoted; a quote later in a plain word is an ordinary
    // character.
    bool TakePlain(Word& word) {
        const size_t begin = m_at;
        while (m_at < m_text.size() && !IsSeparator(m_text[m_at])) ++m_at;
        word.raw = m_text.substr(begin, m_at - begin);
        return true;
    }

    bool TakeQuoted(Word& word, std::string& error) {
        const size_t begin = ++m_at;
        for (; m_at < m_text.size() && m_text[m_at] != kQuote; ++m_at) {
            // The character after a backslash is stepped over, so an escaped quote does not end
            // the word. The line test follows the step, so an escaped line end is counted too.
            if (m_text[m_at] == kEscape && m_at + 1 < m_text.size()) ++m_at;
            if (m_text[m_at] == '\n') ++m_line;
        }
        if (m_at >= m_text.size()) {
            error = AtLine(word.line) + "unterminated quote: the word opened with '\"' has no closing '\"'";
            return false;
        }
        word.raw = m_text.substr(begin, m_at - begin);
        ++m_at;  // the closing quote
        return true;
    }

    std::string_view m_text;
    size_t m_at = 0;
    size_t m_line = 1;
};

// The words are views into the text, so an Entry is valid only while that text lives.
struct Entry {
    std::optional<Word> machine;  // none: the default entry
    std::optional<Word> login;
    std::optional<Word> password;
};

// A default entry, which has no machine, fits any host. The machine is compared ignoring ASCII
// case and the login exactly, and when a login is wanted an entry without one never fits.
bool Fits(const Entry& entry, std::string_view host, std::string_view wantedLogin) {
    if (entry.machine && !WordEquals(*entry.machine, host, true)) return false;
    return wantedLogin.empty() || (entry.login && WordEquals(*entry.login, wantedLogin, false));
}

class Parser {
public:
    Parser(std::string_view text, std::string_view host, std::string_view wantedLogin)
        : m_words(text), m_host(host), m_wantedLogin(wantedLogin) {}

    // False on a malformed text, with `error` set.
    bool Run(std::string& error) {
        Word keyword;
        // A false Next with `error` still empty is the end of the text. With `error` set, the test
        // after the loop catches the failure, which works only because `error` arrives empty.
        while (m_words.Next(keyword, error)) {
            if (!TakeKeyword(keyword, error)) return false;
        }
        if (!error.empty()) return false;
        // The last entry is judged only here, since no keyword follows to end it.
        EndEntry();
        return true;
    }

    // Unquotes only the first fitting entry's words, so a password is copied once, into the
    // returned value.
    std::optional<NetrcCredentials> Found() const {
        std::optional<NetrcCredentials> credentials;
        if (!m_found) return credentials;
        credentials.emplace();
        if (m_found->login) AssignUnquoted(*m_found->login, credentials->login);
        if (m_found->password) AssignUnquoted(*m_found->password, credentials->password.emplace());
        return credentials;
    }

private:
    bool TakeKeyword(const Word& keyword, std::string& error) {
        const std::string_view name = keyword.raw;
        // Only an unquoted word in keyword position opens a comment. A value that starts with '#'
        // is read by TakeValue and never reaches here.
        if (!keyword.quoted && !name.empty() && name.front() == kComment) {
            m_words.SkipRestOfLine();
            m_lastValueSecret = false;
            return true;
        }
        if (keyword.quoted) return Unexpected(keyword, error);
        // Keywords must match exactly, so "Machine" is an unexpected word.
        if (name == "machine" || name == "default") return StartEntry(keyword, error);
        if (name == "login") return TakeField(keyword, m_entry ? &m_entry->login : nullptr, error);
        if (name == "password") return TakeField(keyword, m_entry ? &m_entry->password : nullptr, error);
        if (name == "account") {
            // A throwaway slot: the account value is read and checked, and a second account in one
            // entry is not an error.
            std::optional<Word> ignored;
            return TakeField(keyword, m_entry ? &ignored : nullptr, error);
        }
        if (name == "macdef") {
            Word macroName;
            if (!TakeValue(keyword, macroName, error)) return false;
            // The current entry stays open, so a login after the macro body still belongs to it.
            m_words.SkipMacroBody();
            m_lastValueSecret = false;
            return true;
        }
        return Unexpected(keyword, error);
    }

    bool Unexpected(const Word& word, std::string& error) {
        error = AtLine(word.line);
        // The word after a password may be the rest of a password with a blank in it.
        error += m_lastValueSecret ? std::string("a word") : std::string(1, '"').append(word.raw).append("\"");
        error +=
            " where a keyword is expected (machine, default, login, password, account or macdef); a value "
            "with blanks in it is written in double quotes";
        return false;
    }

    bool TakeValue(const Word& keyword, Word& value, std::string& error) {
        if (m_words.Next(value, error)) return true;
        // An error from Next, such as an unterminated quote, is kept; only a plain end of text
        // gets this message. The value may sit on a later line.
        if (error.empty()) error = AtLine(keyword.line) + "\"" + std::string(keyword.raw) + "\" needs a value";
        return false;
    }

    bool StartEntry(const Word& keyword, std::string& error) {
        // Tested before EndEntry, so any machine or default that follows the default is refused.
        if (m_sawDefault) {
            error = AtLine(keyword.line) + "\"" + std::string(keyword.raw) +
                    "\" after \"default\": the default entry must be the last";
            return false;
        }
        // The previous entry is judged before the new one starts, which keeps file order so that
        // the first fitting entry wins.
        EndEntry();
        m_entry.emplace();
        m_lastValueSecret = false;
        if (keyword.raw == "default") {
            m_sawDefault = true;
            return true;
        }
        Word machine;
        if (!TakeValue(keyword, machine, error)) return false;
        m_entry->machine = machine;
        return true;
    }

    // `field` is null outside an entry.
    bool TakeField(const Word& keyword, std::optional<Word>* field, std::string& error) {
        if (field == nullptr) {
            error = AtLine(keyword.line) + "\"" + std::string(keyword.raw) +
                    "\" comes before any \"machine\" or \"default\"";
            return false;
        }
        if (field->has_value()) {
            error = AtLine(keyword.line) + "a second \"" + std::string(keyword.raw) + "\" in the same entry";
            return false;
        }
        Word value;
        if (!TakeValue(keyword, value, error)) return false;
        *field = value;
        // After a password or account value, the next word may be the rest of a secret with a
        // blank in it, so Unexpected will not quote it. A login value is not secret.
        m_lastValueSecret = keyword.raw != "login";
        return true;
    }

    void EndEntry() {
        // m_found is set only once, so a later fitting entry, the default included, never replaces
        // the first.
        if (m_entry && !m_found && Fits(*m_entry, m_host, m_wantedLogin)) m_found = m_entry;
        m_entry.reset();
    }

    Tokenizer m_words;
    std::string_view m_host;
    std::string_view m_wantedLogin;
    std::optional<Entry> m_entry;
    std::optional<Entry> m_found;
    bool m_sawDefault = false;
    bool m_lastValueSecret = false;
};

}  // namespace

std::optional<NetrcCredentials> FindNetrcCredentials(std::string_view text, std::string_view host,
                                                     std::string_view wantedLogin, std::string& error) {
    // Cleared so that Parser::Run can read an empty `error` as a clean end of the text.
    error.clear();
    Parser parser(text, host, wantedLogin);
    // A malformed text gives no value even when an entry before the fault fit, since the whole
    // text is checked.
    if (!parser.Run(error)) return std::nullopt;
    return parser.Found();
}

}  // namespace tarvel::cli
