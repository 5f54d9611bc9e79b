/*
 * Checks the queue thread and the output handler built on it: order of handling, ownership of
 * items, limits, stopping and restarting. Items pushed from a test thread are handled on the
 * queue's own thread, where their ids go into a log, and are then deleted, which raises a counter.
 * Comparing the log with the counter tells handled items from those deleted unhandled. Tests wait
 * for a count to be reached before they read the log, since handling runs alongside them. Queues
 * that are not started keep their items, which lets limits be checked without a second thread.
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
#include "threading/OutputState.h"
#include "threading/QueueThread.h"
#include "threading/TOutputHandler.h"

namespace {

using testsupport::Eventually;
using threadingtest::Clock;
using threadingtest::ElapsedMs;
using threadingtest::Gate;
using threadingtest::HandledLog;

// An item that counts its deletions, so that a test sees every item deleted
// exactly once, handled or not.
struct Item {
  // The counter is held by reference, so it must outlive the item.
  Item(int itemId, std::atomic<int>& deletionCounter) : id(itemId), deletions(deletionCounter) {}
  ~Item() { ++deletions; }
  int id;
  std::atomic<int>& deletions;
};

// Logs the ids it handles and then runs an optional action, with which a test can block, throw or
// stop the queue from inside the handling.
class RecordingQueue : public korvel::CQueueThread<Item> {
public:
  // Stops here, while the members still exist: the thread uses handled and action, and queued
  // items count their deletion in the deletions member, all of which are gone before the base
  // class's destructor runs.
  ~RecordingQueue() override { StopQueue(); }

  bool PushId(int id, std::size_t limit = 0) {
    return Push(std::make_unique<Item>(id, deletions), limit);
  }

  // Read on the queue thread without a lock, so a test sets it before StartQueue.
  std::function<void(RecordingQueue&, Item&)> action;
  HandledLog handled;
  std::atomic<int> deletions{0};

private:
  void HandleItem(Item& item) override {
    // Logged before the action, so an item whose action throws or blocks is in the log too.
    handled.Add(item.id);
    if (action) {
      action(*this, item);
    }
  }
};

TEST(CQueueThread, HandlesItemsInOrderAndDeletesEachOnce) {
  RecordingQueue queue;
  ASSERT_TRUE(queue.StartQueue("Digital Output thread"));
  for (int id = 1; id <= 20; ++id) {
    ASSERT_TRUE(queue.PushId(id));
  }
  // Deletion comes after handling, so waiting for 20 deletions also means that the log is
  // complete.
  ASSERT_TRUE(Eventually([&] { return queue.deletions.load() == 20; }));
  std::vector<int> expected;
  for (int id = 1; id <= 20; ++id) expected.push_back(id);
  EXPECT_EQ(queue.handled.Ids(), expected);
  EXPECT_EQ(queue.GetQueuedCount(), 0u);
  EXPECT_EQ(queue.GetName(), "Digital Output thread");
  EXPECT_TRUE(queue.StopQueue());
}

// A pushed item wakes the waiting thread at once, not at its next poll.
TEST(CQueueThread, PushWakesTheThreadWithoutWaitingForThePoll) {
  RecordingQueue queue;
  ASSERT_TRUE(queue.StartQueue("queue"));
  for (int id = 1; id <= 3; ++id) {
    // A push to a thread still busy would prove nothing about waking it.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the thread is waiting again
    const auto pushed = Clock::now();
    ASSERT_TRUE(queue.PushId(id));
    ASSERT_TRUE(Eventually([&] { return queue.handled.Count() == static_cast<std::size_t>(id); }));
    EXPECT_LT(ElapsedMs(pushed), 800) << "item " << id;
  }
  EXPECT_TRUE(queue.StopQueue());
}

TEST(CQueueThread, ItemsQueuedBeforeTheStartAreHandledOnceItRuns) {
  RecordingQueue queue;
  ASSERT_TRUE(queue.PushId(1));
  ASSERT_TRUE(queue.PushId(2));
  const auto start = Clock::now();
  ASSERT_TRUE(queue.StartQueue("queue"));
  ASSERT_TRUE(Eventually([&] { return queue.handled.Count() == 2; }));
  // The items were pushed before the thread existed, so this bound shows that the first look at
  // the queue does not wait for a new push.
  EXPECT_LT(ElapsedMs(start), 800);
  EXPECT_EQ(queue.handled.Ids(), (std::vector<int>{1, 2}));
}

TEST(CQueueThread, PushAfterStopQueueIsRefusedAndDeletesTheItemUntilRestarted) {
  RecordingQueue queue;
  ASSERT_TRUE(queue.StartQueue("queue"));
  EXPECT_TRUE(queue.StopQueue());
  EXPECT_FALSE(queue.PushId(7));
  // Push takes ownership even when it refuses, so the caller has nothing to clean up.
  EXPECT_EQ(queue.deletions.load(), 1) << "a refused item is deleted at once";
  EXPECT_EQ(queue.GetQueuedCount(), 0u);
  EXPECT_FALSE(queue.Push(nullptr));

  // A restart lifts the refusal, and the refused item 7 must not turn up in the log.
  ASSERT_TRUE(queue.StartQueue("queue"));
  ASSERT_TRUE(queue.PushId(8));
  ASSERT_TRUE(Eventually([&] { return queue.handled.Count() == 1; }));
  EXPECT_EQ(queue.handled.Ids(), std::vector<int>{8});
  EXPECT_FALSE(queue.Push(nullptr)) << "a null item is refused on a running queue too";
}

TEST(CQueueThread, LimitDeletesTheOldestItemsUnhandled) {
  struct Case {
    std::size_t limit;
    int pushes;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {0, 5, {1, 2, 3, 4, 5}},  // 0: no bound
      {3, 3, {1, 2, 3}},       {3, 4, {2, 3, 4}}, {3, 6, {4, 5, 6}}, {1, 3, {3}},
  };
  for (const Case& c : cases) {
    // A new queue per case starts its deletion counter at 0. With limit 3 and 6 pushes, items 1 to
    // 3 are deleted and 4 to 6 kept.
    RecordingQueue queue;  // not started: the items stay queued
    for (int id = 1; id <= c.pushes; ++id) {
      ASSERT_TRUE(queue.PushId(id, c.limit));
    }
    // Checked before the loop below, because popped items are deleted too and would raise the same
    // counter.
    EXPECT_EQ(queue.deletions.load(), c.pushes - static_cast<int>(c.kept.size()))
        << "limit " << c.limit;
    std::vector<int> kept;
    // Pop hands over ownership, and the empty pointer from an empty queue ends the loop.
    while (auto item = queue.Pop()) {
      kept.push_back(item->id);
    }
    EXPECT_EQ(kept, c.kept) << "limit " << c.limit;
    EXPECT_TRUE(queue.handled.Ids().empty());
  }
}

// A push that finds the queue over its limit trims it first, also when the
// queue was filled without a limit.
TEST(CQueueThread, LimitTrimsAQueueFilledWithoutOne) {
  RecordingQueue queue;
  for (int id = 1; id <= 5; ++id) {
    ASSERT_TRUE(queue.PushId(id));
  }
  // The limit counts the new item: with 1 to 5 queued and a limit of 3, items 1, 2 and 3 are
  // deleted, then 6 joins 4 and 5.
  ASSERT_TRUE(queue.PushId(6, 3));
  EXPECT_EQ(queue.GetQueuedCount(), 3u);
  EXPECT_EQ(queue.deletions.load(), 3);
  EXPECT_EQ(queue.Pop()->id, 4);
}

TEST(CQueueThread, ItemThatThrowsIsDeletedAndTheThreadGoesOn) {
  RecordingQueue queue;
  queue.action = [](RecordingQueue&, Item& item) {
    if (item.id == 2) {
      throw std::runtime_error("camera refused");
    }
  };
  ASSERT_TRUE(queue.StartQueue("queue"));
  for (int id = 1; id <= 3; ++id) {
    ASSERT_TRUE(queue.PushId(id));
  }
  // Three deletions show both that the item that threw was not leaked and that item 3 was still
  // reached after it.
  ASSERT_TRUE(Eventually([&] { return queue.deletions.load() == 3; }));
  EXPECT_EQ(queue.handled.Ids(), (std::vector<int>{1, 2, 3}));
}

// StopQueue while an item is handled: the queued items are deleted unhandled
// at once, the item in progress is finished, and nothing more is handled.
TEST(CQueueThread, StopQueueDuringDrainDeletesTheRestUnhandled) {
  // The gates are declared before the queue, so they outlive the queue thread that uses them.
  Gate inFirst;
  Gate finishFirst;
  RecordingQueue queue;
  queue.action = [&](RecordingQueue&, Item& item) {
    if (item.id == 1) {
      inFirst.Open();
      finishFirst.Pass();
    }
  };
  ASSERT_TRUE(queue.StartQueue("queue"));
  ASSERT_TRUE(queue.PushId(1));
  // Items 2 to 5 are pushed only once item 1 is being handled, so they are sure to be still queued
  // when the stop comes.
  ASSERT_TRUE(inFirst.Pass());
  for (int id = 2; id <= 5; ++id) {
    ASSERT_TRUE(queue.PushId(id));
  }
  std::atomic<int> stopResult{-1};
  // StopQueue blocks until item 1 is finished, and this test must open the gate meanwhile, so the
  // stop runs on a thread of its own.
  std::thread stopper([&] { stopResult.store(queue.StopQueue() ? 1 : 0); });
  // These four are items 2 to 5; item 1 is still held at the gate, so its deletion is not among
  // them.
  ASSERT_TRUE(Eventually([&] { return queue.deletions.load() == 4; }));
  EXPECT_EQ(stopResult.load(), -1) << "StopQueue waits for the item in progress";
  finishFirst.Open();
  stopper.join();
  EXPECT_EQ(stopResult.load(), 1);
  EXPECT_EQ(queue.deletions.load(), 5);
  EXPECT_EQ(queue.handled.Ids(), std::vector<int>{1});
}

TEST(CQueueThread, StopQueueFromHandleItemReturnsFalseAndTheThreadEnds) {
  // Starts at -1, so the wait below can tell "not called yet" from a returned false (0).
  std::atomic<int> stopResult{-1};
  RecordingQueue queue;
  queue.action = [&stopResult](RecordingQueue& self, Item& item) {
    if (item.id == 1) {
      stopResult.store(self.StopQueue() ? 1 : 0);
    }
  };
  ASSERT_TRUE(queue.StartQueue("queue"));
  ASSERT_TRUE(queue.PushId(1));
  ASSERT_TRUE(Eventually([&] { return stopResult.load() != -1; }));
  EXPECT_EQ(stopResult.load(), 0);
  EXPECT_FALSE(queue.PushId(2)) << "the queue is stopping";
  // Called from outside, StopQueue can wait for the thread to end, so the checks after it no
  // longer race with the handling.
  EXPECT_TRUE(queue.StopQueue());
  // One deletion is item 1 after its handling, the other is item 2, refused by Push.
  EXPECT_EQ(queue.deletions.load(), 2);
  EXPECT_EQ(queue.handled.Ids(), std::vector<int>{1});

  ASSERT_TRUE(queue.StartQueue("queue")) << "a queue that stopped itself starts again";
  ASSERT_TRUE(queue.PushId(3));
  // The log is kept across the restart: item 1 from the first run and item 3 make 2.
  ASSERT_TRUE(Eventually([&] { return queue.handled.Count() == 2; }));
}

TEST(CQueueThread, DestructionDeletesQueuedItems) {
  // The queue's own counter is destroyed with it, so the items count in one that outlives the
  // queue.
  std::atomic<int> deletions{0};
  {
    // Never started, so no thread could have handled the items and the four deletions come from
    // the destruction alone.
    RecordingQueue queue;
    for (int id = 1; id <= 4; ++id) {
      ASSERT_TRUE(queue.Push(std::make_unique<Item>(id, deletions)));
    }
  }
  EXPECT_EQ(deletions.load(), 4);
}

// Many threads push while the queue thread handles: every item is handled
// once, and each producer's items in the order it pushed them.
TEST(CQueueThread, ConcurrentPushesAreAllHandled) {
  constexpr int kProducers = 4;
  constexpr int kItemsEach = 500;
  RecordingQueue queue;
  ASSERT_TRUE(queue.StartQueue("queue"));
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kItemsEach; ++i) {
        // Gives each producer its own range of ids: producer 2 pushes 1000 to 1499, so an id tells
        // who pushed it.
        queue.PushId(p * kItemsEach + i);
      }
    });
  }
  for (auto& producer : producers) {
    producer.join();
  }
  ASSERT_TRUE(Eventually([&] { return queue.deletions.load() == kProducers * kItemsEach; }));
  // Holds the last id seen per producer; -1 lies below every id, so a first item passes.
  std::vector<int> last(kProducers, -1);
  for (int id : queue.handled.Ids()) {
    // Id 1203 belongs to producer 1203 / 500 = 2 and must exceed that producer's last one. Items
    // of different producers may mix freely.
    EXPECT_GT(id, last[id / kItemsEach]);
    last[id / kItemsEach] = id;
  }
  // With the ids rising strictly per producer, this total rules out both lost and repeated items.
  EXPECT_EQ(queue.handled.Count(), static_cast<std::size_t>(kProducers * kItemsEach));
}

// The output handler hands each item's index and state to its owner.
class OutputOwner {
public:
  void Apply(uint32_t outputIndex, int32_t state) {
    // Packs both values into one number: index 3 with state 0 gives 30, index 1 with state 1 gives
    // 11. This is unambiguous for states 0 to 9.
    log.Add(static_cast<int>(outputIndex) * 10 + state);
  }
  bool ApplyWithResult(uint32_t outputIndex, int32_t state) {
    Apply(outputIndex, state);
    // Returns false on purpose, so the test covers a failing result as well.
    return false;
  }
  HandledLog log;
};

TEST(TOutputHandler, PassesIndexAndStateToTheOwner) {
  // Declared before the handler, so the owner outlives the thread that calls it.
  OutputOwner owner;
  korvel::TOutputHandler<OutputOwner> handler;
  handler.SetOwner(&owner, &OutputOwner::Apply);
  ASSERT_TRUE(handler.StartQueue("Digital Output thread"));
  ASSERT_TRUE(handler.Push(std::make_unique<korvel::COutputState>(0, 1)));
  ASSERT_TRUE(handler.Push(std::make_unique<korvel::COutputState>(3, 0)));
  ASSERT_TRUE(handler.Push(std::make_unique<korvel::COutputState>(1, 1)));
  ASSERT_TRUE(Eventually([&] { return owner.log.Count() == 3; }));
  EXPECT_EQ(owner.log.Ids(), (std::vector<int>{1, 30, 11}));
  EXPECT_TRUE(handler.StopQueue());
}

// Counts its deletion through the virtual destructor, which also runs when the queue deletes it as
// a plain COutputState.
struct CountedOutputState : korvel::COutputState {
  CountedOutputState(uint32_t index, int32_t requested, std::atomic<int>& deletionCounter)
      : COutputState(index, requested), deletions(deletionCounter) {}
  ~CountedOutputState() override { ++deletions; }
  std::atomic<int>& deletions;
};

TEST(TOutputHandler, WithoutOwnerItemsAreDroppedAndResultsIgnored) {
  OutputOwner owner;
  std::atomic<int> deletions{0};
  korvel::TOutputHandler<OutputOwner, bool> handler;
  ASSERT_TRUE(handler.StartQueue("Digital Output thread"));
  ASSERT_TRUE(handler.Push(std::make_unique<CountedOutputState>(2, 1, deletions)));
  // The first item must be gone before an owner is set, or it could reach the owner and be logged
  // as 21.
  ASSERT_TRUE(Eventually([&] { return deletions.load() == 1; }));
  // Set while the handler's thread is running; the item pushed afterwards must reach the new
  // owner.
  handler.SetOwner(&owner, &OutputOwner::ApplyWithResult);
  ASSERT_TRUE(handler.Push(std::make_unique<korvel::COutputState>(4, 0)));
  ASSERT_TRUE(Eventually([&] { return owner.log.Count() == 1; }));
  EXPECT_EQ(owner.log.Ids(), std::vector<int>{40}) << "the first item had no owner to go to";
  // Destroyed while running: the handler stops its own thread.
}

}  // namespace
