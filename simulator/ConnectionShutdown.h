// Ends, without an answer, a TCP connection that a library (cpp-httplib)
// holds and does not hand out: the socket is found by its two endpoints.
#pragma once

#include <string>

namespace simulator {

void ShutDownConnectionBetween(const std::string& localAddress, int localPort,
                               const std::string& peerAddress, int peerPort);

}  // namespace simulator
