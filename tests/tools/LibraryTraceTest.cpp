// The library's trace reaches a host only when the host asks for it, with
// NEWORISTRA_TRACE=1 in its environment when it loads the library: the
// minimal example host (which prints every message it receives) loading the
// shared library, against the simulator program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/ProgramRun.h"

namespace {

using namespace std::chrono_literals;
using namespace toolstest;

const std::string kMinimalHost = NEWORISTRA_MINIMAL_HOST;

TEST(LibraryTrace, IsDeliveredOnlyWhenTheHostAsksForIt) {
  testsupport::ScratchFolder folder;
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", "tr4ce-p4ss\n"));
  const std::string address = simulator::LoopbackAddressForTest(1);
  SimulatorProgram camera;
  std::string error;
  ASSERT_TRUE(camera.Start(address, folder / "password", {}, error)) << error;
  struct Case {
    const char* setting;  // NEWORISTRA_TRACE, or null: not set
    bool delivered;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"0", false}, Case{"1", true}}) {
    const std::string assignment = c.setting == nullptr
                                       ? std::string("unset NEWORISTRA_TRACE")
                                       : std::string("export NEWORISTRA_TRACE=") + c.setting;
    const Outcome host = RunToEnd({"/bin/sh", "-c", assignment + "; exec \"$@\"", "sh",
                                   kMinimalHost, kLibrary, address, "admin", folder / "password"},
                                  60s);
    SCOPED_TRACE(assignment);
    ASSERT_EQ(host.exitCode, 0) << host.output;
    EXPECT_NE(host.output.find("driver (3): DRIVER IS OPENED"), std::string::npos) << host.output;
    const bool traced = host.output.find("driver (5): HTTP GET ") != std::string::npos &&
                        host.output.find("driver (5): stream 0: session ") != std::string::npos;
    EXPECT_EQ(traced, c.delivered) << host.output;
    if (!c.delivered) {
      EXPECT_EQ(host.output.find("driver (5)"), std::string::npos) << host.output;
    }
  }
  ASSERT_TRUE(camera.Stop(error)) << error;
}

}  // namespace
