// Scripts for the fake FTP peer that make a transfer fail the way no real
// server does on demand: data connections reset or cut short, refusals.
#pragma once

#include <cstddef>
#include <string>

#include "tests/support/fake_ftp_peer.h"

namespace tarvel::test {

// RETR: 150, `bytes` of data, then a reset of the data connection and 426.
FakeFtpPeer::Script PeerResettingDownload(std::size_t bytes);
// RETR: 150, `bytes` of data, an orderly close, then 426.
FakeFtpPeer::Script PeerCuttingDownloadShort(std::size_t bytes);
// A file served with its size (MLST) and restart markers (REST); on the
// first connection RETR resets the data connection after `bytes`, on later
// ones it sends the rest. For a peer of two sessions.
FakeFtpPeer::Script PeerDroppingDownloadOnce(std::string content, std::size_t bytes);
// STOR: 150, then a reset of the data connection and 426.
FakeFtpPeer::Script PeerResettingUpload();
// `verb` (RETR or STOR) answered with `reply` at once.
FakeFtpPeer::Script PeerRefusing(const std::string& verb, const std::string& reply);

}  // namespace tarvel::test
