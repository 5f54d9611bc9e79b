// neworistrasrc in real pipelines against simulated cameras, on GStreamer's
// own check framework: the caps and buffers of both formats (decoded by
// jpegdec and avdec_mpeg4), time stamps, key flags, the caps following the
// camera's size, each error and warning a GStreamer user sees, PLAYING to
// NULL within 2 s whatever the camera does, the camera's I/O and PTZ
// through messages and action signals, and gst-inspect-1.0's page. The
// buffer cases run again with receive-thread-push, which must change
// nothing but the thread that pushes.
//
// Each case runs alone in a network namespace of its own (CTest runs it
// with GST_CHECKS naming it), in a child process of the check framework, its
// camera on a loopback address of its own.
#include <gst/check/gstcheck.h>
#include <gst/check/gstharness.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/LibraryLoader.h"
#include "simulator/FfmpegPeer.h"
#include "simulator/JpegCodec.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "simulator/ProgramSearch.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char kPassword[] = "camera-s3cret";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A failed start ends the case here, so callers use the pointer unchecked. An empty mac keeps the
// address the options come with. Cases declare the camera before their ElementRun, so that the
// pipeline is stopped before the camera goes.
std::unique_ptr<simulator::SimulatedCamera> StartCamera(unsigned group,
                                                        const std::string& mac = "") {
  simulator::SimulatedCameraOptions options;
  options.description.group = group;
  options.description.password = kPassword;
  if (!mac.empty()) options.description.macAddress = mac;
  auto camera = std::make_unique<simulator::SimulatedCamera>(options);
  fail_unless(camera->Start(), "the camera did not start: %s", camera->Error().c_str());
  return camera;
}

// A private password file.
struct PasswordFile {
  // The mode is set after the writing, so the umask has no say in it. The default leaves the file
  // to its owner alone; wrong_settings_fail_the_start passes 0644 to have it refused.
  explicit PasswordFile(const std::string& password, mode_t mode = 0600) {
    testsupport::WriteWholeFile(path, password + "\n");
    ::chmod(path.c_str(), mode);
  }
  // Declared before path, which is made from it: members are initialised in this order, and both
  // are ready when the constructor's body writes the file.
  testsupport::ScratchFolder folder;
  const std::string path = folder / "password";
};

// One buffer as OnHandoff saw it. The references to buffer and caps belong to the list in
// ElementRun; a copy of this struct shares them without adding any, so it must not be used after
// its ElementRun is gone.
struct Received {
  GstBuffer* buffer = nullptr;
  GstCaps* caps = nullptr;
  GstClockTime runningTime = GST_CLOCK_TIME_NONE;  // when it reached the sink
  GThread* thread = nullptr;                       // that pushed it
};

// A pipeline "neworistrasrc ! [downstream !] fakesink" that keeps every
// buffer with the caps it came with.
class ElementRun {
public:
  // The case's properties come after the defaults, so that a case can give network-timeout again
  // with another value. With sync=false the sink takes pictures as they arrive instead of waiting
  // for their time stamps, and signal-handoffs makes it call OnHandoff for each.
  // NEWORISTRA_LIBRARY has to be set, as its value is joined into the text.
  explicit ElementRun(const std::string& sourceProperties, const std::string& downstream = "") {
    const std::string description = std::string("neworistrasrc name=source network-timeout=1000 ") +
                                    "library=" + g_getenv("NEWORISTRA_LIBRARY") + " " +
                                    sourceProperties + " ! " +
                                    (downstream.empty() ? "" : downstream + " ! ") +
                                    "fakesink name=sink signal-handoffs=true sync=false";
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can give a pipeline and an error together, for example for a property it
    // does not know, so both are looked at.
    fail_unless(pipeline_ != nullptr && error == nullptr, "pipeline: %s",
                error != nullptr ? error->message : "");
    // The lookup gives a new reference. The source's is kept until the destructor; the sink's is
    // dropped once the signal is connected, since the pipeline holds the sink itself.
    source_ = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    g_signal_connect(sink, "handoff", G_CALLBACK(&ElementRun::OnHandoff), this);
    gst_object_unref(sink);
    bus_ = gst_element_get_bus(pipeline_);
  }
  ~ElementRun() {
    // Comes first: going to NULL deactivates the pads, which waits for a push still under way.
    // After it no OnHandoff can run, and the list is read without the mutex.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    for (Received& received : received_) {
      gst_buffer_unref(received.buffer);
      if (received.caps != nullptr) gst_caps_unref(received.caps);
    }
    gst_object_unref(bus_);
    gst_object_unref(source_);
    gst_object_unref(pipeline_);
  }

  // Gives the state change's first result and does not wait for one that goes on asynchronously,
  // so the cases wait for buffers or messages afterwards.
  GstStateChangeReturn Play() { return gst_element_set_state(pipeline_, GST_STATE_PLAYING); }
  GstElement* Source() { return source_; }
  GstElement* Pipeline() { return pipeline_; }

  // Waits until `count` buffers came; a copy of them all.
  bool WaitForBuffers(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // count is the total since the pipeline was made, not the number of new buffers. The condition
    // is checked before the first sleep, so buffers that came earlier count at once.
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
  }
  // Copied under the lock, so that the caller can walk the list while the pushing thread goes on
  // appending to the original.
  std::vector<Received> Buffers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // The next message of `types` for which `wanted` holds, within `timeout`
  // (the caller unrefs it); null when none came.
  GstMessage* WaitForMessage(GstMessageType types, std::chrono::milliseconds timeout,
                             const std::function<bool(GstMessage*)>& wanted = {}) {
    // One deadline for the whole call: messages that do not fit use up the time instead of
    // starting it again.
    const Clock::time_point end = Clock::now() + timeout;
    while (Clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - Clock::now());
      // This also throws away messages of other types that stand before the one it gives. Cases
      // therefore wait for messages in the order they expect them, a warning before the error that
      // follows it.
      GstMessage* message = gst_bus_timed_pop_filtered(bus_, left.count(), types);
      if (message == nullptr) return nullptr;
      if (!wanted || wanted(message)) return message;
      gst_message_unref(message);
    }
    return nullptr;
  }

private:
  // Runs in the thread that pushes the buffer, before the push returns. That is why the thread can
  // be noted here for CheckPushingThreads, and why the list needs the mutex.
  static void OnHandoff(GstElement* sink, GstBuffer* buffer, GstPad* pad, gpointer data) {
    auto* self = static_cast<ElementRun*>(data);
    Received received;
    // The sink lets go of its own reference after the handoff, so the buffer needs another to stay
    // for the checks. The caps below come with one already.
    received.buffer = gst_buffer_ref(buffer);
    received.caps = gst_pad_get_current_caps(pad);
    received.thread = g_thread_self();
    GstClock* clock = gst_element_get_clock(sink);
    if (clock != nullptr) {
      // Running time, the scale the buffers' time stamps are on: a clock at 100.5 s with a base
      // time of 100 s gives 0.5 s. It stays GST_CLOCK_TIME_NONE while the sink has no clock.
      received.runningTime = gst_clock_get_time(clock) - gst_element_get_base_time(sink);
      gst_object_unref(clock);
    }
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->received_.push_back(received);
    }
    // Told after the mutex is free again, so that the woken test does not run straight into it.
    self->changed_.notify_all();
  }

  GstElement* pipeline_ = nullptr;
  GstElement* source_ = nullptr;
  GstBus* bus_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> received_;
};

// The text starts and ends without a space, so whatever a case appends brings its own, as "
// framerate=10/1" does. The element gets only the file's path, so the PasswordFile has to stay for
// as long as the pipeline may read it.
std::string CameraProperties(const simulator::SimulatedCamera& camera, const PasswordFile& file) {
  return "address=" + camera.Address() + " port=" + std::to_string(camera.HttpPort()) +
         " password-file=" + file.path;
}

// Copies, so that the mapping ends before the bytes are looked at. A buffer that cannot be mapped
// gives no bytes at all.
std::vector<uint8_t> Bytes(GstBuffer* buffer) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return {};
  std::vector<uint8_t> bytes(map.data, map.data + map.size);
  gst_buffer_unmap(buffer, &map);
  return bytes;
}

// Looks at the first structure only. A field that is missing or not an int leaves -1, which equals
// no real width or height, so the comparison in the caller fails.
int CapsInt(GstCaps* caps, const char* field) {
  gint value = -1;
  gst_structure_get_int(gst_caps_get_structure(caps, 0), field, &value);
  return value;
}

// Decodes `buffer` with `decoder` (jpegdec, avdec_mpeg4), fed `caps`; the
// decoded caps' width and height.
void DecodedSize(const char* decoder, GstCaps* caps, const std::vector<GstBuffer*>& buffers,
                 int& width, int& height) {
  // The harness takes the place of a pipeline around this one element: it pushes into the
  // decoder's input and collects what comes out.
  GstHarness* harness = gst_harness_new(decoder);
  // The harness takes over the caps and each buffer it is given. The added references leave the
  // caller's own untouched for the ElementRun to release.
  gst_harness_set_src_caps(harness, gst_caps_ref(caps));
  for (GstBuffer* buffer : buffers) {
    fail_unless_equals_int(gst_harness_push(harness, gst_buffer_ref(buffer)), GST_FLOW_OK);
  }
  // Waits for the first decoded picture and gives null when none comes in the harness's time. One
  // picture is enough, since only the size is wanted.
  GstBuffer* decoded = gst_harness_pull(harness);
  fail_unless(decoded != nullptr, "%s decoded nothing", decoder);
  // The harness's sinkpad is linked to the decoder's output, so its current caps are those of the
  // decoded picture.
  GstCaps* out = gst_pad_get_current_caps(harness->sinkpad);
  width = CapsInt(out, "width");
  height = CapsInt(out, "height");
  gst_caps_unref(out);
  gst_buffer_unref(decoded);
  gst_harness_teardown(harness);
}

// Time stamps rise with the pictures' arrival, on the pipeline's running
// time: none is later than when it reached the sink, and they are about the
// frame period apart.
void CheckTimeStamps(const std::vector<Received>& buffers) {
  for (size_t index = 0; index < buffers.size(); ++index) {
    const GstClockTime pts = GST_BUFFER_PTS(buffers[index].buffer);
    fail_unless(GST_CLOCK_TIME_IS_VALID(pts));
    fail_unless(pts <= buffers[index].runningTime, "a picture stamped after it was pushed");
    if (index == 0) continue;
    const GstClockTime before = GST_BUFFER_PTS(buffers[index - 1].buffer);
    // Checked before the difference is taken: the times are unsigned, and a smaller pts would wrap
    // round to a huge gap.
    fail_unless(pts > before, "time stamps do not rise at buffer %zu", index);
    // At 10 pictures a second the period is 100 ms, so two pictures lost in a row (300 ms) still
    // pass and four periods do not. Running time stands still while a pipeline is paused, so the
    // case with a pause can use this limit too.
    fail_unless(pts - before < 400 * GST_MSECOND, "a %" GST_TIME_FORMAT " gap",
                GST_TIME_ARGS(pts - before));
  }
}

// Begins with a space so that it can be appended to other properties. CheckPushingThreads looks
// for this same text to know what to expect, so a case has to pass the constant and not a spelling
// of its own.
constexpr const char kReceiveThreadPush[] = " receive-thread-push=true";

// By default the streaming thread pushes every buffer; with
// receive-thread-push, the first of a start (and those with new caps), the
// driver's receive thread the others.
void CheckPushingThreads(const std::vector<Received>& buffers, const std::string& more) {
  const bool receiveThread = more.find(kReceiveThreadPush) != std::string::npos;
  fail_unless(buffers.size() >= 2);
  // The first buffer's thread is the measure, since the streaming thread pushes that one in either
  // mode. With a single buffer nothing could be told, hence the check for two.
  const bool others = std::any_of(buffers.begin(), buffers.end(), [&](const Received& received) {
    return received.thread != buffers.front().thread;
  });
  // Tests both ways: by default no buffer may come from another thread, and with the property at
  // least one must. It does not ask which, as buffers with new caps may still come from the
  // streaming thread.
  fail_unless(others == receiveThread,
              receiveThread ? "the streaming thread pushed them all" : "two threads pushed");
}

// The body of both Motion JPEG cases. more holds extra properties, so the same checks run with and
// without receive-thread-push.
void CheckMotionJpegBuffers(const std::string& more) {
  auto camera = StartCamera(1);
  PasswordFile password(kPassword);
  // The frame rate is given so that it can be found again in the caps below.
  ElementRun run(CameraProperties(*camera, password) + " framerate=10/1" + more);
  fail_if(run.Play() == GST_STATE_CHANGE_FAILURE);
  fail_unless(run.WaitForBuffers(8, 15s), "no pictures");
  // The checks work on this one copy; pictures that arrive while they run are left out.
  const std::vector<Received> buffers = run.Buffers();
  const simulator::StreamFormat format = camera->CurrentFormat();
  for (const Received& received : buffers) {
    GstStructure* caps = gst_caps_get_structure(received.caps, 0);
    fail_unless(gst_structure_has_name(caps, "image/jpeg"));
    fail_unless_equals_int(CapsInt(received.caps, "width"), format.width);
    fail_unless_equals_int(CapsInt(received.caps, "height"), format.height);
    gint numerator = 0;
    gint denominator = 0;
    fail_unless(gst_structure_get_fraction(caps, "framerate", &numerator, &denominator));
    fail_unless(numerator == 10 && denominator == 1);
    // The very buffer the driver wrote into: one of the element's pool.
    fail_unless(received.buffer->pool != nullptr, "a buffer that is not the pool's");
    const std::vector<uint8_t> file = Bytes(received.buffer);
    fail_unless(file.size() > 1000 && file[0] == 0xFF && file[1] == 0xD8);
    fail_unless(file[file.size() - 2] == 0xFF && file[file.size() - 1] == 0xD9,
                "no end-of-image marker");
    simulator::DecodedJpeg image;
    fail_unless(simulator::JpegCodec::Decode(file, image), "libjpeg: %s", image.error.c_str());
    // libjpeg gets through some damaged data with no more than a warning, so a successful decode
    // alone does not show that the file is whole.
    fail_unless(image.warnings.empty(), "libjpeg warned");
    // Each JPEG decodes without the ones before it, so the flag for pictures that depend on others
    // must be absent.
    fail_if(GST_BUFFER_FLAG_IS_SET(received.buffer, GST_BUFFER_FLAG_DELTA_UNIT));
  }
  // The first buffer after a start has no predecessor, which GStreamer marks as a discontinuity.
  fail_unless(GST_BUFFER_FLAG_IS_SET(buffers[0].buffer, GST_BUFFER_FLAG_DISCONT));
  CheckTimeStamps(buffers);
  CheckPushingThreads(buffers, more);
  int width = 0;
  int height = 0;
  // The decode through libjpeg above checks the bytes; this one checks that GStreamer's own
  // decoder takes the caps and the bytes together.
  DecodedSize("jpegdec", buffers[0].caps, {buffers[0].buffer}, width, height);
  fail_unless_equals_int(width, format.width);
  fail_unless_equals_int(height, format.height);
}

GST_START_TEST(mjpeg_buffers_are_whole_jpeg_files_in_the_elements_own_buffers) {
  CheckMotionJpegBuffers("");
}
GST_END_TEST;

GST_START_TEST(mjpeg_buffers_pushed_from_the_receive_thread) {
  CheckMotionJpegBuffers(kReceiveThreadPush);
}
GST_END_TEST;

// FFmpeg's MPEG-4 (a key picture every 5 pictures, P-VOPs between), cut
// into its pictures for the simulated camera to send.
std::vector<std::vector<uint8_t>> FfmpegMpeg4Pictures(unsigned width, unsigned height) {
  simulator::FfmpegPeer peer;
  simulator::FfmpegVideoSource source;
  source.width = width;
  source.height = height;
  // With a key picture every 5, the 20 frames hold four groups, beginning at pictures 0, 5, 10 and
  // 15.
  source.frames = 20;
  source.paced = false;
  simulator::FfmpegMpeg4Settings settings;
  settings.keyInterval = 5;
  std::vector<uint8_t> stream;
  fail_unless(peer.WriteMpeg4Stream(source, settings, stream), "%s", peer.LastError().c_str());
  std::vector<std::vector<uint8_t>> pictures;
  for (const simulator::Mpeg4Picture& picture :
       simulator::Mpeg4RtpPacketizer::SplitPictures(stream)) {
    pictures.push_back(picture.bytes);
  }
  return pictures;
}

// MPEG-4 (FFmpeg's, with P-VOPs) on a group 2 camera the element tells by
// itself: the caps carry the configuration the key pictures begin with, the
// other pictures are delta units, and the decoder takes the stream from its
// first buffer.
void CheckMpeg4Buffers(const std::string& more) {
  // Without ffmpeg the case ends as passed, unless REQUIRE_PEERS asks for it; then the missing
  // program is a failure.
  if (simulator::FindProgram("ffmpeg").empty()) {
    fail_if(testsupport::PeersRequired(), "ffmpeg is required (REQUIRE_PEERS=1) but not found");
    return;
  }
  auto camera = StartCamera(2);
  // In place before the element plays, so that the caps have this size from the first buffer on.
  camera->UseMpeg4Pictures(FfmpegMpeg4Pictures(320, 240));
  PasswordFile password(kPassword);
  ElementRun run(CameraProperties(*camera, password) + " format=mpeg4 framerate=10/1" + more);
  fail_if(run.Play() == GST_STATE_CHANGE_FAILURE);
  fail_unless(run.WaitForBuffers(12, 20s), "no pictures");
  const std::vector<Received> buffers = run.Buffers();
  GstStructure* caps = gst_caps_get_structure(buffers[0].caps, 0);
  fail_unless(gst_structure_has_name(caps, "video/mpeg"));
  fail_unless_equals_int(CapsInt(buffers[0].caps, "mpegversion"), 4);
  gboolean system = TRUE;
  // Both halves are needed: the call returns FALSE for a missing field, and system must then have
  // turned from TRUE to FALSE, which stands for an elementary stream.
  fail_unless(gst_structure_get_boolean(caps, "systemstream", &system) && !system);
  fail_unless_equals_int(CapsInt(buffers[0].caps, "width"), 320);
  fail_unless_equals_int(CapsInt(buffers[0].caps, "height"), 240);
  const GValue* codecData = gst_structure_get_value(caps, "codec_data");
  fail_unless(codecData != nullptr, "no codec_data");
  // The buffer belongs to the caps and is only borrowed, so nothing is released here.
  const std::vector<uint8_t> configuration = Bytes(gst_value_get_buffer(codecData));
  // The size is checked first so that byte 3 exists. It is the byte after the start code prefix 00
  // 00 01, and B0 marks a visual object sequence.
  fail_unless(configuration.size() > 10 && configuration[3] == 0xB0,
              "codec_data is no visual object sequence");
  size_t keys = 0;
  size_t deltas = 0;
  for (const Received& received : buffers) {
    const std::vector<uint8_t> picture = Bytes(received.buffer);
    // Key pictures are told by their bytes, not by the flag under test: they begin with exactly
    // what codec_data holds and go on after it. The size check also keeps std::equal from reading
    // past a shorter picture.
    const bool key = picture.size() > configuration.size() &&
                     std::equal(configuration.begin(), configuration.end(), picture.begin());
    fail_unless_equals_int(GST_BUFFER_FLAG_IS_SET(received.buffer, GST_BUFFER_FLAG_DELTA_UNIT),
                           !key);
    (key ? keys : deltas)++;
  }
  // If none is lost, 12 pictures from a key picture on hold keys at 0, 5 and 10 and 9 deltas. The
  // limits leave room for losses and make sure that both kinds were seen.
  fail_unless(keys >= 2 && deltas >= 4, "%zu key and %zu delta pictures", keys, deltas);
  fail_if(GST_BUFFER_FLAG_IS_SET(buffers[0].buffer, GST_BUFFER_FLAG_DELTA_UNIT),
          "the stream does not begin with a key picture");
  CheckTimeStamps(buffers);
  CheckPushingThreads(buffers, more);
  // Bare pointers without references of their own; buffers keeps them valid, and DecodedSize adds
  // a reference for each push.
  std::vector<GstBuffer*> stream;
  for (const Received& received : buffers) stream.push_back(received.buffer);
  int width = 0;
  int height = 0;
  DecodedSize("avdec_mpeg4", buffers[0].caps, stream, width, height);
  fail_unless_equals_int(width, 320);
  fail_unless_equals_int(height, 240);
}

GST_START_TEST(mpeg4_caps_carry_the_configuration_and_deltas_are_flagged) { CheckMpeg4Buffers(""); }
GST_END_TEST;

GST_START_TEST(mpeg4_buffers_pushed_from_the_receive_thread) {
  CheckMpeg4Buffers(kReceiveThreadPush);
}
GST_END_TEST;

void CheckCapsFollowTheSize(const std::string& more) {
  auto camera = StartCamera(1);
  PasswordFile password(kPassword);
  ElementRun run(CameraProperties(*camera, password) + more);
  run.Play();
  // Pictures of the first size must be in the list before the change. It also makes sure that
  // buffers.back() below has something to give.
  fail_unless(run.WaitForBuffers(2, 15s), "no pictures");
  simulator::JpegEncodeOptions options;
  // The new width has to differ from the one the camera starts with, or the wait below would end
  // at once without any change.
  camera->UseJpegFiles({simulator::JpegCodec::EncodeTestPattern(160, 120, options)});
  fail_unless(testsupport::Eventually(
                  [&] {
                    const std::vector<Received> buffers = run.Buffers();
                    return CapsInt(buffers.back().caps, "width") == 160;
                  },
                  10000ms),
              "the caps never changed");
  // Goes through the pictures from both sides of the change: each buffer must carry the size found
  // in its own bytes, so neither early nor late new caps pass.
  for (const Received& received : run.Buffers()) {
    simulator::DecodedJpeg image;
    fail_unless(simulator::JpegCodec::Decode(Bytes(received.buffer), image));
    fail_unless_equals_int(CapsInt(received.caps, "width"), image.width);
    fail_unless_equals_int(CapsInt(received.caps, "height"), image.height);
  }
  CheckPushingThreads(run.Buffers(), more);
}

GST_START_TEST(caps_follow_the_size_the_camera_sends) { CheckCapsFollowTheSize(""); }
GST_END_TEST;

GST_START_TEST(caps_follow_the_size_when_pushing_from_the_receive_thread) {
  CheckCapsFollowTheSize(kReceiveThreadPush);
}
GST_END_TEST;

// Pushing from the receive thread, a pause and the flow of a push that
// failed downstream are the base class's as ever: the pictures go on after
// the pause, and downstream's EOS ends the stream with EOS on the bus.
GST_START_TEST(receive_thread_push_leaves_pauses_and_downstream_eos_to_the_base_class) {
  auto camera = StartCamera(1);
  PasswordFile password(kPassword);
  // identity lets fewer than 30 buffers through to the sink and then answers a push with EOS,
  // which makes the failing push this case needs.
  ElementRun run(CameraProperties(*camera, password) + kReceiveThreadPush, "identity eos-after=30");
  run.Play();
  fail_unless(run.WaitForBuffers(5, 15s), "no pictures");
  fail_if(gst_element_set_state(run.Pipeline(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE);
  // Taken after the pause was asked for, so that the next wait needs five more buffers and is not
  // met by those from before.
  const size_t paused = run.Buffers().size();
  fail_if(run.Play() == GST_STATE_CHANGE_FAILURE);
  fail_unless(run.WaitForBuffers(paused + 5, 15s), "no pictures after the pause");
  // The EOS starts as the return value of a push. It becomes a message only when the source sends
  // an EOS event on and the sink receives it, so this wait covers the whole way.
  GstMessage* eos = run.WaitForMessage(GST_MESSAGE_EOS, 20s);
  fail_unless(eos != nullptr, "downstream's EOS never reached the bus");
  gst_message_unref(eos);
  const std::vector<Received> buffers = run.Buffers();
  fail_unless(buffers.size() < 30, "%zu buffers passed identity eos-after=30", buffers.size());
  CheckTimeStamps(buffers);
  // A change to NULL is done when the call returns, so timing the call times the whole stop.
  const Clock::time_point stopping = Clock::now();
  fail_unless_equals_int(gst_element_set_state(run.Pipeline(), GST_STATE_NULL),
                         GST_STATE_CHANGE_SUCCESS);
  fail_unless(SecondsSince(stopping) < 2.0, "to NULL took %.2f s", SecondsSince(stopping));
}
GST_END_TEST;

// An error message's domain, code, text and debug text.
struct ErrorSeen {
  GQuark domain = 0;
  gint code = 0;
  std::string text;
  std::string debug;
  // The "cause" text of the message's details; empty when the message carries none.
  std::string cause;
};

ErrorSeen ErrorOf(GstMessage* message) {
  ErrorSeen seen;
  GError* error = nullptr;
  gchar* debug = nullptr;
  // Gives copies of the error and the debug text, which are freed below. The message stays the
  // caller's to unref.
  gst_message_parse_error(message, &error, &debug);
  seen.domain = error->domain;
  seen.code = error->code;
  seen.text = error->message;
  seen.debug = debug != nullptr ? debug : "";
  g_error_free(error);
  g_free(debug);
  const GstStructure* details = nullptr;
  // The details still belong to the message. The cause is copied out of them, so an ErrorSeen can
  // be used after the message is gone.
  gst_message_parse_error_details(message, &details);
  if (details != nullptr && gst_structure_get_string(details, "cause") != nullptr) {
    seen.cause = gst_structure_get_string(details, "cause");
  }
  return seen;
}

GST_START_TEST(refused_credentials_are_an_error_at_once) {
  auto camera = StartCamera(1);
  PasswordFile password("not-the-password");
  ElementRun run(CameraProperties(*camera, password));
  const Clock::time_point started = Clock::now();
  run.Play();
  GstMessage* message = run.WaitForMessage(GST_MESSAGE_ERROR, 10s);
  fail_unless(message != nullptr, "no error");
  // The wait above allows 10 s, more than this limit, so that a late error is reported with its
  // time and not as a missing one.
  fail_unless(SecondsSince(started) < 3, "the error took %.1f s", SecondsSince(started));
  const ErrorSeen error = ErrorOf(message);
  gst_message_unref(message);
  fail_unless(error.domain == GST_RESOURCE_ERROR && error.code == GST_RESOURCE_ERROR_NOT_AUTHORIZED,
              "%s", error.text.c_str());
  fail_unless(error.cause == "credentials");
  // Applications show and log both texts, so the password may appear in neither.
  fail_unless(error.text.find("not-the-password") == std::string::npos, "%s", error.text.c_str());
  fail_unless(error.debug.find("not-the-password") == std::string::npos);
}
GST_END_TEST;

// What the element is told wrongly fails its start, with a message that
// says what to mend.
void CheckStartError(const std::string& properties, gint code, const char* said) {
  ElementRun run(properties);
  // The state change itself has to fail: these faults are found at the start, not later while
  // streaming. The message on the bus then tells the reason.
  fail_unless_equals_int(run.Play(), GST_STATE_CHANGE_FAILURE);
  GstMessage* message = run.WaitForMessage(GST_MESSAGE_ERROR, 5s);
  fail_unless(message != nullptr, "no error");
  const ErrorSeen error = ErrorOf(message);
  gst_message_unref(message);
  fail_unless(error.domain == GST_RESOURCE_ERROR && error.code == code, "%s", error.text.c_str());
  fail_unless(error.text.find(said) != std::string::npos, "%s", error.text.c_str());
}

GST_START_TEST(wrong_settings_fail_the_start) {
  // Readable by everyone, which the element must refuse, naming the command that mends it.
  PasswordFile open("visible-to-all", 0644);
  CheckStartError("port=80", GST_RESOURCE_ERROR_SETTINGS, "set the address property");
  CheckStartError("address=camera.local", GST_RESOURCE_ERROR_SETTINGS, "no dotted IPv4 address");
  CheckStartError("address=127.0.0.2 password-file=" + open.path, GST_RESOURCE_ERROR_OPEN_READ,
                  "chmod 600");
  // The / binds before the +, so this is the path of a file that is not in the scratch folder.
  CheckStartError("address=127.0.0.2 password-file=" + open.folder / "none",
                  GST_RESOURCE_ERROR_OPEN_READ, "No such file");
}
GST_END_TEST;

GST_START_TEST(a_driver_that_cannot_be_loaded_is_an_error) {
  testsupport::ScratchFolder folder;
  ElementRun run("address=127.0.0.2");
  // Set after the description was parsed but before Play, so it replaces the library ElementRun
  // named. The folder is empty, so there is no such file to load.
  g_object_set(run.Source(), "library", (folder / "libneworistra.so.1").c_str(), nullptr);
  run.Play();
  GstMessage* message = run.WaitForMessage(GST_MESSAGE_ERROR, 5s);
  fail_unless(message != nullptr, "no error");
  const ErrorSeen error = ErrorOf(message);
  gst_message_unref(message);
  fail_unless(error.code == GST_RESOURCE_ERROR_NOT_FOUND, "%s", error.text.c_str());
  fail_unless(error.text.find("cannot load the capture driver") != std::string::npos, "%s",
              error.text.c_str());
}
GST_END_TEST;

// The warning's details as the element gives them.
std::string WarningCause(GstMessage* message) {
  // Without details or a cause the result is empty, so a comparison in the caller fails and no
  // string is made from a null pointer. The message stays the caller's.
  const GstStructure* details = nullptr;
  gst_message_parse_warning_details(message, &details);
  const gchar* cause = details != nullptr ? gst_structure_get_string(details, "cause") : nullptr;
  return cause != nullptr ? cause : "";
}

// Nothing at the camera's address: a warning with the diagnosis's cause,
// and an error once the time-out passed.
GST_START_TEST(a_camera_that_stays_away_warns_then_errors_after_the_timeout) {
  // No camera is started, so the loopback address refuses connections at once and the cause is
  // "refused". The timeout property is in nanoseconds: 2000000000 is the 2 s checked below.
  ElementRun run("address=" + simulator::LoopbackAddressForTest(0) + " timeout=2000000000");
  const Clock::time_point started = Clock::now();
  run.Play();
  GstMessage* warning = run.WaitForMessage(GST_MESSAGE_WARNING, 5s);
  fail_unless(warning != nullptr, "no warning");
  fail_unless(WarningCause(warning) == "refused", "cause %s", WarningCause(warning).c_str());
  gst_message_unref(warning);
  // Waited for after the warning, because a wait for errors would have thrown the warning away.
  GstMessage* message = run.WaitForMessage(GST_MESSAGE_ERROR, 10s);
  fail_unless(message != nullptr, "no error");
  // Counted from before Play, so a correct error cannot come out too early here. The wait of 10 s
  // above is the upper limit.
  fail_unless(SecondsSince(started) >= 2.0, "the error came after %.1f s", SecondsSince(started));
  const ErrorSeen error = ErrorOf(message);
  gst_message_unref(message);
  fail_unless(error.code == GST_RESOURCE_ERROR_READ, "%s", error.text.c_str());
  fail_unless(error.cause == "refused", "%s", error.cause.c_str());
  fail_unless(error.text.find("nothing listens on") != std::string::npos, "%s", error.text.c_str());
}
GST_END_TEST;

// A camera whose pictures stop coming whole (its packets go on): the
// driver's "no picture" becomes a warning with the diagnosis's cause; the
// alert every start brings before its first picture does not.
GST_START_TEST(no_picture_is_a_warning_with_the_diagnosis) {
  auto camera = StartCamera(1);
  PasswordFile password(kPassword);
  ElementRun run(CameraProperties(*camera, password));
  run.Play();
  fail_unless(run.WaitForBuffers(3, 15s), "no pictures");
  // The 10 ms are only for taking what is on the bus already: a warning from the start would be
  // waiting there.
  GstMessage* early = run.WaitForMessage(GST_MESSAGE_WARNING, 10ms);
  fail_unless(early == nullptr, "a warning while pictures came");
  // In RTP the marker bit tells the last packet of a picture. Without it packets still arrive, but
  // no picture is known to be complete.
  camera->SetWithholdMarker(true);
  GstMessage* warning = run.WaitForMessage(GST_MESSAGE_WARNING, 15s);
  fail_unless(warning != nullptr, "no warning");
  // HTTP and RTSP answer, packets come, none makes a whole picture: a cause
  // of the stream's RTP (the diagnosis tells "no-whole-picture" where it
  // reads the trace's figures, else "no-rtp").
  const std::string cause = WarningCause(warning);
  fail_unless(cause == "no-whole-picture" || cause == "no-rtp", "cause %s", cause.c_str());
  const GstStructure* details = nullptr;
  gst_message_parse_warning_details(warning, &details);
  // find(...) == 0 asks that the text begins with these words, not merely that it contains them.
  fail_unless(std::string(gst_structure_get_string(details, "figures")).find("RTP packets ") == 0,
              "figures: %s", gst_structure_get_string(details, "figures"));
  GError* error = nullptr;
  gst_message_parse_warning(warning, &error, nullptr);
  fail_unless(error->code == GST_RESOURCE_ERROR_READ);
  fail_unless(std::string(error->message).find("no picture from the camera") == 0, "%s",
              error->message);
  g_error_free(error);
  gst_message_unref(warning);
}
GST_END_TEST;

// PLAYING to NULL within 2 s whatever the camera does, and no thread of the
// library left once the session has closed by itself. `fault` is set on the
// camera before the element plays; `reached` waits until the element meets
// it (and may set it only then).
using CameraStep = std::function<bool(simulator::SimulatedCamera&, ElementRun&)>;

void CheckStopWithin2s(const std::function<void(simulator::SimulatedCamera&)>& fault,
                       const CameraStep& reached, const std::string& more = "") {
  auto camera = StartCamera(1);
  PasswordFile password(kPassword);
  // Cases that need a streaming camera first pass {} here, an empty function, and set the fault in
  // their `reached` step.
  if (fault) fault(*camera);
  {
    // The ElementRun ends with this block, so the whole pipeline is gone before the library's
    // threads are looked for.
    ElementRun run(CameraProperties(*camera, password) + more);
    run.Play();
    // Otherwise the stop would be timed against a camera without its fault and prove nothing.
    fail_unless(reached(*camera, run), "the element never met the camera's fault");
    const Clock::time_point stopping = Clock::now();
    fail_unless_equals_int(gst_element_set_state(run.Pipeline(), GST_STATE_NULL),
                           GST_STATE_CHANGE_SUCCESS);
    fail_unless(SecondsSince(stopping) < 2.0, "PLAYING to NULL took %.2f s",
                SecondsSince(stopping));
  }
  // The stop may return while the library still closes its session in the background, so its
  // threads get 15 s to end. The 2 s limit applies to the state change alone.
  fail_unless(
      testsupport::Eventually([] { return testsupport::LibraryThreadsAlive().empty(); }, 15000ms),
      "a thread of the library is left");
}

GST_START_TEST(stops_within_2_s_from_a_silent_camera) {
  CheckStopWithin2s({}, [](simulator::SimulatedCamera& camera, ElementRun& run) {
    // The camera falls silent only once pictures flow, so the stop meets a running stream and not
    // a start.
    if (!run.WaitForBuffers(2, 15s)) return false;
    camera.SetSilent(true);
    return true;
  });
}
GST_END_TEST;

GST_START_TEST(stops_within_2_s_from_a_silent_camera_when_pushing_from_the_receive_thread) {
  CheckStopWithin2s(
      {},
      [](simulator::SimulatedCamera& camera, ElementRun& run) {
        // The streaming thread pushes the first buffer, so by the fourth the receive thread is the
        // one that pushes, and the stop has to deal with it.
        if (!run.WaitForBuffers(4, 15s)) return false;
        camera.SetSilent(true);
        return true;
      },
      kReceiveThreadPush);
}
GST_END_TEST;

GST_START_TEST(stops_within_2_s_from_a_vanished_camera) {
  CheckStopWithin2s({}, [](simulator::SimulatedCamera& camera, ElementRun& run) {
    if (!run.WaitForBuffers(2, 15s)) return false;
    camera.Stop();
    return true;
  });
}
GST_END_TEST;

GST_START_TEST(stops_within_2_s_from_a_camera_that_trickles_its_rtsp_answers) {
  CheckStopWithin2s(
      [](simulator::SimulatedCamera& camera) {
        simulator::RtspScript trickle;
        trickle.fault = simulator::RtspFault::Trickle;
        // 30 s is far above the limit of 2 s, so a stop that waited for the answer to be complete
        // would fail the case.
        trickle.delayMs = 30000;
        camera.Rtsp().ScriptAll(trickle);
      },
      [](simulator::SimulatedCamera& camera, ElementRun&) {
        // No picture can be waited for here, as the fault hits the setting up of the stream. A
        // request that reached the camera shows that the element now waits for its answer.
        return camera.Rtsp().WaitForRequests(0, 1, 15000);
      });
}
GST_END_TEST;

GST_START_TEST(stops_within_2_s_from_a_camera_that_never_answers_http) {
  CheckStopWithin2s(
      [](simulator::SimulatedCamera& camera) {
        camera.Http().AnswerEverything(simulator::SimulatedDigitalIo::NoAnswer());
      },
      [](simulator::SimulatedCamera& camera, ElementRun&) {
        // One request without an answer is enough: the element then hangs in its first HTTP
        // exchange when the stop comes.
        return camera.Http().WaitForRequests(1, 5000ms);
      });
}
GST_END_TEST;

// The camera's pages hang while it streams (the digital input poll, every
// 2 s, waits for the network time-out of 5 s): the stop does not wait for it.
GST_START_TEST(stops_within_2_s_from_a_camera_whose_pages_hang_while_it_streams) {
  // The time-out given at the end replaces the 1000 ms of ElementRun's description. With 5 s the
  // hanging request outlasts the limit, so a stop that waited for it would be caught.
  CheckStopWithin2s(
      {},
      [](simulator::SimulatedCamera& camera, ElementRun& run) {
        if (!run.WaitForBuffers(2, 15s)) return false;
        // Requests from the start are forgotten first, so that the wait below is met by one of the
        // polls during streaming. At one every 2 s, its 5 s have room for two.
        camera.Http().ClearRequests();
        camera.Http().AnswerEverything(simulator::SimulatedDigitalIo::NoAnswer());
        return camera.Http().WaitForRequests(1, 5000ms);
      },
      " network-timeout=5000");
}
GST_END_TEST;

// The camera's inputs as element messages, its relay and PTZ head through
// the action signals.
GST_START_TEST(inputs_are_messages_and_signals_drive_relays_and_ptz) {
  // The last part is always two digits, from 10 to 89: process 1234 gives 1234 % 80 = 34 and so
  // 44. As the preset file is named after this address, runs side by side are less likely to share
  // one.
  const std::string mac = "02:00:5E:20:33:" + std::to_string(10 + ::getpid() % 80);
  auto camera = StartCamera(1, mac);
  PasswordFile password(kPassword);
  ElementRun run(CameraProperties(*camera, password));
  run.Play();
  fail_unless(run.WaitForBuffers(1, 15s), "no pictures");
  // Makes a filter for WaitForMessage. It keeps index and state by value, because it is used after
  // this call has returned. A message without the fields does not match, and g_strcmp0 accepts a
  // missing state.
  const auto inputMessage = [](guint index, const char* state) {
    return [index, state](GstMessage* message) {
      const GstStructure* s = gst_message_get_structure(message);
      guint told = 0;
      return s != nullptr && gst_structure_has_name(s, "neworistra-input") &&
             gst_structure_get_uint(s, "index", &told) && told == index &&
             g_strcmp0(gst_structure_get_string(s, "state"), state) == 0;
    };
  };
  // Nothing has changed yet: the element tells the state it first finds, and the change below is
  // then seen against it.
  GstMessage* first = run.WaitForMessage(GST_MESSAGE_ELEMENT, 5s, inputMessage(0, "off"));
  fail_unless(first != nullptr, "input 0 was not told");
  gst_message_unref(first);
  // The simulator counts from 1 and the element from 0, so its input 1 is told as index 0. The
  // relay below goes the same way, output 0 being relay 1.
  camera->DigitalIo().SetInput(1, 1);
  GstMessage* changed = run.WaitForMessage(GST_MESSAGE_ELEMENT, 5s, inputMessage(0, "on"));
  fail_unless(changed != nullptr, "the change of input 0 was not told");
  gst_message_unref(changed);

  gboolean queued = FALSE;
  // The result says only that the command was queued, so the relay is watched until it has
  // switched. The arguments pass through varargs without conversion, hence 0u for the unsigned
  // index.
  g_signal_emit_by_name(run.Source(), "set-output", 0u, TRUE, &queued);
  fail_unless(queued);
  fail_unless(testsupport::Eventually([&] { return camera->DigitalIo().Relay(1) == 1; }));

  gint result = 0;
  g_signal_emit_by_name(run.Source(), "ptz-move", "right", 8, &result);
  fail_unless_equals_int(result, 1);
  // The signal's result does not show that the command arrived, so the camera's serial port is
  // asked as well.
  fail_unless(camera->Serial().WaitForWrites(1, 5000ms));
  fail_unless(camera->Serial().Writes()[0].meaning.find("right") != std::string::npos, "%s",
              camera->Serial().Writes()[0].meaning.c_str());
  g_signal_emit_by_name(run.Source(), "ptz-stop", &result);
  fail_unless_equals_int(result, 1);
  g_signal_emit_by_name(run.Source(), "ptz-move", "sideways", 8, &result);
  // An unknown direction is answered with a negative result instead of a movement.
  fail_unless_equals_int(result, -3);
  // Stored before it is gone to, so that the preset exists under this name.
  g_signal_emit_by_name(run.Source(), "store-preset", "Door", &result);
  fail_unless_equals_int(result, 1);
  g_signal_emit_by_name(run.Source(), "goto-preset", "Door", &result);
  fail_unless_equals_int(result, 1);
  gst_element_set_state(run.Pipeline(), GST_STATE_NULL);
  // The signals can still be emitted in NULL. They must then give an error code and not act on a
  // camera.
  g_signal_emit_by_name(run.Source(), "goto-preset", "Door", &result);
  fail_unless_equals_int(result, -18);
  // The file's name holds the address without colons: 02:00:5E:20:33:44 becomes 02005E203344.
  std::string digits;
  for (const char c : mac) {
    if (c != ':') digits += c;
  }
  // The driver keeps its presets beside the program.
  std::remove(
      (korvel::ipcapture::LibraryLoader::ProgramFolder() + "Pixord_" + digits + ".preset").c_str());
}
GST_END_TEST;

// gst-inspect-1.0's page of the element tells each property of its own with
// its whole description, and each action signal.
GST_START_TEST(gst_inspect_documents_every_property_and_signal) {
#if defined(__SANITIZE_ADDRESS__)
  // gst-inspect-1.0 cannot load a plug-in built with AddressSanitizer.
  return;
#endif
  gchar* output = nullptr;
  gint status = -1;
  const gchar* arguments[] = {"gst-inspect-1.0", "neworistrasrc", nullptr};
  GError* error = nullptr;
  fail_unless(g_spawn_sync(nullptr, const_cast<gchar**>(arguments), nullptr, G_SPAWN_SEARCH_PATH,
                           nullptr, nullptr, &output, nullptr, &status, &error),
              "gst-inspect-1.0: %s", error != nullptr ? error->message : "");
  // A true result from g_spawn_sync says only that the program ran. Its exit is in status, in the
  // form of a wait status, which this call reads.
  fail_unless(g_spawn_check_wait_status(status, nullptr), "gst-inspect-1.0 failed");
  const std::string page = output;
  g_free(output);
  GstElement* element = gst_element_factory_make("neworistrasrc", nullptr);
  guint count = 0;
  GParamSpec** properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
  guint own = 0;
  for (guint index = 0; index < count; ++index) {
    // The list also holds the properties inherited from the base classes, which are not this
    // element's to describe.
    if (properties[index]->owner_type != G_OBJECT_TYPE(element)) continue;
    ++own;
    // The spaces make the whole name match: "  timeout " is not found in a line for
    // network-timeout.
    const std::string line = std::string("  ") + g_param_spec_get_name(properties[index]) + " ";
    const char* blurb = g_param_spec_get_blurb(properties[index]);
    fail_unless(page.find(line) != std::string::npos, "%s is not shown", line.c_str());
    fail_unless(blurb != nullptr && std::strlen(blurb) > 10, "%s has no description", line.c_str());
    fail_unless(page.find(blurb) != std::string::npos, "the description of%s is not shown",
                line.c_str());
  }
  // Only the array is the caller's; the property descriptions in it belong to the class.
  g_free(properties);
  gst_object_unref(element);
  // Without this a loop that met no property of the element's own would pass with nothing checked.
  fail_unless(own >= 16, "%u properties of its own", own);
  for (const char* signal : {"set-output", "ptz-move", "ptz-stop", "goto-preset", "store-preset"}) {
    fail_unless(page.find(std::string("\"") + signal + "\"") != std::string::npos, "%s", signal);
  }
}
GST_END_TEST;

Suite* neworistrasrc_suite() {
  Suite* suite = suite_create("neworistrasrc");
  TCase* cases = tcase_create("element");
  // Check ends a case that runs longer than this. It has to stay above the waits a case can go
  // through one after the other, such as 15, 15 and 20 s in the case with the pause.
  tcase_set_timeout(cases, 120);
  // GST_START_TEST only defines a case; one that is not added here never runs.
  tcase_add_test(cases, mjpeg_buffers_are_whole_jpeg_files_in_the_elements_own_buffers);
  tcase_add_test(cases, mjpeg_buffers_pushed_from_the_receive_thread);
  tcase_add_test(cases, mpeg4_caps_carry_the_configuration_and_deltas_are_flagged);
  tcase_add_test(cases, mpeg4_buffers_pushed_from_the_receive_thread);
  tcase_add_test(cases, caps_follow_the_size_the_camera_sends);
  tcase_add_test(cases, caps_follow_the_size_when_pushing_from_the_receive_thread);
  tcase_add_test(cases, receive_thread_push_leaves_pauses_and_downstream_eos_to_the_base_class);
  tcase_add_test(cases, refused_credentials_are_an_error_at_once);
  tcase_add_test(cases, wrong_settings_fail_the_start);
  tcase_add_test(cases, a_driver_that_cannot_be_loaded_is_an_error);
  tcase_add_test(cases, a_camera_that_stays_away_warns_then_errors_after_the_timeout);
  tcase_add_test(cases, no_picture_is_a_warning_with_the_diagnosis);
  tcase_add_test(cases, stops_within_2_s_from_a_silent_camera);
  tcase_add_test(cases, stops_within_2_s_from_a_silent_camera_when_pushing_from_the_receive_thread);
  tcase_add_test(cases, stops_within_2_s_from_a_vanished_camera);
  tcase_add_test(cases, stops_within_2_s_from_a_camera_that_trickles_its_rtsp_answers);
  tcase_add_test(cases, stops_within_2_s_from_a_camera_that_never_answers_http);
  tcase_add_test(cases, stops_within_2_s_from_a_camera_whose_pages_hang_while_it_streams);
  tcase_add_test(cases, inputs_are_messages_and_signals_drive_relays_and_ptz);
  tcase_add_test(cases, gst_inspect_documents_every_property_and_signal);
  suite_add_tcase(suite, cases);
  return suite;
}

}  // namespace

// Makes the main function and calls neworistrasrc_suite(), whose name it builds from this
// argument, so the two have to change together.
GST_CHECK_MAIN(neworistrasrc)
