// Shared bits of the tunnel tests: sockets that close themselves, a cancel pipe.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <utility>

#include "tests/support/proxies/loopback.h"

namespace tarvel::testing {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// A blocking connection to the proxy, with receive and send time-outs so a
// broken test cannot hang.
inline Fd ConnectToProxy(uint16_t port) {
    Fd fd(ConnectLoopback(port));
    if (fd.get() >= 0) {
        const timeval bound{30, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    }
    return fd;
}

struct CancelPipe {
    CancelPipe() {
        int fds[2] = {-1, -1};
        if (::pipe(fds) == 0) {
            read = Fd(fds[0]);
            write = Fd(fds[1]);
        }
    }
    void Fire() { (void)!::write(write.get(), "x", 1); }
    Fd read;
    Fd write;
};

}  // namespace tarvel::testing
