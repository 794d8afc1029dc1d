#include "inet/tls_socket_bio.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace tarvel::inet {
namespace {

int SocketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

int WriteSocket(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    const ssize_t sent = ::send(SocketOf(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && WouldBlock(errno)) BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int ReadSocket(BIO* bio, char* out, int length) {
    BIO_clear_retry_flags(bio);
    const ssize_t got = ::recv(SocketOf(bio), out, static_cast<std::size_t>(length), MSG_DONTWAIT);
    if (got < 0 && WouldBlock(errno)) BIO_set_retry_read(bio);
    return static_cast<int>(got);
}

long ControlSocket(BIO* /*bio*/, int command, long /*number*/, void* /*pointer*/) {
    // Nothing is buffered here, so a flush has nothing to do; nothing else is offered.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int CreateSocket(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* SocketMethod() {
    static const BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tarvel socket");
        if (made == nullptr) return static_cast<BIO_METHOD*>(nullptr);
        BIO_meth_set_write(made, &WriteSocket);
        BIO_meth_set_read(made, &ReadSocket);
        BIO_meth_set_ctrl(made, &ControlSocket);
        BIO_meth_set_create(made, &CreateSocket);
        return made;
    }();
    return method;
}

}  // namespace

BIO* NewSocketBio(int fd) {
    const BIO_METHOD* method = SocketMethod();
    if (method == nullptr) return nullptr;
    BIO* bio = BIO_new(method);
    if (bio != nullptr) BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    return bio;
}

}  // namespace tarvel::inet
