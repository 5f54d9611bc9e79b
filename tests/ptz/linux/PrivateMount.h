// A small file system of the test's own: a thread whose mount namespace
// (its own, shared with the threads it starts) has a tmpfs mounted on a
// folder, so that a test can fill a disk or make a folder read-only without
// touching the machine's. Tests run as root, or as root of a user namespace
// (tests/run-isolated.sh), either of which may make a mount namespace.
#pragma once

#include <functional>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace ptztest {

// Runs `body` on such a thread, with a tmpfs mounted on `folder` with the
// mount options `options` ("size=64k", "size=64k,ro"), and waits for it.
// False with `error` when the system gives no such namespace or mount;
// `body` has not run then.
bool RunWithTmpfsOn(const std::string& folder, const std::string& options,
                    const std::function<void()>& body, std::string& error);

}  // namespace ptztest

// Runs the statement in a private tmpfs on `folder`, or skips the test
// (fails it when REQUIRE_PEERS=1) where the system allows none.
#define RUN_WITH_TMPFS(folder, options, body)                            \
  do {                                                                   \
    std::string tmpfsError;                                              \
    if (!::ptztest::RunWithTmpfsOn(folder, options, body, tmpfsError)) { \
      if (::testsupport::PeersRequired()) {                              \
        FAIL() << "no private tmpfs (REQUIRE_PEERS=1): " << tmpfsError;  \
      }                                                                  \
      GTEST_SKIP() << "no private tmpfs: " << tmpfsError;                \
    }                                                                    \
  } while (0)
