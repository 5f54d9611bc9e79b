// Frame buffers that the host lends to the driver for finished pictures.
//
// Who owns a frame: the host, always. The driver asks for one per picture
// (LendFrame), writes the picture and its properties into it on the
// stream's receive thread, calls Finish, shows it to the stream callback
// (IIPStreamCallback::OnFrame) and hands it back with DeliverFrame. After
// DeliverFrame the driver never touches the frame again: the host keeps,
// reuses or deletes it. The driver never deletes a frame.
//
// What a frame holds:
//   kFourCCJpeg  a baseline JPEG file rebuilt from RTP/JPEG, ending with the
//                camera's scan data: the end-of-image marker (FF D9) is not
//                there, and a host adds it before it stores the picture;
//   kFourCCDivx  an MPEG-4 Part 2 key picture, beginning with its stream
//                headers (visual object sequence, object layer): it decodes
//                alone;
//   kFourCCDivi  any other MPEG-4 picture, which decodes after the key
//                picture before it.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

namespace korvel {
namespace ipcapture {

// Size classes of SetSizeClass: large when a Motion JPEG picture is 400
// pixels wide or more, or an MPEG-4 picture more than 380.
constexpr uint32_t kSizeClassSmall = 2;
constexpr uint32_t kSizeClassLarge = 4;

// One picture buffer of at least the capacity asked for.
class IIPFrame {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPFrame)                // slot 0
  virtual void UnusedSlot1() {}                       // slot 1
  virtual uint8_t* GetData() = 0;                     // slot 2: data buffer
  virtual void UnusedSlot3() {}                       // slot 3
  virtual void SetDataLength(uint32_t length) = 0;    // slot 4
  virtual void Finish() = 0;                          // slot 5: all properties set
  virtual void UnusedSlot6() {}                       // slot 6
  virtual void UnusedSlot7() {}                       // slot 7
  virtual void UnusedSlot8() {}                       // slot 8
  virtual void UnusedSlot9() {}                       // slot 9
  virtual void SetCode(uint32_t fourCC) = 0;          // slot 10
  virtual void UnusedSlot11() {}                      // slot 11
  virtual void SetHeight(uint32_t height) = 0;        // slot 12
  virtual void UnusedSlot13() {}                      // slot 13
  virtual void SetWidth(uint32_t width) = 0;          // slot 14
  virtual void UnusedSlot15() {}                      // slot 15
  virtual void SetSizeClass(uint32_t sizeClass) = 0;  // slot 16: kSizeClass...
};

// Lends frames and takes the filled ones. Called on the library's receive
// threads, each of which serves many streams (of every driver of the
// process): the time a call takes delays the other streams of that thread,
// so a sink that does long work hands it to a thread of its own.
class IIPFrameSink {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPFrameSink)  // slot 0
  virtual void UnusedSlot1() {}             // slot 1
  // slot 2: a new frame of at least `capacity` bytes, or null, which loses
  // the picture (an MPEG-4 stream then waits for its next key picture).
  // `owner` is "" for Motion JPEG and "COristra" for MPEG-4.
  virtual IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity, const char* owner) = 0;
  virtual void UnusedSlot3() {}                    // slot 3
  virtual void UnusedSlot4() {}                    // slot 4
  virtual void UnusedSlot5() {}                    // slot 5
  virtual void DeliverFrame(IIPFrame* frame) = 0;  // slot 6: takes a filled frame back;
                                                   // it is the host's again
};

}  // namespace ipcapture
}  // namespace korvel
