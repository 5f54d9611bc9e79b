// IIPParams: the face of a PTZ control that its command thread receives with
// every command: the channel, and the control's manual focus and iris state,
// which only the command thread reads and writes.
#pragma once

#include <cstdint>

class IIPParams {
public:
  virtual ~IIPParams() = default;  // slot 0: destroys the whole control
  virtual uint32_t GetChannel() = 0;
  virtual bool IsManualIris() = 0;
  virtual void SetManualIris(bool manual) = 0;
  virtual bool IsManualFocus() = 0;
  virtual void SetManualFocus(bool manual) = 0;
};
