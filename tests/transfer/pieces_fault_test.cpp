// Downloads over several connections against a peer that misbehaves the
// way no real server does on demand: later logins refused, a piece's data
// cut short, the file replaced between pieces, REST refused on the other
// connections, 550 to a later RETR. The peer serves every connection at
// once (pieces run side by side), each on a thread of its own.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kPeerWaitMs = 30000;
constexpr std::size_t kSendChunk = 64 * 1024;
const std::string kOldTime = "20261201120000";
const std::string kNewTime = "20261202120000";

// What the peer does wrong, by the order in which connections arrive (the
// dialog's own login is connection 0).
struct Misbehaviour {
    int loginsAllowed = 100;              // connections from this one on are refused...
    bool refuseAtGreeting = false;        // ...with 421 as the greeting, else 530 to PASS
    std::size_t cutAfter = 0;             // the first RETR past byte 0 sends this many bytes, then:
    bool cutByReset = true;               // a TCP reset (else an orderly close), and 426
    bool replacedAfterFirstLook = false;  // every MLST after the first sees a new version
    bool restRefusedLater = false;        // 502 to REST on connections 1 and on
    bool retrMissingLater = false;        // 550 to RETR on connections 1 and on
};

struct Retrieval {
    int connection;
    std::size_t start;  // the restart marker in force (0: none)
};

// One socket, shut down by the peer's destructor when still open so that a
// thread blocked on it wakes.
class PiecesPeer;
class PeerSocket {
public:
    PeerSocket(PiecesPeer& peer, int fd);
    ~PeerSocket();
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;
    int fd() const { return m_fd; }
    void ResetOnClose();

private:
    PiecesPeer& m_peer;
    int m_fd;
};

// Serves one file, `pkg.zip` whatever the path, with MLST, REST, EPSV/PASV
// and RETR honouring REST; a client that closes the data connection early
// gets 426 and the connection goes on.
class PiecesPeer {
public:
    PiecesPeer(Misbehaviour misbehaviour, std::string content, std::string replacement = {})
        : m_misbehaviour(misbehaviour), m_content(std::move(content)), m_replacement(std::move(replacement)) {
        m_listener = Listen(m_port);
        if (m_listener < 0) throw std::runtime_error("peer cannot listen");
        m_acceptor = std::thread([this] { AcceptAll(); });
    }
    ~PiecesPeer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            ::shutdown(m_listener, SHUT_RDWR);
            for (const int fd : m_open) ::shutdown(fd, SHUT_RDWR);
        }
        m_acceptor.join();
        for (std::thread& connection : m_connections) connection.join();
        ::close(m_listener);
    }
    PiecesPeer(const PiecesPeer&) = delete;
    PiecesPeer& operator=(const PiecesPeer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string Transcript() const {
        std::lock_guard lock(m_mutex);
        std::string text;
        for (const std::string& line : m_transcript) text += line + "\n";
        return text;
    }
    std::vector<Retrieval> Retrievals() const {
        std::lock_guard lock(m_mutex);
        return m_retrievals;
    }
    // How many control connections had their login accepted.
    int Logins() const { return m_logins; }
    int Refused() const { return m_refused; }
    int RestRefused() const { return m_restRefused; }
    // Where the RETR whose data was cut short began.
    std::size_t CutAt() const { return m_cutAt; }

private:
    friend class PeerSocket;

    struct Connection {
        PeerSocket& control;
        int index;
        std::string pending;
        std::optional<PeerSocket> dataListener;
        std::size_t rest = 0;
    };

    static int Listen(std::uint16_t& port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 32) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        port = ntohs(address.sin_port);
        return fd;
    }

    static bool Readable(int fd) {
        pollfd wait{fd, POLLIN, 0};
        return ::poll(&wait, 1, kPeerWaitMs) > 0;
    }

    // Under m_mutex: a socket opened while the peer stops is shut down at once.
    void Track(int fd) {
        m_open.insert(fd);
        if (m_stopping) ::shutdown(fd, SHUT_RDWR);
    }

    void AcceptAll() {
        for (int index = 0;; ++index) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard lock(m_mutex);
            if (fd < 0 || m_stopping) {
                if (fd >= 0) ::close(fd);
                return;
            }
            Track(fd);
            m_connections.emplace_back([this, fd, index] {
                PeerSocket control(*this, fd);
                Connection connection{control, index, {}, std::nullopt, 0};
                Serve(connection);
            });
        }
    }

    void Record(const Connection& c, const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_transcript.push_back("#" + std::to_string(c.index) + " " + line);
    }

    static bool Send(const Connection& c, std::string_view text) {
        while (!text.empty()) {
            const ssize_t sent = ::send(c.control.fd(), text.data(), text.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    std::optional<std::string> ReadLine(Connection& c) {
        for (;;) {
            if (const std::size_t end = c.pending.find('\n'); end != std::string::npos) {
                std::string line = c.pending.substr(0, end);
                c.pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                Record(c, line);
                return line;
            }
            if (!Readable(c.control.fd())) return std::nullopt;
            char chunk[1024];
            const ssize_t got = ::recv(c.control.fd(), chunk, sizeof chunk, 0);
            if (got <= 0) return std::nullopt;
            c.pending.append(chunk, static_cast<std::size_t>(got));
        }
    }

    bool Refused(const Connection& c) const { return c.index >= m_misbehaviour.loginsAllowed; }

    void Serve(Connection& c) {
        if (Refused(c) && m_misbehaviour.refuseAtGreeting) {
            ++m_refused;
            Send(c, "421 Too many connections.\r\n");
            return;
        }
        if (!Send(c, "220 Pieces peer ready.\r\n")) return;
        while (const std::optional<std::string> line = ReadLine(c)) {
            std::string verb = line->substr(0, line->find(' '));
            for (char& ch : verb) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (!Answer(c, verb, *line)) return;
        }
    }

    bool Answer(Connection& c, const std::string& verb, const std::string& line) {
        if (verb == "QUIT") {
            Send(c, "221 Bye.\r\n");
            return false;
        }
        if (verb == "USER") return Send(c, "331 Password required.\r\n");
        if (verb == "PASS") return Login(c);
        if (verb == "TYPE" || verb == "NOOP" || verb == "OPTS") return Send(c, "200 OK.\r\n");
        if (verb == "SYST") return Send(c, "215 UNIX Type: L8\r\n");
        if (verb == "PWD") return Send(c, "257 \"/\" is the current directory.\r\n");
        if (verb == "MLST") return Look(c);
        if (verb == "REST") return Restart(c, line);
        if (verb == "EPSV" || verb == "PASV") return Passive(c, verb);
        if (verb == "RETR") return Retrieve(c);
        if (verb == "ABOR") return Send(c, "226 Aborted.\r\n");
        return Send(c, "502 Command not implemented.\r\n");
    }

    bool Login(const Connection& c) {
        if (Refused(c)) {
            ++m_refused;
            return Send(c, "530 Too many users.\r\n");
        }
        ++m_logins;
        return Send(c, "230 Logged in.\r\n");
    }

    // The file as it is now: the first look sees the first version; with a
    // replacement, everything after it sees the new one.
    bool Replaced() const { return m_misbehaviour.replacedAfterFirstLook && m_looks > 0; }
    const std::string& Current() const { return Replaced() ? m_replacement : m_content; }

    bool Look(const Connection& c) {
        const bool replaced = Replaced();
        ++m_looks;
        const std::string& content = replaced ? m_replacement : m_content;
        return Send(c, "250-Listing\r\n type=file;size=" + std::to_string(content.size()) +
                           ";modify=" + (replaced ? kNewTime : kOldTime) + "; pkg.zip\r\n250 End.\r\n");
    }

    bool Restart(Connection& c, const std::string& line) {
        if (m_misbehaviour.restRefusedLater && c.index > 0) {
            ++m_restRefused;
            return Send(c, "502 Command not implemented.\r\n");
        }
        c.rest = std::strtoull(line.c_str() + 5, nullptr, 10);
        return Send(c, "350 Restarting at " + std::to_string(c.rest) + ".\r\n");
    }

    bool Passive(Connection& c, const std::string& verb) {
        std::uint16_t port = 0;
        const int fd = Listen(port);
        if (fd < 0) return Send(c, "425 Cannot listen.\r\n");
        c.dataListener.reset();
        {
            std::lock_guard lock(m_mutex);
            Track(fd);
        }
        c.dataListener.emplace(*this, fd);
        if (verb == "EPSV")
            return Send(c, "229 Entering extended passive mode (|||" + std::to_string(port) + "|).\r\n");
        return Send(c, "227 Entering passive mode (127,0,0,1," + std::to_string(port >> 8) + "," +
                           std::to_string(port & 0xFF) + ").\r\n");
    }

    std::optional<PeerSocket> AcceptData(Connection& c) {
        if (!c.dataListener || !Readable(c.dataListener->fd())) return std::nullopt;
        const int fd = ::accept4(c.dataListener->fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return std::nullopt;
        std::lock_guard lock(m_mutex);
        Track(fd);
        return std::optional<PeerSocket>(std::in_place, *this, fd);
    }

    // The first RETR past byte 0, when the data is to be cut short.
    bool CutsThisOne(std::size_t start) {
        if (m_misbehaviour.cutAfter == 0 || start == 0 || m_cutDone.exchange(true)) return false;
        m_cutAt = start;
        return true;
    }

    bool Retrieve(Connection& c) {
        const std::size_t start = std::exchange(c.rest, 0);
        {
            std::lock_guard lock(m_mutex);
            m_retrievals.push_back({c.index, start});
        }
        if (m_misbehaviour.retrMissingLater && c.index > 0) return Send(c, "550 No such file.\r\n");
        if (!Send(c, "150 Opening data connection.\r\n")) return false;
        std::optional<PeerSocket> data = AcceptData(c);
        c.dataListener.reset();
        if (!data) return Send(c, "425 Cannot open data connection.\r\n");
        const std::string& content = Current();
        std::string_view rest(content);
        rest.remove_prefix(std::min(start, content.size()));
        const bool cut = CutsThisOne(start);
        if (cut) rest = rest.substr(0, m_misbehaviour.cutAfter);
        bool whole = true;
        while (whole && !rest.empty()) {
            const ssize_t sent = ::send(data->fd(), rest.data(), std::min(rest.size(), kSendChunk), MSG_NOSIGNAL);
            whole = sent > 0;
            if (whole) rest.remove_prefix(static_cast<std::size_t>(sent));
        }
        if (cut && m_misbehaviour.cutByReset) data->ResetOnClose();
        data.reset();
        if (cut || !whole) return Send(c, "426 Connection closed; transfer aborted.\r\n");
        return Send(c, "226 Transfer complete.\r\n");
    }

    const Misbehaviour m_misbehaviour;
    const std::string m_content;
    const std::string m_replacement;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<int> m_looks{0};
    std::atomic<int> m_logins{0};
    std::atomic<int> m_refused{0};
    std::atomic<int> m_restRefused{0};
    std::atomic<bool> m_cutDone{false};
    std::atomic<std::size_t> m_cutAt{0};
    mutable std::mutex m_mutex;
    bool m_stopping = false;
    std::set<int> m_open;
    std::vector<std::string> m_transcript;
    std::vector<Retrieval> m_retrievals;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;  // last: it uses the members above
};

PeerSocket::PeerSocket(PiecesPeer& peer, int fd) : m_peer(peer), m_fd(fd) {}

PeerSocket::~PeerSocket() {
    std::lock_guard lock(m_peer.m_mutex);
    m_peer.m_open.erase(m_fd);
    ::close(m_fd);
}

void PeerSocket::ResetOnClose() {
    const linger abortive{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

const std::string kFile = Pattern(12 * kMiB + 4321, 61);
const std::string kNewVersion = Pattern(12 * kMiB + 4321, 62);
constexpr std::size_t kCut = 1 * kMiB;

// What the peer's record shows of how the run went.
using TranscriptCheck = std::function<void(const PiecesPeer&)>;

// Logins the peer accepted, and that every RETR came on one of them.
TranscriptCheck LoggedIn(int logins) {
    return [logins](const PiecesPeer& peer) {
        EXPECT_EQ(peer.Logins(), logins);
        EXPECT_GE(peer.Refused(), 1);
        const std::vector<Retrieval> retrievals = peer.Retrievals();
        EXPECT_TRUE(std::all_of(retrievals.begin(), retrievals.end(),
                                [logins](const Retrieval& r) { return r.connection < logins; }));
        // The pieces past the first still begin at their own offsets.
        EXPECT_TRUE(std::any_of(retrievals.begin(), retrievals.end(), [](const Retrieval& r) { return r.start > 0; }));
    };
}

// The piece cut short is taken again by REST where it stopped, never
// before its start nor past what was sent: where the bytes read before the
// failure end. Even after an orderly close that is not always all that was
// sent: the 426 that follows may end the read before the last bytes are read.
TranscriptCheck ResumedAfterTheCut() {
    return [](const PiecesPeer& peer) {
        const std::vector<Retrieval> retrievals = peer.Retrievals();
        const std::size_t cutAt = peer.CutAt();
        ASSERT_GT(cutAt, 0u);
        const auto cut = std::find_if(retrievals.begin(), retrievals.end(),
                                      [cutAt](const Retrieval& r) { return r.start == cutAt; });
        ASSERT_NE(cut, retrievals.end());
        const auto again = std::find_if(std::next(cut), retrievals.end(), [cutAt](const Retrieval& r) {
            return r.start >= cutAt && r.start <= cutAt + kCut;
        });
        ASSERT_NE(again, retrievals.end());
    };
}

// The run ended on one connection fetching the whole file from byte 0.
void EndedOnOneConnectionFromZero(const PiecesPeer& peer) {
    const std::vector<Retrieval> retrievals = peer.Retrievals();
    ASSERT_FALSE(retrievals.empty());
    EXPECT_EQ(retrievals.back().start, 0u);
}

void RestRefusedThenFromZero(const PiecesPeer& peer) {
    EXPECT_GE(peer.RestRefused(), 1);
    EndedOnOneConnectionFromZero(peer);
}

void Unchecked(const PiecesPeer&) {}

struct FaultCase {
    const char* name;
    Misbehaviour misbehaviour;
    DWORD connections;
    std::string result;   // the file afterwards; empty: the download failed
    std::string message;  // the failure box's start
    TranscriptCheck check;
};

class PiecesFaultTest : public TransferTest {};

TEST_F(PiecesFaultTest, MisbehavingServerLeavesTheFileWholeOrFailsPlainly) {
    const std::vector<FaultCase> cases = {
        {"530 to later logins", {.loginsAllowed = 2}, 4, kFile, "", LoggedIn(2)},
        {"421 at later greetings", {.loginsAllowed = 1, .refuseAtGreeting = true}, 8, kFile, "", LoggedIn(1)},
        {"a piece's data reset early", {.cutAfter = kCut}, 4, kFile, "", ResumedAfterTheCut()},
        {"a piece's data closed early", {.cutAfter = kCut, .cutByReset = false}, 4, kFile, "", ResumedAfterTheCut()},
        {"replaced after the first look",
         {.replacedAfterFirstLook = true},
         4,
         kNewVersion,
         "",
         EndedOnOneConnectionFromZero},
        {"REST refused on the other connections", {.restRefusedLater = true}, 4, kFile, "", RestRefusedThenFromZero},
        {"550 to a later RETR", {.retrMissingLater = true}, 4, "", "檔案開啟錯誤：\n550 No such file.", Unchecked},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_localDir);
        std::filesystem::create_directories(m_localDir);
        PiecesPeer peer(c.misbehaviour, kFile, kNewVersion);
        TestTransferDlg dialog;
        AimDownload(dialog, "pkg.zip");
        dialog.m_strHost = "127.0.0.1";
        dialog.m_nServerPort = peer.port();
        dialog.m_dwConnections = c.connections;
        dialog.m_dwRetries = 2;
        dialog.m_dwStallMs = 30000;
        dialog.m_retryPolicy.waitsMs = {50, 100};
        DialogDriver driver;
        const INT_PTR result = driver.Run(dialog);
        SCOPED_TRACE(peer.Transcript());
        c.check(peer);
        std::vector<std::string> names = NamesIn(m_localDir);
        if (c.result.empty()) {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(driver.BoxTexts().size(), 1u);
            EXPECT_EQ(driver.BoxTexts()[0].rfind(c.message, 0), 0u) << driver.BoxTexts()[0];
            // Bytes that came before the failure are kept for a later run, with their record.
            const auto kept = std::erase_if(names, [](const std::string& name) {
                return name == "pkg.zip.partial-download-state" || name.ends_with(".partial-download");
            });
            EXPECT_TRUE(kept == 0 || kept == 2) << kept;
            EXPECT_TRUE(names.empty()) << names.front();
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(driver.BoxTexts().empty()) << driver.BoxTexts().front();
            EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), c.result));
            EXPECT_EQ(names, std::vector<std::string>{"pkg.zip"});
        }
    }
}

}  // namespace
}  // namespace tarvel::test
