/*
 * Exercises a worker thread that takes owned items from a queue and handles them one at a time.
 * The worker under test logs the id of each item it handles, and each item counts its own deletion
 * in a counter of that worker, so the two together show which items were handled, discarded or
 * left with the caller. Where order or a stop in mid-item matters, two gates hold the worker
 * inside item 0 while the test fills the queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/threading/ThreadingTestSupport.h"
#include "threading/WorkItemThread.h"

namespace {

using korvel::thread::CWorkItemThread;
using testsupport::Eventually;
using threadingtest::Clock;
using threadingtest::ElapsedMs;
using threadingtest::Gate;
using threadingtest::HandledLog;

struct Command : CWorkItemThread::IWorkItem {
  Command(int commandId, std::atomic<int>& deletionCounter)
      : id(commandId), deletions(deletionCounter) {}
  // Counting in the destructor catches a deletion by the queue, the worker or the caller alike;
  // the counter must therefore outlive the item.
  ~Command() override { ++deletions; }
  int id;
  std::atomic<int>& deletions;
};

class RecordingWorker : public CWorkItemThread {
public:
  // Ends the thread while action, handled and deletions still exist, since the handler and the
  // items' destructors use them.
  ~RecordingWorker() override { Stop(); }

  std::unique_ptr<Command> MakeCommand(int id) { return std::make_unique<Command>(id, deletions); }
  bool PostId(int id, bool atFront = false) {
    // PostWorkItem empties this pointer only when it accepts the item. After a refusal the item is
    // deleted here on return, which raises deletions as well.
    auto command = MakeCommand(id);
    return PostWorkItem(command, atFront);
  }

  std::function<void(RecordingWorker&, Command&)> action;
  HandledLog handled;
  std::atomic<int> deletions{0};

private:
  void HandleWorkItem(IWorkItem& item) override {
    // The cast holds because these tests post nothing but Command items to this worker.
    auto& command = static_cast<Command&>(item);
    // Logged before the action, so an item whose action blocks or throws is in the log too.
    handled.Add(command.id);
    if (action) {
      action(*this, command);
    }
  }
};

// Holds the worker in item 0 until the test releases it, so that the items
// posted meanwhile wait in the queue.
struct BlockedWorker {
  BlockedWorker() {
    worker.action = [this](RecordingWorker&, Command& command) {
      if (command.id == 0) {
        inFirst.Open();
        // Pass gives up after its default 10 s, so a test that fails before opening the gate does
        // not block the worker for ever.
        release.Pass();
      }
    };
  }
  bool StartBlocked() {
    // True only once the worker is inside item 0; posts made from then on stay queued until
    // release opens.
    return worker.Start("PixordIPPTZThread") && worker.PostId(0) && inFirst.Pass();
  }

  // The gates precede the worker so that they are destroyed after it; its action waits on them.
  Gate inFirst;
  Gate release;
  RecordingWorker worker;
};

TEST(CWorkItemThread, HeadPostsGoBeforeTailPostsInReverseOrder) {
  BlockedWorker blocked;
  ASSERT_TRUE(blocked.StartBlocked());
  ASSERT_TRUE(blocked.worker.PostId(1));        // A at the tail
  ASSERT_TRUE(blocked.worker.PostId(2));        // B at the tail
  ASSERT_TRUE(blocked.worker.PostId(3, true));  // C at the head
  ASSERT_TRUE(blocked.worker.PostId(4, true));  // D at the head
  ASSERT_TRUE(blocked.worker.PostId(5));
  blocked.release.Open();
  ASSERT_TRUE(Eventually([&] { return blocked.worker.deletions.load() == 6; }));
  // Item 0 was already taken. Tail posts line up as 1, 2, 5; 3 goes in front of 1, then 4 in front
  // of 3.
  EXPECT_EQ(blocked.worker.handled.Ids(), (std::vector<int>{0, 4, 3, 1, 2, 5}));
}

TEST(CWorkItemThread, RefusedPostLeavesTheItemWithTheCaller) {
  RecordingWorker worker;
  auto beforeStart = worker.MakeCommand(1);
  EXPECT_FALSE(worker.PostWorkItem(beforeStart, false));
  ASSERT_NE(beforeStart, nullptr);
  EXPECT_EQ(beforeStart->id, 1);

  ASSERT_TRUE(worker.Start("worker"));
  std::unique_ptr<Command> empty;
  EXPECT_FALSE(worker.PostWorkItem(empty, true));

  auto accepted = worker.MakeCommand(2);
  EXPECT_TRUE(worker.PostWorkItem(accepted, false));
  EXPECT_EQ(accepted, nullptr) << "the queue took it";

  worker.Stop();
  auto afterStop = worker.MakeCommand(3);
  EXPECT_FALSE(worker.PostWorkItem(afterStop, false));
  ASSERT_NE(afterStop, nullptr);
  // Item 2 counts whether it was handled or discarded by the stop; items 1 and 3 are still owned
  // by the local pointers.
  EXPECT_EQ(worker.deletions.load(), 1) << "only the accepted item is deleted by the worker";
}

TEST(CWorkItemThread, PostWakesTheWorkerWithoutWaitingForThePoll) {
  RecordingWorker worker;
  ASSERT_TRUE(worker.Start("worker"));
  for (int id = 1; id <= 3; ++id) {
    // Gives the worker time to empty the queue and go idle, so that the next post has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const auto posted = Clock::now();
    ASSERT_TRUE(worker.PostId(id));
    ASSERT_TRUE(Eventually([&] { return worker.handled.Count() == static_cast<std::size_t>(id); }));
    EXPECT_LT(ElapsedMs(posted), 800) << "item " << id;
  }
}

// Stop while an item is handled waits for it, and deletes the queued items
// unhandled.
TEST(CWorkItemThread, StopWaitsForTheItemInProgressAndDiscardsTheQueue) {
  BlockedWorker blocked;
  ASSERT_TRUE(blocked.StartBlocked());
  // Items 2 and 4 go to the head and 1 and 3 to the tail, so the discard covers both kinds of
  // post.
  for (int id = 1; id <= 4; ++id) {
    ASSERT_TRUE(blocked.worker.PostId(id, id % 2 == 0));
  }
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    blocked.worker.Stop();
    stopped.store(true);
  });
  // Item 0 is still held in its handler, so these four deletions can only be the queued items; the
  // fifth follows its release.
  ASSERT_TRUE(Eventually([&] { return blocked.worker.deletions.load() == 4; }))
      << "queued items are deleted at once";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(stopped.load()) << "Stop must wait for the item in progress";
  blocked.release.Open();
  stopper.join();
  EXPECT_EQ(blocked.worker.deletions.load(), 5);
  EXPECT_EQ(blocked.worker.handled.Ids(), std::vector<int>{0});
}

TEST(CWorkItemThread, StartsAgainAfterStopButNotTwice) {
  RecordingWorker worker;
  ASSERT_TRUE(worker.Start("worker"));
  EXPECT_FALSE(worker.Start("second"));
  EXPECT_EQ(worker.GetName(), "worker");
  worker.Stop();
  worker.Stop();  // a second stop is harmless

  ASSERT_TRUE(worker.Start("again"));
  ASSERT_TRUE(worker.PostId(7));
  ASSERT_TRUE(Eventually([&] { return worker.handled.Count() == 1; }));
  EXPECT_EQ(worker.handled.Ids(), std::vector<int>{7});
}

TEST(CWorkItemThread, ItemThatThrowsIsDeletedAndTheNextIsHandled) {
  RecordingWorker worker;
  worker.action = [](RecordingWorker&, Command& command) {
    if (command.id == 1) {
      throw std::runtime_error("camera did not answer");
    }
  };
  ASSERT_TRUE(worker.Start("worker"));
  ASSERT_TRUE(worker.PostId(1));
  ASSERT_TRUE(worker.PostId(2));
  ASSERT_TRUE(Eventually([&] { return worker.deletions.load() == 2; }));
  EXPECT_EQ(worker.handled.Ids(), (std::vector<int>{1, 2}));
}

// A stop from an item returns at once (it cannot wait for itself); the rest
// of the queue is discarded and the worker ends after that item.
TEST(CWorkItemThread, StopFromAnItemEndsTheWorkerAfterIt) {
  std::atomic<bool> stopReturned{false};
  RecordingWorker worker;
  worker.action = [&stopReturned](RecordingWorker& self, Command& command) {
    if (command.id == 1) {
      self.Stop();
      stopReturned.store(true);
    }
  };
  ASSERT_TRUE(worker.Start("worker"));
  ASSERT_TRUE(worker.PostId(1));
  // Waits for the flag and not for the log: the id is logged before Stop is called, and a post
  // made in between could still be accepted.
  ASSERT_TRUE(Eventually([&] { return stopReturned.load(); }));
  EXPECT_FALSE(worker.PostId(2));
  EXPECT_EQ(worker.handled.Ids(), std::vector<int>{1});

  // The owner can start it again; the old thread is joined first.
  ASSERT_TRUE(worker.Start("again"));
  ASSERT_TRUE(worker.PostId(3));
  ASSERT_TRUE(Eventually([&] { return worker.handled.Count() == 2; }));
  EXPECT_EQ(worker.handled.Ids(), (std::vector<int>{1, 3}));
}

// Posts that race with a stop are either refused (the caller keeps and
// deletes the item) or taken and later deleted by the queue: never lost,
// never deleted twice.
TEST(CWorkItemThread, PostsRacingWithStopAreRefusedOrDiscarded) {
  for (int round = 0; round < 5; ++round) {
    std::atomic<int> created{0};
    std::atomic<int> refused{0};
    auto worker = std::make_unique<RecordingWorker>();
    ASSERT_TRUE(worker->Start("worker"));
    // Holds the posters back until all three exist, so that they post at the same time and overlap
    // the stop.
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    for (int p = 0; p < 3; ++p) {
      posters.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 300; ++i) {
          auto command = worker->MakeCommand(i);
          ++created;
          // A refused item is deleted with command at the end of this pass, an accepted one by the
          // worker's side: one deletion for each creation either way.
          if (!worker->PostWorkItem(command, i % 3 == 0)) {
            ++refused;
          }
        }
      });
    }
    go.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    worker->Stop();
    // The posters use the worker by reference, so they must end before the counts are compared and
    // the worker is destroyed.
    for (auto& poster : posters) {
      poster.join();
    }
    EXPECT_EQ(worker->deletions.load(), created.load()) << "round " << round;
    // Accepted items are the upper limit only, since the stop may discard some of them unhandled.
    EXPECT_LE(worker->handled.Count(), static_cast<std::size_t>(created.load() - refused.load()));
  }
}

}  // namespace
