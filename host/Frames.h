// Frame buffers that the host lends to the driver for finished pictures.
#pragma once

#include <cstdint>

namespace korvel {
namespace ipcapture {

// One picture buffer of at least the capacity asked for.
class IIPFrame {
public:
  virtual ~IIPFrame() = default;                    // slot 0
  virtual void UnusedSlot1() {}                     // slot 1
  virtual uint8_t* GetData() = 0;                   // slot 2: data buffer
  virtual void UnusedSlot3() {}                     // slot 3
  virtual void SetDataLength(uint32_t length) = 0;  // slot 4
  virtual void Finish() = 0;                        // slot 5: all properties set
  virtual void UnusedSlot6() {}                     // slot 6
  virtual void UnusedSlot7() {}                     // slot 7
  virtual void UnusedSlot8() {}                     // slot 8
  virtual void UnusedSlot9() {}                     // slot 9
  virtual void SetCode(uint32_t fourCC) = 0;        // slot 10
  virtual void UnusedSlot11() {}                    // slot 11
  virtual void SetHeight(uint32_t height) = 0;      // slot 12
  virtual void UnusedSlot13() {}                    // slot 13
  virtual void SetWidth(uint32_t width) = 0;        // slot 14
  virtual void UnusedSlot15() {}                    // slot 15
  virtual void SetSizeClass(uint32_t sizeClass) = 0;// slot 16: 2 or 4
};

// Lends frames and takes the filled ones. Called on the library's receive
// threads, each of which serves many streams (of every driver of the
// process): the time a call takes delays the other streams of that thread,
// so a sink that does long work hands it to a thread of its own.
class IIPFrameSink {
public:
  virtual ~IIPFrameSink() = default;                // slot 0
  virtual void UnusedSlot1() {}                     // slot 1
  // slot 2: a new frame of at least `capacity` bytes, or null
  virtual IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity, const char* owner) = 0;
  virtual void UnusedSlot3() {}                     // slot 3
  virtual void UnusedSlot4() {}                     // slot 4
  virtual void UnusedSlot5() {}                     // slot 5
  virtual void DeliverFrame(IIPFrame* frame) = 0;   // slot 6: takes a filled frame
};

}  // namespace ipcapture
}  // namespace korvel
