// The session's frame sink as the driver calls it: bounded (a full queue
// refuses lends instead of growing), every refusal marks the next picture
// discontinuous, a frame handed back without a whole picture returns its
// memory, and closing gives back the memory of the pictures still queued.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "gst/session/SessionFrames.h"
#include "host/HostTypes.h"
#include "tests/gst/session/SessionTestSupport.h"

namespace {

using mediahost::Picture;
using mediahost::SessionFrames;
using namespace std::chrono_literals;

// Lends a frame, writes a JPEG picture of `length` bytes into it and hands
// it back, as the driver does; false when the lend was refused.
bool DeliverPicture(SessionFrames& frames, uint32_t length, bool finish = true) {
  korvel::ipcapture::IIPFrame* frame = frames.LendFrame(korvel::ipcapture::kFourCCJpeg, length, "");
  if (frame == nullptr) return false;
  std::memset(frame->GetData(), 0xAB, length);
  frame->SetDataLength(length);
  frame->SetCode(korvel::ipcapture::kFourCCJpeg);
  frame->SetWidth(64);
  frame->SetHeight(48);
  if (finish) frame->Finish();
  frames.DeliverFrame(frame);
  return true;
}

TEST(SessionFrames, AFullQueueRefusesAndTheNextPictureIsMarkedDiscontinuous) {
  gsttest::MemoryProvider provider;
  SessionFrames frames(provider);
  for (size_t count = 0; count < SessionFrames::kQueued; ++count) {
    ASSERT_TRUE(DeliverPicture(frames, 1000)) << count;
  }
  EXPECT_FALSE(DeliverPicture(frames, 1000)) << "the queue grew beyond its bound";
  EXPECT_EQ(frames.Refused(), 1u);
  EXPECT_EQ(provider.Outstanding(), SessionFrames::kQueued);

  Picture picture;
  const auto soon = SessionFrames::Clock::now() + 1s;
  ASSERT_EQ(frames.Wait(picture, soon), SessionFrames::Outcome::Picture);
  EXPECT_TRUE(picture.discont) << "the first picture of a stream";
  EXPECT_EQ(picture.length, 1000u);
  EXPECT_GE(picture.block.capacity, 1000u + SessionFrames::kEndReserve);
  provider.Consumed(picture);
  ASSERT_EQ(frames.Wait(picture, soon), SessionFrames::Outcome::Picture);
  EXPECT_FALSE(picture.discont);
  provider.Consumed(picture);
  // Room again: the picture after the refused one follows a gap.
  ASSERT_TRUE(DeliverPicture(frames, 900));
  for (size_t count = 2; count < SessionFrames::kQueued; ++count) {
    ASSERT_EQ(frames.Wait(picture, soon), SessionFrames::Outcome::Picture);
    provider.Consumed(picture);
  }
  ASSERT_EQ(frames.Wait(picture, soon), SessionFrames::Outcome::Picture);
  EXPECT_EQ(picture.length, 900u);
  EXPECT_TRUE(picture.discont);
  provider.Consumed(picture);
  EXPECT_EQ(provider.Outstanding(), 0u);
}

TEST(SessionFrames, FramesWithoutAWholePictureAndQueuedPicturesGiveTheirMemoryBack) {
  gsttest::MemoryProvider provider;
  {
    SessionFrames frames(provider);
    ASSERT_TRUE(DeliverPicture(frames, 0));           // empty
    ASSERT_TRUE(DeliverPicture(frames, 500, false));  // never finished
    EXPECT_EQ(provider.Outstanding(), 0u);
    ASSERT_TRUE(DeliverPicture(frames, 500));
    ASSERT_TRUE(DeliverPicture(frames, 600));
    EXPECT_EQ(provider.Outstanding(), 2u);
    Picture picture;
    frames.Interrupt();
    EXPECT_EQ(frames.Wait(picture, SessionFrames::Clock::now() + 1s),
              SessionFrames::Outcome::Interrupted);
    frames.Resume();
    frames.Close();
    EXPECT_EQ(frames.Wait(picture, SessionFrames::Clock::now() + 1s),
              SessionFrames::Outcome::Closed);
    EXPECT_FALSE(DeliverPicture(frames, 500)) << "a closed sink lent a frame";
  }
  EXPECT_EQ(provider.Outstanding(), 0u);
  EXPECT_EQ(provider.Foreign(), 0u);
}

}  // namespace
