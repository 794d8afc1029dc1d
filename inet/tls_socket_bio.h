// The socket under a TLS connection, as OpenSSL's I/O layer: like its own
// socket BIO, but sending with MSG_NOSIGNAL, so a peer that has gone away
// gives an error (EPIPE) rather than a SIGPIPE that would end the program.
// The descriptor stays the caller's; freeing the BIO does not close it.
#pragma once

#include <openssl/bio.h>

namespace tarvel::inet {

// Null when OpenSSL cannot allocate it.
BIO* NewSocketBio(int fd);

}  // namespace tarvel::inet
