// The session's frame sink as the driver calls it: bounded (a full queue
// refuses lends instead of growing), every refusal marks the next picture
// discontinuous, a frame handed back without a whole picture returns its
// memory, and closing gives back the memory of the pictures still queued.
// A consumer that waits with a picture taker gets every picture once and in
// order, through the taker on the driver's thread or through Wait, and no
// call into the taker outlasts the Wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "gst/session/SessionFrames.h"
#include "host/HostTypes.h"
#include "tests/gst/session/SessionTestSupport.h"
#include "tests/support/Eventually.h"

namespace {

using mediahost::Picture;
using mediahost::SessionFrames;
using namespace std::chrono_literals;

using Verdict = mediahost::PictureTaker::Verdict;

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

// Delivers a picture of `length` bytes, trying again while the queue is
// full (the consumer makes room).
void DeliverWhenThereIsRoom(SessionFrames& frames, uint32_t length) {
  while (!DeliverPicture(frames, length)) std::this_thread::yield();
}

// Every picture once and in order, whichever way it went: a taker that
// declines every fifth (as the element declines a picture that needs new
// caps), the declined one being what Wait returns next.
TEST(SessionFrames, ATakerAndWaitShareThePicturesInOrder) {
  gsttest::MemoryProvider provider;
  SessionFrames frames(provider);
  std::mutex mutex;
  std::vector<uint32_t> consumed;  // guarded by mutex
  std::vector<uint32_t> waited;    // the consumer's own
  std::atomic<size_t> taken{0};
  std::atomic<bool> offThread{false};
  const std::thread::id delivering = std::this_thread::get_id();
  struct Taker final : mediahost::PictureTaker {
    std::function<Verdict(const Picture&)> take;
    Verdict Take(const Picture& picture) override { return take(picture); }
  } taker;
  taker.take = [&](const Picture& picture) {
    if (picture.length % 5 == 0) return Verdict::Declined;
    if (std::this_thread::get_id() != delivering) offThread = true;
    {
      std::lock_guard<std::mutex> lock(mutex);
      consumed.push_back(picture.length);
    }
    provider.Consumed(picture);
    ++taken;
    return Verdict::Taken;
  };
  std::thread consumer([&] {
    Picture picture;
    while (frames.Wait(picture, SessionFrames::kNoDeadline, &taker) ==
           SessionFrames::Outcome::Picture) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        consumed.push_back(picture.length);
      }
      waited.push_back(picture.length);
      provider.Consumed(picture);
    }
  });
  // Until the taker has had one, then as many more.
  uint32_t length = 1001;
  while (taken == 0 && length < 20000) DeliverWhenThereIsRoom(frames, length++);
  const uint32_t last = length + 40;
  while (length < last) DeliverWhenThereIsRoom(frames, length++);
  ASSERT_TRUE(testsupport::Eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return consumed.size() == last - 1001;
  }));
  frames.Interrupt();
  consumer.join();
  for (size_t index = 0; index < consumed.size(); ++index) {
    ASSERT_EQ(consumed[index], 1001 + index) << "out of order at " << index;
  }
  EXPECT_GT(taken.load(), 0u);
  EXPECT_FALSE(offThread) << "the taker was called on another thread than the driver's";
  for (uint32_t declined = 1005; declined < last; declined += 5) {
    EXPECT_NE(std::find(waited.begin(), waited.end(), declined), waited.end()) << declined;
  }
  EXPECT_EQ(provider.Outstanding(), 0u);
}

// An interruption while the taker's call is under way (a push blocked
// downstream) returns only once that call has ended; a stop the taker says
// is what the next Wait tells.
TEST(SessionFrames, WaitOutlastsTheTakersCallAndTellsItsStop) {
  gsttest::MemoryProvider provider;
  SessionFrames frames(provider);
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool finished = false;  // written in the taker's call, read after Wait returned
  std::atomic<bool> first{true};
  struct Taker final : mediahost::PictureTaker {
    std::function<Verdict(const Picture&)> take;
    Verdict Take(const Picture& picture) override { return take(picture); }
  } taker;
  taker.take = [&](const Picture& picture) {
    provider.Consumed(picture);
    if (first.exchange(false)) {
      entered.set_value();
      released.wait();
      finished = true;
      return Verdict::Taken;
    }
    return Verdict::Stopped;
  };
  // Waits with the taker, giving back what Wait itself returns.
  const auto waitWithTaker = [&] {
    Picture picture;
    SessionFrames::Outcome outcome;
    while ((outcome = frames.Wait(picture, SessionFrames::kNoDeadline, &taker)) ==
           SessionFrames::Outcome::Picture) {
      provider.Consumed(picture);
    }
    return outcome;
  };
  auto interrupted = std::async(std::launch::async, waitWithTaker);
  auto enteredOnce = entered.get_future();
  // The driver's thread delivers until one picture is in the taker's call,
  // which holds that thread until released.
  std::thread driver([&] {
    uint32_t length = 1000;
    while (enteredOnce.wait_for(0s) != std::future_status::ready) {
      DeliverPicture(frames, length++);
    }
  });
  enteredOnce.wait();
  frames.Interrupt();
  EXPECT_EQ(interrupted.wait_for(200ms), std::future_status::timeout)
      << "Wait returned while the taker's call was under way";
  release.set_value();
  driver.join();
  EXPECT_EQ(interrupted.get(), SessionFrames::Outcome::Interrupted);
  EXPECT_TRUE(finished);

  frames.Resume();
  auto stopped = std::async(std::launch::async, waitWithTaker);
  uint32_t length = 2000;
  while (stopped.wait_for(0s) != std::future_status::ready) DeliverPicture(frames, length++);
  EXPECT_EQ(stopped.get(), SessionFrames::Outcome::Stopped);
  Picture picture;
  frames.Close();
  EXPECT_EQ(frames.Wait(picture, SessionFrames::kNoDeadline), SessionFrames::Outcome::Closed);
  EXPECT_EQ(provider.Outstanding(), 0u);
}

}  // namespace
