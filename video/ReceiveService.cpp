#include "video/ReceiveService.h"

#include <algorithm>

#include "platform/SystemInfo.h"
#include "video/ReceiveEndpoint.h"

namespace korvel {

CReceiveService& CReceiveService::Instance() {
  // Made at the first stream and ended when the library is unloaded (every
  // thread has ended by then, unless a host unloads it with streams open).
  static CReceiveService service;
  return service;
}

CReceiveService::CReceiveService()
    : loopCount_(std::clamp<size_t>(platform::UsableProcessorCount() / kProcessorsPerLoop, 1,
                                    kMostLoops)) {}

CReceiveLoop& CReceiveService::ChooseLoop(const IReceiveEndpoint& endpoint) {
  // The loop that serves the fewest busy endpoints; among those that serve
  // none, the first. A loop that serves nothing yet is taken only once every
  // serving one has its share.
  CReceiveLoop* serving = nullptr;
  size_t servingBusy = 0;
  CReceiveLoop* idle = nullptr;
  for (size_t index = 0; index < loopCount_; ++index) {
    CReceiveLoop& loop = loops_[index];
    if (!loop.IsServing()) {
      if (idle == nullptr) idle = &loop;
      continue;
    }
    const size_t busy = loop.BusyCount();
    if (serving == nullptr || busy < servingBusy) {
      serving = &loop;
      servingBusy = busy;
    }
  }
  if (serving == nullptr) {
    return *idle;
  }
  const bool wantsNewLoop = endpoint.IsBusy() && servingBusy >= kBusyEndpointsBeforeNewLoop;
  return wantsNewLoop && idle != nullptr ? *idle : *serving;
}

bool CReceiveService::Add(IReceiveEndpoint& endpoint, Ticket& ticket) {
  CReceiveLoop& loop = ChooseLoop(endpoint);
  const CReceiveLoop::Token token = loop.Add(endpoint);
  if (token == 0) {
    return false;
  }
  ticket.loop_ = &loop;
  ticket.token_ = token;
  return true;
}

void CReceiveService::Remove(Ticket& ticket) {
  if (ticket.loop_ != nullptr) {
    ticket.loop_->Remove(ticket.token_);
  }
  ticket = Ticket();
}

}  // namespace korvel
