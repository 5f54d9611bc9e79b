// What the Linux threads show the system: the name, and the id a forked
// child gets.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/Thread.h"

namespace {

std::string CurrentSystemThreadName() {
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

TEST(Thread, NameReachesTheSystemCutTo15Characters) {
  struct Case {
    std::string given;
    std::string seen;
  };
  const Case cases[] = {{"Digital Input", "Digital Input"},
                        {"Digital Output thread", "Digital Output "}};
  for (const Case& c : cases) {
    platform::Thread thread;
    std::string seen;
    ASSERT_TRUE(thread.Start(c.given, [&seen] { seen = CurrentSystemThreadName(); }));
    thread.Join();
    EXPECT_EQ(seen, c.seen);
  }
}

// A forked child's thread is a thread of its own: its id is not the one of
// the thread that forked (locks shared between processes tell owners by id).
TEST(Thread, ForkedChildHasItsOwnThreadId) {
  const uint32_t parentId = platform::CurrentThreadId();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uint32_t childId = platform::CurrentThreadId();
    const bool own = childId != parentId && childId == static_cast<uint32_t>(getpid());
    _exit(own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(platform::CurrentThreadId(), parentId);
}

}  // namespace
