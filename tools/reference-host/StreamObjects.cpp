#include "StreamObjects.h"

#include "FrameStore.h"

bool StreamCallback::OnFrame(korvel::ipcapture::IIPFrame* frame) {
  // Every frame the driver fills was lent by this host's frame store.
  static_cast<HostFrame*>(frame)->stream = stream_;
  ++frames_;
  return true;
}
