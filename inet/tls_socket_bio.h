// The socket under a TLS connection, as OpenSSL's I/O layer: like its own
// socket BIO, but sending with MSG_NOSIGNAL, so a peer that has gone away
// gives an error (EPIPE) rather than a SIGPIPE that would end the program.
// The descriptor stays the caller's; freeing the BIO does not close it.
//
// Reads take from the socket as much as it holds, up to
// kSocketBioReadAheadBytes, and hand it to OpenSSL from there: a record's
// 5-byte header and its body no longer cost a system call each. The bytes
// read ahead do not make the socket readable; BIO_pending tells how many wait.
// (OpenSSL's own read-ahead moves the rest of its buffer to the front for
// every record, which costs more than the calls it saves.)
//
// Records written are gathered and sent together, kSocketBioCoalesceBytes
// at a time, instead of one system call (and one loopback delivery) per
// 16 KiB record: what a write leaves gathered goes out at BIO_flush, which
// the caller owes after every write it means to complete (BIO_wpending
// tells what waits). A flush that finds the socket full asks to be retried
// (BIO_should_retry) once it takes more.
#pragma once

#include <openssl/bio.h>

#include <cstddef>

namespace tarvel::inet {

constexpr std::size_t kSocketBioReadAheadBytes = 256 * 1024;
constexpr std::size_t kSocketBioCoalesceBytes = 256 * 1024;

// Null when OpenSSL cannot allocate it.
BIO* NewSocketBio(int fd);

}  // namespace tarvel::inet
