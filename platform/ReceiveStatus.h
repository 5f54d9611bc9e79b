// How a receive ended, for every source of received bytes: TCP streams,
// UDP datagrams and the byte sources that readers pull from.
#pragma once

namespace platform {

enum class ReceiveStatus {
  Received,   // bytes were stored (a datagram may also be empty)
  Truncated,  // a datagram longer than the buffer: the buffer holds its head
  Closed,     // the peer closed the stream: no more bytes will come
  TimedOut,   // nothing arrived within the receive time-out (or nothing was there)
  Failed,     // any other error; the source is unusable
};

}  // namespace platform
