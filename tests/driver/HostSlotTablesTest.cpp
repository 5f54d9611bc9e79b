// The host's objects declared from the slot tables alone (not from host/):
// each slot records its number, so the tests see exactly which slots the
// library calls while it streams and while it describes a camera.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/CapabilityQuery.h"
#include "host/Exports.h"
#include "host/StreamSettings.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/StreamingCamera.h"

// Outside the anonymous namespace, so that the compiler cannot assume it
// sees every class derived from these and call them directly.
namespace ownslots {

// Slots called, by interface, from any thread.
class SlotLog {
public:
  // The key is interface and number, such as "Frame.2". A set keeps neither order nor repeats, so
  // a slot called for each picture and one called once look the same.
  void Add(const char* interfaceName, int slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.insert(std::string(interfaceName) + "." + std::to_string(slot));
  }
  // Returns a copy made under the lock, so the caller can compare it while other threads go on
  // adding.
  std::set<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

private:
  std::mutex mutex_;
  std::set<std::string> calls_;
};

// A plain pointer without a lock: it has to be set before the library gets any of these objects
// and to stay set until the last slot call, since Called does not check for null.
SlotLog* g_log = nullptr;
void Called(const char* interfaceName, int slot) { g_log->Add(interfaceName, slot); }

// As in the other classes here, the virtual functions must stay in this order behind the
// destructor. The compiler lays out the table in order of declaration, so one added or moved in
// between would shift every later slot under a wrong number.
class Resolution {
public:
  virtual ~Resolution() = default;
  virtual uint16_t S1() {
    Called("Resolution", 1);
    return 352;
  }
  virtual uint16_t S2() {
    Called("Resolution", 2);
    return 240;
  }
};

class RateSettings {
public:
  virtual ~RateSettings() = default;
  virtual uint16_t S1() {
    Called("RateSettings", 1);
    return 200;
  }
  virtual void S2() { Called("RateSettings", 2); }
  virtual uint16_t S3() {
    Called("RateSettings", 3);
    return 60;
  }
};

// The first two slots do nothing but record and hold their places in the table; a call to either
// would show up as an entry that the streaming test does not expect.
class PictureFormat {
public:
  virtual ~PictureFormat() = default;
  virtual void S1() { Called("PictureFormat", 1); }
  virtual void S2() { Called("PictureFormat", 2); }
  virtual Resolution* S3() {
    Called("PictureFormat", 3);
    return &resolution;
  }
  Resolution resolution;
};

// The objects handed out are members, so the pointers are good only as long as this object lives,
// and it must outlast the stream that was given it.
class StreamSettings {
public:
  virtual ~StreamSettings() = default;
  virtual PictureFormat* S1() {
    Called("StreamSettings", 1);
    return &format;
  }
  virtual RateSettings* S2() {
    Called("StreamSettings", 2);
    return &rate;
  }
  PictureFormat format;
  RateSettings rate;
};

class Frame {
public:
  // The buffer gets its full size here and is not resized afterwards, so the pointer from S2 stays
  // valid for the life of the frame.
  explicit Frame(uint32_t capacity) : data(capacity) {}
  virtual ~Frame() = default;
  virtual void S1() { Called("Frame", 1); }
  virtual uint8_t* S2() {
    Called("Frame", 2);
    return data.data();
  }
  virtual void S3() { Called("Frame", 3); }
  virtual void S4(uint32_t) { Called("Frame", 4); }
  virtual void S5() { Called("Frame", 5); }
  virtual void S6() { Called("Frame", 6); }
  virtual void S7() { Called("Frame", 7); }
  virtual void S8() { Called("Frame", 8); }
  virtual void S9() { Called("Frame", 9); }
  virtual void S10(uint32_t) { Called("Frame", 10); }
  virtual void S11() { Called("Frame", 11); }
  virtual void S12(uint32_t) { Called("Frame", 12); }
  virtual void S13() { Called("Frame", 13); }
  virtual void S14(uint32_t) { Called("Frame", 14); }
  virtual void S15() { Called("Frame", 15); }
  virtual void S16(uint32_t) { Called("Frame", 16); }
  std::vector<uint8_t> data;
};

class FrameSink {
public:
  virtual ~FrameSink() = default;
  virtual void S1() { Called("FrameSink", 1); }
  // Makes a new frame for each request and keeps them all until the sink goes. Holding them by
  // unique_ptr keeps their addresses fixed when the vector grows, so frames already handed out are
  // not moved.
  virtual Frame* S2(uint32_t, uint32_t capacity, const char*) {
    Called("FrameSink", 2);
    // Called has released the log's lock by this point, so the two locks are not held together.
    std::lock_guard<std::mutex> lock(mutex);
    frames.push_back(std::make_unique<Frame>(capacity));
    return frames.back().get();
  }
  virtual void S3() { Called("FrameSink", 3); }
  virtual void S4() { Called("FrameSink", 4); }
  virtual void S5() { Called("FrameSink", 5); }
  // Only counts: the frame stays owned by the list above, and its contents are not looked at.
  virtual void S6(Frame*) {
    Called("FrameSink", 6);
    std::lock_guard<std::mutex> lock(mutex);
    ++delivered;
  }
  // Takes the lock because the test thread polls this count while S6 may be running on another
  // thread.
  size_t Delivered() {
    std::lock_guard<std::mutex> lock(mutex);
    return delivered;
  }
  std::mutex mutex;
  std::vector<std::unique_ptr<Frame>> frames;
  size_t delivered = 0;
};

class StreamCallback {
public:
  virtual ~StreamCallback() = default;
  virtual bool S1(Frame*) {
    Called("StreamCallback", 1);
    return true;
  }
  virtual void S2() { Called("StreamCallback", 2); }
  virtual void S3() { Called("StreamCallback", 3); }
};

class TextValue {
public:
  virtual ~TextValue() = default;
  virtual void S1(const char*) { Called("TextValue", 1); }
};

class ResolutionDescription {
public:
  virtual ~ResolutionDescription() = default;
  virtual void S1(const char*, uint32_t, uint32_t, uint32_t) { Called("ResolutionDescription", 1); }
};

class ValueList {
public:
  virtual ~ValueList() = default;
  virtual void S1(uint32_t) { Called("ValueList", 1); }
  virtual void S2(uint32_t) { Called("ValueList", 2); }
};

class SettingDescription {
public:
  virtual ~SettingDescription() = default;
  virtual void S1(const char*) { Called("SettingDescription", 1); }
  virtual void S2() { Called("SettingDescription", 2); }
  virtual void S3() { Called("SettingDescription", 3); }
  virtual void S4(uint32_t) { Called("SettingDescription", 4); }
  virtual void S5(const char*) { Called("SettingDescription", 5); }
  virtual void S6(uint32_t) { Called("SettingDescription", 6); }
};

// S3, S5 and S8 return the same member whatever number they are given. The log therefore shows
// which slots are used, but not for which setting or value.
class CapabilityDescription {
public:
  virtual ~CapabilityDescription() = default;
  virtual void S1(uint32_t, uint32_t) { Called("CapabilityDescription", 1); }
  virtual void S2(const char*) { Called("CapabilityDescription", 2); }
  virtual TextValue* S3(uint32_t) {
    Called("CapabilityDescription", 3);
    return &text;
  }
  virtual void S4() { Called("CapabilityDescription", 4); }
  virtual SettingDescription* S5(uint32_t) {
    Called("CapabilityDescription", 5);
    return &setting;
  }
  virtual ResolutionDescription* S6() {
    Called("CapabilityDescription", 6);
    return &resolution;
  }
  virtual void S7() { Called("CapabilityDescription", 7); }
  virtual ValueList* S8(uint32_t) {
    Called("CapabilityDescription", 8);
    return &values;
  }
  TextValue text;
  SettingDescription setting;
  ResolutionDescription resolution;
  ValueList values;
};

class QueryCallback {
public:
  virtual ~QueryCallback() = default;
  virtual void S1() { Called("QueryCallback", 1); }
  // This slot and the next both end the wait, so a query that fails does not keep the test waiting
  // for its full time limit; S1 records its call without ending it.
  virtual void S2() {
    Called("QueryCallback", 2);
    Answered();
  }
  virtual void S3(uint32_t, const char*) {
    Called("QueryCallback", 3);
    Answered();
  }
  void Answered() {
    std::lock_guard<std::mutex> lock(mutex);
    // Not reset anywhere, so one callback object serves one query.
    answered = true;
    changed.notify_all();
  }
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is checked before waiting and after each wake-up, so an answer that came
    // earlier is not missed and a stray wake-up does not count. Returns false if the time runs out
    // first.
    return changed.wait_for(lock, timeout, [this] { return answered; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
};

}  // namespace ownslots

namespace {

using namespace std::chrono_literals;

template <typename T>
T* AsHost(void* object) {
  // The two classes are unrelated to the compiler. The call works only because both objects begin
  // with a pointer to a table laid out alike, so T must be the interface whose slots the class
  // copies.
  return reinterpret_cast<T*>(object);
}

class HostSlotTables : public ::testing::Test {
protected:
  // Every test starts with an empty log, since the fixture is built anew for each, and the objects
  // made in a test find it through g_log.
  void SetUp() override { ownslots::g_log = &log; }
  void TearDown() override { ownslots::g_log = nullptr; }
  ownslots::SlotLog log;
};

TEST_F(HostSlotTables, StreamingCallsExactlyTheSlotsOfTheStreamAndFrameInterfaces) {
  simulator::SimulatedCamera camera(testsupport::CameraOptions(1));
  ASSERT_TRUE(camera.Start()) << camera.Error();
  // Settings and debug receiver of the test host; the frame sink and the
  // stream's objects are the slot-recording ones.
  testsupport::CameraHost host(camera, testsupport::kCameraPassword, 1);
  ownslots::FrameSink sink;
  testsupport::DriverHandle driver(CreateIPCapture());
  ASSERT_TRUE(
      driver->Open(&host.debug, AsHost<korvel::ipcapture::IIPFrameSink>(&sink), &host.settings));
  ownslots::StreamSettings settings;
  ownslots::StreamCallback callback;
  ASSERT_TRUE(driver->GetVideoCaptureEx()->StartStream(
      0, AsHost<korvel::ipcapture::IIPStreamCallback>(&callback),
      AsHost<korvel::ipcapture::IIPStreamSettings>(&settings)));
  testsupport::Eventually([&] { return sink.Delivered() >= 3; }, 20s);
  // The result of the polling is not used; this check decides, and three deliveries show that the
  // slots used for each frame have been gone through more than once.
  ASSERT_GE(sink.Delivered(), 3u);
  // Lets go of the driver while settings and callback still exist: both were declared after it, so
  // leaving the scope would destroy them first. It also comes before the log is read, so that
  // calls made while closing are included.
  driver.reset();

  const std::set<std::string> expected = {
      "StreamSettings.1", "StreamSettings.2", "PictureFormat.3", "Resolution.1", "Resolution.2",
      "RateSettings.1",   "RateSettings.3",   "FrameSink.2",     "FrameSink.6",  "Frame.2",
      "Frame.4",          "Frame.5",          "Frame.10",        "Frame.12",     "Frame.14",
      "Frame.16",         "StreamCallback.1", "StreamCallback.3"};
  // Compared as whole sets: a slot the library newly calls fails the test just like one it no
  // longer calls.
  EXPECT_EQ(log.Calls(), expected);
}

TEST_F(HostSlotTables, CapabilityQueryCallsExactlyTheSlotsOfTheDescriptionInterfaces) {
  simulator::SimulatedCamera camera(testsupport::CameraOptions(1));
  ASSERT_TRUE(camera.Start()) << camera.Error();
  ownslots::QueryCallback callback;
  ownslots::CapabilityDescription description;
  ASSERT_EQ(
      InitCapabilityQuery(AsHost<korvel::ipcapture::IIPCapabilityQueryCallback>(&callback), 1), 1);
  ASSERT_EQ(StartCapabilityQuery(camera.Address().c_str(), camera.HttpPort(), "admin",
                                 testsupport::kCameraPassword,
                                 AsHost<korvel::ipcapture::IIPCapabilityDescription>(&description)),
            1);
  // True after either kind of answer. The expected set decides which one it was: it holds
  // QueryCallback.2 and not QueryCallback.3.
  EXPECT_TRUE(callback.Wait(20s));
  // Ends the query before the log is compared, so the worker cannot add an entry afterwards, and
  // before the description and the callback are destroyed.
  EXPECT_EQ(UninitCapabilityQuery(), 1);

  const std::set<std::string> expected = {"CapabilityDescription.1",
                                          "CapabilityDescription.2",
                                          "CapabilityDescription.3",
                                          "CapabilityDescription.5",
                                          "CapabilityDescription.6",
                                          "CapabilityDescription.8",
                                          "TextValue.1",
                                          "ResolutionDescription.1",
                                          "ValueList.1",
                                          "ValueList.2",
                                          "SettingDescription.1",
                                          "SettingDescription.4",
                                          "SettingDescription.5",
                                          "SettingDescription.6",
                                          "QueryCallback.2"};
  EXPECT_EQ(log.Calls(), expected);
}

}  // namespace
