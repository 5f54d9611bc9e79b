#include "simulator/RtpFaults.h"

#include <utility>

namespace simulator {

bool RtpFaultInjector::LosesNext() {
  ++datagrams_;
  if (plan_.dropEvery != 0 && datagrams_ % plan_.dropEvery == 0) {
    return true;
  }
  return plan_.dropShare > 0.0 &&
         std::uniform_real_distribution<double>(0.0, 1.0)(random_) < plan_.dropShare;
}

bool RtpFaultInjector::Apply(DatagramList& picture) {
  bool damaged = false;
  if (picture.size() >= 3) {
    ++pictures_;  // those that can be reordered
  }
  if (plan_.reorderEvery != 0 && picture.size() >= 3 && pictures_ % plan_.reorderEvery == 0) {
    std::swap(picture[1], picture[2]);
    ++counts_.picturesReordered;
    damaged = true;
  }
  DatagramList sent;
  sent.reserve(picture.size() + 1);
  for (Datagram& datagram : picture) {
    if (LosesNext()) {
      ++counts_.datagramsLost;
      damaged = true;
      continue;
    }
    const bool repeat = plan_.duplicateEvery != 0 && datagrams_ % plan_.duplicateEvery == 0;
    sent.push_back(std::move(datagram));
    if (repeat) {
      sent.push_back(sent.back());
      ++counts_.datagramsRepeated;
    }
  }
  picture = std::move(sent);
  if (damaged) {
    ++counts_.picturesDamaged;
  }
  return damaged;
}

}  // namespace simulator
