/*
 * Implements a live GStreamer push source that turns a camera session's pictures into time-stamped
 * buffers with matching caps. The GObject functions near the end forward to one SourceElement per
 * instance. Start builds the buffer provider and the session, Create waits for pictures, examines
 * them, sets caps when they change and returns buffers, and Stop detaches the session and closes
 * it. With receive-thread-push, Take does the same work on the driver's thread but declines
 * whatever needs new caps. The order in both is fixed: examine the mapped block, finish the
 * buffer, stamp it, send it on.
 */
#include "gst/element/NeworistraSrc.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "gst/element/BufferPoolProvider.h"
#include "gst/element/SourceProperties.h"
#include "gst/session/CameraSession.h"
#include "gst/session/Mpeg4Configuration.h"
#include "gst/session/PrivateFile.h"
#include "gst/session/SessionCloser.h"
#include "host/DigitalIO.h"
#include "host/HostTypes.h"
#include "host/Ptz.h"

GST_DEBUG_CATEGORY(gst_neworistra_src_debug);
#define GST_CAT_DEFAULT gst_neworistra_src_debug

namespace {

using gstelement::BufferPoolProvider;
using gstelement::FormatChoice;
using gstelement::GroupChoice;
using gstelement::SourceProperties;
using gstelement::StandardChoice;
using mediahost::CameraSession;
using mediahost::Picture;

// How long stopping waits for the session to close before it lets the
// closing go on by itself: well within the 2 s a state change may take.
constexpr std::chrono::milliseconds kCloseWait{1000};

// Numbering starts at 1 because GObject reserves property id 0.
enum Property {
  kPropertyAddress = 1,
  kPropertyPort,
  kPropertyUser,
  kPropertyPasswordFile,
  kPropertyGroup,
  kPropertyFormat,
  kPropertyStandard,
  kPropertyWidth,
  kPropertyHeight,
  kPropertyResolution,
  kPropertyFramerate,
  kPropertyQuality,
  kPropertyStream,
  kPropertyTimeout,
  kPropertyNetworkTimeout,
  kPropertyLibrary,
  kPropertyPushFromReceiveThread,
};

// The PTZ directions of the ptz-move signal, as the driver numbers them.
struct Direction {
  const char* name;
  uint32_t number;
};
// PtzMove searches this table by exact, case-sensitive name, so "left-up" gives 4 and "Left-Up"
// gives nothing.
constexpr Direction kDirections[] = {
    {"left", 0},     {"right", 1},     {"up", 2},         {"down", 3},    {"left-up", 4},
    {"right-up", 5}, {"left-down", 6}, {"right-down", 7}, {"zoom-in", 8}, {"zoom-out", 9},
};

// A GType name may be registered once per process, and class_init asks for the type twice, for the
// property and for the plug-in API mark. call_once makes later calls return the first result. The
// value table is static because GObject keeps the pointer instead of copying the entries, and the
// zeroed entry ends it.
GType GroupType() {
  static GType type = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    static const GEnumValue values[] = {
        {static_cast<gint>(GroupChoice::Auto),
         "As the camera describes itself (the capability query)", "auto"},
        {static_cast<gint>(GroupChoice::Group1), "Group 1 (multimedia.cgi, time.cgi)", "1"},
        {static_cast<gint>(GroupChoice::Group2), "Group 2 (P-405, P-410, P-412: GetTime.cgi)", "2"},
        {0, nullptr, nullptr}};
    type = g_enum_register_static("GstNeworistraSrcGroup", values);
  });
  return type;
}

// The last string of each entry is the nick, the text a pipeline description may use for the
// value, such as format=mpeg4.
GType FormatType() {
  static GType type = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    static const GEnumValue values[] = {
        {static_cast<gint>(FormatChoice::MotionJpeg), "Motion JPEG (image/jpeg)", "mjpeg"},
        {static_cast<gint>(FormatChoice::Mpeg4), "MPEG-4 Part 2 (video/mpeg, mpegversion=4)",
         "mpeg4"},
        {0, nullptr, nullptr}};
    type = g_enum_register_static("GstNeworistraSrcFormat", values);
  });
  return type;
}

GType StandardType() {
  static GType type = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    static const GEnumValue values[] = {{static_cast<gint>(StandardChoice::Ntsc), "NTSC", "ntsc"},
                                        {static_cast<gint>(StandardChoice::Pal), "PAL", "pal"},
                                        {0, nullptr, nullptr}};
    type = g_enum_register_static("GstNeworistraSrcStandard", values);
  });
  return type;
}

// The driver's own messages, in the element's debug category: failures as
// warnings, notices as information, the trace at the log level.
void LogDriverMessage(uint8_t level, const char* text) {
  // The comparisons rely on smaller numbers being more serious: whatever is not above the failure
  // level is a warning, and what lies above the notice level is trace.
  if (level <= korvel::ipcapture::kDebugLevelFailure) {
    GST_WARNING("driver: %s", text);
  } else if (level <= korvel::ipcapture::kDebugLevelNotice) {
    GST_INFO("driver: %s", text);
  } else {
    GST_LOG("driver: %s", text);
  }
}

// The text goes into the neworistra-input message, so applications see these words and not the
// driver's numbers. A state other than on and off is reported as unknown.
const char* StateName(int32_t state) {
  switch (state) {
    case korvel::ipcapture::kIOStateOn:
      return "on";
    case korvel::ipcapture::kIOStateOff:
      return "off";
    default:
      return "unknown";
  }
}

// The element's C++ side: its properties, its camera session and what it
// pushes. Properties and the session pointer are guarded by the object
// lock; the caps and time stamp state belongs to the streaming thread (and
// to start and stop, which never run beside it), and to the driver's
// receive thread while the streaming thread waits with this element as the
// session's picture taker (receive-thread-push): the session's frames
// hand it over under their lock.
class SourceElement final : public mediahost::SessionEvents, private mediahost::PictureTaker {
public:
  explicit SourceElement(GstNeworistraSrc* self) : self_(self) {}
  ~SourceElement() override = default;

  void SetProperty(guint id, const GValue* value, GParamSpec* pspec);
  void GetProperty(guint id, GValue* value, GParamSpec* pspec);

  gboolean Start();
  gboolean Stop();
  void Unlock();
  void UnlockStop();
  void Playing(bool playing);
  GstFlowReturn Create(GstBuffer** out);
  GstCaps* Caps(GstCaps* filter);
  gboolean Negotiate();
  bool Latency(GstClockTime& minimum, GstClockTime& maximum);

  gboolean SetOutput(guint index, gboolean on);
  gint PtzMove(const gchar* direction, gint speed);
  gint PtzStop();
  gint GotoPreset(const gchar* name);
  gint StorePreset(const gchar* name);

  // SessionEvents
  void OnNotice(const mediahost::SessionNotice& notice) override;
  void OnFailure(const mediahost::SessionFailure& failure) override;
  void OnInputChanged(uint32_t index, int32_t state) override;
  void OnIOError() override;

private:
  // Returns a counted copy taken under the object lock. The caller can then use the session
  // without the lock, and it stays alive even when Stop clears the member meanwhile. Null when the
  // element is not started.
  std::shared_ptr<CameraSession> Session();
  // What a picture needs before it is pushed: nothing, new caps, or it is
  // not pushed at all (an MPEG-4 picture before the first key picture).
  // Reads the picture's block, which is mapped until Finish.
  enum class Need { Push, Caps, Skip };
  Need Examine(const Picture& picture) const;
  // The caps of a picture that needs new ones, made the current ones.
  GstCaps* AdoptCaps(const Picture& picture);
  GstCaps* MakeCaps(bool jpeg, uint32_t width, uint32_t height) const;
  // Time stamps and flags.
  void Stamp(GstBuffer* buffer, const Picture& picture);
  // PictureTaker: on the driver's receive thread, while Create waits.
  Verdict Take(const Picture& picture) override;
  // One frame period of the frame rate asked for; none for the camera's own.
  static GstClockTime FrameDuration(const SourceProperties& properties);

  // Not a reference: the GObject owns this C++ object through its storage, and a counted pointer
  // back would keep both alive for ever.
  GstNeworistraSrc* const self_;
  SourceProperties properties_;             // guarded by the object lock
  std::shared_ptr<CameraSession> session_;  // guarded by the object lock
  BufferPoolProvider* provider_ = nullptr;  // guarded by the object lock; the session's
  GstCaps* currentCaps_ = nullptr;          // guarded by the object lock

  // The streaming thread's.
  std::vector<uint8_t> configuration_;  // MPEG-4: the codec_data of the current caps
  // Set by AdoptCaps at the first configuration found and cleared by Start. Until then Examine
  // skips MPEG-4 pictures that carry none.
  bool keySeen_ = false;
  // What the caps pushed last were made of (false: none yet).
  bool capsMade_ = false;
  // These three mean something only while capsMade_ is true. Create clears that flag when caps
  // could not be set, so stale values here never make a picture look as if it matched.
  bool capsJpeg_ = false;
  uint32_t capsWidth_ = 0;
  uint32_t capsHeight_ = 0;
  GstClockTime lastTime_ = GST_CLOCK_TIME_NONE;
  // A buffer went out through the base class since the start or the last
  // flow other than OK: the segment is out, so pictures may go past it.
  bool bufferReturned_ = false;
  // While Create waits with this element as the taker: the provider, and
  // the flow of the push that stopped the taking.
  BufferPoolProvider* takingProvider_ = nullptr;
  // Written by Take just before it returns Stopped and read by Create for that outcome alone.
  GstFlowReturn takingFlow_ = GST_FLOW_OK;
  // The properties the session was started with.
  SourceProperties started_;
  // Their frame period, read by the latency query on any thread.
  std::atomic<GstClockTime> frameDuration_{GST_CLOCK_TIME_NONE};
};

}  // namespace

// GObject allocates the instance as plain zeroed memory and runs no C++ constructors. Hence raw
// bytes, aligned and sized for the unique_ptr, which init constructs in place and Finalize
// destroys by hand.
struct _GstNeworistraSrc {
  GstPushSrc parent;
  // Made in instance_init, destroyed in finalize.
  alignas(
      std::unique_ptr<SourceElement>) unsigned char storage[sizeof(std::unique_ptr<SourceElement>)];
};

namespace {

// Valid only between instance init and finalize, while the unique_ptr lives in the storage.
// std::launder is needed to reach an object that was constructed inside an array of bytes.
SourceElement& ElementOf(gpointer object) {
  auto* self = GST_NEWORISTRA_SRC(object);
  return **std::launder(reinterpret_cast<std::unique_ptr<SourceElement>*>(self->storage));
}

std::shared_ptr<CameraSession> SourceElement::Session() {
  GST_OBJECT_LOCK(self_);
  std::shared_ptr<CameraSession> session = session_;
  GST_OBJECT_UNLOCK(self_);
  return session;
}

// Only stores the values; nothing reaches a running session from here. Start copies the whole set,
// so a change takes effect at the next start.
void SourceElement::SetProperty(guint id, const GValue* value, GParamSpec* pspec) {
  GST_OBJECT_LOCK(self_);
  SourceProperties& p = properties_;
  // A string property may be set to NULL, from which std::string must not be built; it is stored
  // as an empty string.
  const auto text = [value] {
    const gchar* string = g_value_get_string(value);
    return std::string(string != nullptr ? string : "");
  };
  switch (id) {
    case kPropertyAddress:
      p.address = text();
      break;
    case kPropertyPort:
      p.port = g_value_get_uint(value);
      break;
    case kPropertyUser:
      p.user = text();
      break;
    case kPropertyPasswordFile:
      p.passwordFile = text();
      break;
    case kPropertyGroup:
      p.group = static_cast<GroupChoice>(g_value_get_enum(value));
      break;
    case kPropertyFormat:
      p.format = static_cast<FormatChoice>(g_value_get_enum(value));
      break;
    case kPropertyStandard:
      p.standard = static_cast<StandardChoice>(g_value_get_enum(value));
      break;
    case kPropertyWidth:
      p.width = g_value_get_uint(value);
      break;
    case kPropertyHeight:
      p.height = g_value_get_uint(value);
      break;
    case kPropertyResolution:
      // Writes the same two fields as the width and height properties, so whichever of the three
      // is set last counts.
      if (!gstelement::ParseResolution(text(), p.width, p.height)) {
        GST_WARNING_OBJECT(self_, "resolution %s is not WIDTHxHEIGHT; kept %ux%u", text().c_str(),
                           p.width, p.height);
      }
      break;
    case kPropertyFramerate:
      p.framerateNumerator = gst_value_get_fraction_numerator(value);
      p.framerateDenominator = gst_value_get_fraction_denominator(value);
      break;
    case kPropertyQuality:
      p.quality = g_value_get_uint(value);
      break;
    case kPropertyStream:
      p.stream = g_value_get_uint(value);
      break;
    case kPropertyTimeout:
      p.timeoutNs = g_value_get_uint64(value);
      break;
    case kPropertyNetworkTimeout:
      p.networkTimeoutMs = g_value_get_uint(value);
      break;
    case kPropertyLibrary:
      p.library = text();
      break;
    case kPropertyPushFromReceiveThread:
      p.pushFromReceiveThread = g_value_get_boolean(value) != FALSE;
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(self_, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self_);
}

void SourceElement::GetProperty(guint id, GValue* value, GParamSpec* pspec) {
  GST_OBJECT_LOCK(self_);
  const SourceProperties& p = properties_;
  const auto setText = [value](const std::string& string) {
    // Unset strings read back as NULL, the default their property specs declare. The user is
    // returned as it is, without this conversion.
    g_value_set_string(value, string.empty() ? nullptr : string.c_str());
  };
  switch (id) {
    case kPropertyAddress:
      setText(p.address);
      break;
    case kPropertyPort:
      g_value_set_uint(value, p.port);
      break;
    case kPropertyUser:
      g_value_set_string(value, p.user.c_str());
      break;
    case kPropertyPasswordFile:
      setText(p.passwordFile);
      break;
    case kPropertyGroup:
      g_value_set_enum(value, static_cast<gint>(p.group));
      break;
    case kPropertyFormat:
      g_value_set_enum(value, static_cast<gint>(p.format));
      break;
    case kPropertyStandard:
      g_value_set_enum(value, static_cast<gint>(p.standard));
      break;
    case kPropertyWidth:
      g_value_set_uint(value, p.width);
      break;
    case kPropertyHeight:
      g_value_set_uint(value, p.height);
      break;
    case kPropertyResolution:
      // Not stored but composed from the two fields: a width of 640 and a height of 480 give
      // "640x480", also when they were set one by one.
      setText(std::to_string(p.width) + "x" + std::to_string(p.height));
      break;
    case kPropertyFramerate:
      gst_value_set_fraction(value, p.framerateNumerator, p.framerateDenominator);
      break;
    case kPropertyQuality:
      g_value_set_uint(value, p.quality);
      break;
    case kPropertyStream:
      g_value_set_uint(value, p.stream);
      break;
    case kPropertyTimeout:
      g_value_set_uint64(value, p.timeoutNs);
      break;
    case kPropertyNetworkTimeout:
      g_value_set_uint(value, p.networkTimeoutMs);
      break;
    case kPropertyLibrary:
      setText(p.library);
      break;
    case kPropertyPushFromReceiveThread:
      g_value_set_boolean(value, p.pushFromReceiveThread ? TRUE : FALSE);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(self_, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self_);
}

// Everything that can fail comes first and leaves the members untouched, so a failed start has
// nothing to undo. Then the streaming state is reset, the session published, and last of all
// started.
gboolean SourceElement::Start() {
  GST_OBJECT_LOCK(self_);
  // One copy under the lock gives the whole start a consistent set of values, even if a property
  // is set meanwhile.
  const SourceProperties properties = properties_;
  GST_OBJECT_UNLOCK(self_);
  mediahost::SessionSettings settings;
  std::string problem;
  if (!gstelement::SessionSettingsOf(properties, settings, problem)) {
    GST_ELEMENT_ERROR(self_, RESOURCE, SETTINGS, ("%s", problem.c_str()), (nullptr));
    return FALSE;
  }
  // Without a file name no file is read and the settings keep the password they have. The password
  // goes into the session's settings only, not into the properties, where it could be read back.
  if (!properties.passwordFile.empty() &&
      !mediahost::ReadPrivateLine(properties.passwordFile, "password file", settings.password,
                                  problem)) {
    GST_ELEMENT_ERROR(self_, RESOURCE, OPEN_READ, ("%s", problem.c_str()), (nullptr));
    return FALSE;
  }
  auto provider = std::make_unique<BufferPoolProvider>();
  if (!provider->Ready()) {
    GST_ELEMENT_ERROR(self_, RESOURCE, NO_SPACE_LEFT, ("no buffer pool for the pictures"),
                      (nullptr));
    return FALSE;
  }
  // Taken before the unique_ptr is moved into the session. From then on the session owns the
  // provider, and this pointer is good only as long as the session.
  BufferPoolProvider* const provider_pointer = provider.get();
  auto session = std::make_shared<CameraSession>(std::move(settings), std::move(provider), this,
                                                 &LogDriverMessage);
  started_ = properties;
  frameDuration_ = FrameDuration(properties);
  // A restart may meet another camera or format, so nothing of the last run may count: no
  // configuration, no caps and no last time stamp, which would push the new pictures' times
  // upwards.
  configuration_.clear();
  keySeen_ = false;
  capsMade_ = false;
  lastTime_ = GST_CLOCK_TIME_NONE;
  bufferReturned_ = false;
  GST_OBJECT_LOCK(self_);
  session_ = session;
  provider_ = provider_pointer;
  if (currentCaps_ != nullptr) gst_caps_unref(currentCaps_);
  currentCaps_ = nullptr;
  GST_OBJECT_UNLOCK(self_);
  GST_DEBUG_OBJECT(self_, "camera %s:%u, user %s, group %d, %s", properties.address.c_str(),
                   properties.port, properties.user.c_str(), static_cast<int>(properties.group),
                   properties.format == FormatChoice::Mpeg4 ? "MPEG-4" : "Motion JPEG");
  // Last, because events may arrive from here on, and the streaming state and session pointer must
  // be in place by then. It runs without the object lock, since posting a message takes that lock
  // and it is not recursive.
  session->Start();
  return TRUE;
}

// Returns TRUE even when closing takes longer than the wait, so that a slow camera does not fail
// the state change. Without a session, as after a failed start, there is nothing to do.
gboolean SourceElement::Stop() {
  GST_OBJECT_LOCK(self_);
  // Moved out under the lock: from here Session() returns null, and a signal such as ptz-move
  // fails cleanly instead of reaching a closing session. provider_ is cleared in the same step
  // because the session owns the provider.
  std::shared_ptr<CameraSession> session = std::move(session_);
  session_.reset();
  provider_ = nullptr;
  if (currentCaps_ != nullptr) gst_caps_unref(currentCaps_);
  currentCaps_ = nullptr;
  GST_OBJECT_UNLOCK(self_);
  if (!session) return TRUE;
  // After Stop no event of the session reaches this element any more.
  session->Stop();
  // The closer receives the last reference held here, so the session can outlive this call, and
  // even the element, while it finishes.
  if (!mediahost::SessionCloser::OfProcess().Close(std::move(session), kCloseWait)) {
    GST_INFO_OBJECT(self_, "the camera session goes on closing by itself");
  }
  return TRUE;
}

// The base class calls this to get the streaming thread out of a blocking wait. Create turns the
// interrupted wait into GST_FLOW_FLUSHING.
void SourceElement::Unlock() {
  if (auto session = Session()) session->Interrupt();
}

// The counterpart of Unlock, called once the streaming thread has left Create, so that later waits
// block again.
void SourceElement::UnlockStop() {
  if (auto session = Session()) session->Resume();
}

// Opens or shuts the intake of pictures. With a clock the provider lends blocks; with null it
// refuses them, which is how a pause keeps new pictures out.
void SourceElement::Playing(bool playing) {
  GST_OBJECT_LOCK(self_);
  BufferPoolProvider* provider = provider_;
  GstClock* clock = playing ? GST_ELEMENT_CLOCK(self_) : nullptr;
  // The element may be given another clock once the lock is released, so a reference is held until
  // the provider has taken its own.
  if (clock != nullptr) gst_object_ref(clock);
  const GstClockTime base = GST_ELEMENT_CAST(self_)->base_time;
  GST_OBJECT_UNLOCK(self_);
  std::shared_ptr<CameraSession> session = playing ? nullptr : Session();
  // The provider lives as long as the session, which only Stop lets go of,
  // and Stop never runs beside a state change.
  if (provider != nullptr) provider->SetClock(clock, base);
  if (clock != nullptr) gst_object_unref(clock);
  // A live source's pictures of before a pause are stale when it plays again.
  if (session) session->DropQueued();
}

// The period is the inverse of the rate: 10/1 gives 1,000,000,000 x 1 / 10 = 100,000,000 ns. A
// rate of 0/1 has no period, and the zero must not become a divisor.
GstClockTime SourceElement::FrameDuration(const SourceProperties& properties) {
  if (properties.framerateNumerator <= 0 || properties.framerateDenominator <= 0) {
    return GST_CLOCK_TIME_NONE;
  }
  return gst_util_uint64_scale_int(GST_SECOND, properties.framerateDenominator,
                                   properties.framerateNumerator);
}

GstCaps* SourceElement::MakeCaps(bool jpeg, uint32_t width, uint32_t height) const {
  // Both parts are forced into the range a caps fraction allows. 0/1 stays as it is and means a
  // variable or unknown rate.
  const gint rateN = std::max(0, started_.framerateNumerator);
  const gint rateD = std::max(1, started_.framerateDenominator);
  if (jpeg) {
    return gst_caps_new_simple("image/jpeg", "width", G_TYPE_INT, static_cast<gint>(width),
                               "height", G_TYPE_INT, static_cast<gint>(height), "framerate",
                               GST_TYPE_FRACTION, rateN, rateD, "parsed", G_TYPE_BOOLEAN, TRUE,
                               nullptr);
  }
  // The configuration is copied into a buffer, so a later change of configuration_ cannot alter
  // caps already sent. The caps take their own reference, and the one made here is dropped below.
  GstBuffer* codecData = gst_buffer_new_memdup(configuration_.data(), configuration_.size());
  GstCaps* caps = gst_caps_new_simple(
      "video/mpeg", "mpegversion", G_TYPE_INT, 4, "systemstream", G_TYPE_BOOLEAN, FALSE, "width",
      G_TYPE_INT, static_cast<gint>(width), "height", G_TYPE_INT, static_cast<gint>(height),
      "framerate", GST_TYPE_FRACTION, rateN, rateD, "parsed", G_TYPE_BOOLEAN, TRUE, "codec_data",
      GST_TYPE_BUFFER, codecData, nullptr);
  gst_buffer_unref(codecData);
  return caps;
}

// Changes no state, so Take can decline a picture after examining it and Create can examine the
// same one again with the same result. The first Motion JPEG picture gives Caps because no caps
// exist, the next of the same size Push, and one of another size Caps again.
SourceElement::Need SourceElement::Examine(const Picture& picture) const {
  const bool jpeg = picture.code == korvel::ipcapture::kFourCCJpeg;
  bool key = false;
  bool configured = false;
  if (picture.code == korvel::ipcapture::kFourCCDivx) {
    // Every key picture begins with the stream's configuration: new caps
    // when it differs from the one of the caps.
    const uint8_t* data = picture.block.data;
    const size_t length = mediahost::Mpeg4ConfigurationLength(data, picture.length);
    key = length > 0;
    // The lengths are compared first: std::equal reads as many bytes of configuration_ as the
    // picture has, which is within bounds only when both are equally long.
    configured = key && (length != configuration_.size() ||
                         !std::equal(data, data + length, configuration_.begin()));
  }
  // Motion JPEG pictures stand alone and never wait for a key picture.
  if (!jpeg && !keySeen_ && !key) return Need::Skip;  // nothing decodes before it
  if (capsMade_ && jpeg == capsJpeg_ && picture.width == capsWidth_ &&
      picture.height == capsHeight_ && !configured) {
    return Need::Push;
  }
  return Need::Caps;
}

// Must run before Finish, which unmaps the block this reads. The caller owns the returned caps and
// has to clear capsMade_ if they do not reach the pad, because the state here already counts them
// as sent.
GstCaps* SourceElement::AdoptCaps(const Picture& picture) {
  const bool jpeg = picture.code == korvel::ipcapture::kFourCCJpeg;
  if (picture.code == korvel::ipcapture::kFourCCDivx) {
    const uint8_t* data = picture.block.data;
    const size_t length = mediahost::Mpeg4ConfigurationLength(data, picture.length);
    // A picture without a configuration can still need new caps, for instance after a change of
    // size. The last known configuration is then kept as codec_data.
    if (length > 0) {
      configuration_.assign(data, data + length);
      keySeen_ = true;
    }
  }
  capsMade_ = true;
  capsJpeg_ = jpeg;
  capsWidth_ = picture.width;
  capsHeight_ = picture.height;
  return MakeCaps(jpeg, picture.width, picture.height);
}

// Worked through: with a last time of 5000, an arrival at 5000 becomes 5001 and a following
// arrival at 4000 becomes 5002. The last time is the stamped one, not the arrival, or the second
// step would go backwards.
void SourceElement::Stamp(GstBuffer* buffer, const Picture& picture) {
  // Time stamps rise: a picture that came at the same time as the one
  // before (or, after a clock change, earlier) follows it by a nanosecond.
  GstClockTime time = picture.arrival;
  if (GST_CLOCK_TIME_IS_VALID(lastTime_) && time <= lastTime_) time = lastTime_ + 1;
  lastTime_ = time;
  GST_BUFFER_PTS(buffer) = time;
  // Pictures leave in the order they arrived, so decoding and presentation time are the same.
  GST_BUFFER_DTS(buffer) = time;
  GST_BUFFER_DURATION(buffer) = frameDuration_.load(std::memory_order_relaxed);
  if (picture.discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  // Marks a picture that cannot be decoded on its own. Without the flag, elements downstream would
  // take it for a point where decoding may begin.
  if (picture.code == korvel::ipcapture::kFourCCDivi) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  }
}

// Taken means the picture is dealt with, Declined leaves it to Create with its block still mapped,
// and Stopped ends Create's wait. A picture must be declined before Finish, since afterwards its
// block is no longer lent.
mediahost::PictureTaker::Verdict SourceElement::Take(const Picture& picture) {
  // Anything but a buffer of the current caps is the streaming thread's:
  // new caps, and a renegotiation downstream asked for.
  GstPad* pad = GST_BASE_SRC_PAD(self_);
  // Only looks at the flag and does not clear it, so the base class still finds the request on the
  // streaming thread and renegotiates there.
  if (gst_pad_needs_reconfigure(pad)) return Verdict::Declined;
  switch (Examine(picture)) {
    case Need::Skip:
      // A skipped picture still holds a slot and a pool buffer. Unless it is given back, the slots
      // run out and Take of the provider starts refusing blocks.
      takingProvider_->Give(picture.block);
      return Verdict::Taken;
    case Need::Caps:
      return Verdict::Declined;
    case Need::Push:
      break;
  }
  GstBuffer* buffer = takingProvider_->Finish(picture);
  // No slot holds the block any more, so there is nothing to push or to give back.
  if (buffer == nullptr) return Verdict::Taken;
  Stamp(buffer, picture);
  // The push takes over the buffer whatever flow it returns, so it is not released here on
  // failure.
  const GstFlowReturn flow = gst_pad_push(pad, buffer);
  if (flow == GST_FLOW_OK) return Verdict::Taken;
  // The streaming thread returns it, and the base class acts on it as on
  // the flow of its own push (pause, EOS, an error on the bus).
  takingFlow_ = flow;
  return Verdict::Stopped;
}

// Delivers one picture per call to the base class. With receive-thread pushing, a single call may
// last for many pictures: they pass through Take while this thread waits, and the call returns
// when one is declined, the flow stops, or the wait is interrupted or fails.
GstFlowReturn SourceElement::Create(GstBuffer** out) {
  std::shared_ptr<CameraSession> session = Session();
  GST_OBJECT_LOCK(self_);
  BufferPoolProvider* provider = provider_;
  GST_OBJECT_UNLOCK(self_);
  // The element is stopped or was never started, so the streaming thread is told to leave quietly,
  // without an error.
  if (!session || provider == nullptr) return GST_FLOW_FLUSHING;
  // From the receive thread only once the base class has sent the segment,
  // and never while it counts buffers (num-buffers).
  const bool taking = started_.pushFromReceiveThread && bufferReturned_ &&
                      GST_BASE_SRC(self_)->num_buffers_left < 0;
  // Set before the wait, because Take may use it as soon as the wait begins.
  takingProvider_ = provider;
  // Cleared on entry and set again only on the successful return. After a flush or another flow,
  // the next call therefore waits without a taker, and one buffer goes through the base class
  // before Take may push again.
  bufferReturned_ = false;
  for (;;) {
    Picture picture;
    switch (session->WaitForPicture(picture, taking ? this : nullptr)) {
      case CameraSession::WaitOutcome::Interrupted:
        return GST_FLOW_FLUSHING;
      case CameraSession::WaitOutcome::Failed:
        return GST_FLOW_ERROR;  // told on the bus already (OnFailure)
      case CameraSession::WaitOutcome::Stopped:
        // The flow of Take's own push. Returned from here, it lets the base class stop or report
        // as if it had pushed the buffer itself.
        return takingFlow_;
      case CameraSession::WaitOutcome::Picture:
        break;
    }
    // Reached by each picture when nothing is taken on the receive thread, and otherwise by those
    // Take declined. It is examined anew, as the verdict does not say why.
    const Need need = Examine(picture);
    if (need == Need::Skip) {
      provider->Give(picture.block);
      continue;
    }
    // Before Finish, while the block is still mapped; AdoptCaps reads the configuration from it.
    GstCaps* caps = need == Need::Caps ? AdoptCaps(picture) : nullptr;
    GstBuffer* buffer = provider->Finish(picture);
    if (buffer == nullptr) {
      if (caps != nullptr) {
        gst_caps_unref(caps);
        // These caps never reached the pad. Forgetting them makes the next picture that is not
        // skipped ask for caps again.
        capsMade_ = false;
      }
      continue;
    }
    if (caps != nullptr) {
      GST_INFO_OBJECT(self_, "caps %" GST_PTR_FORMAT, static_cast<void*>(caps));
      // The caps must go out before the buffer they describe. set_caps takes no ownership, so both
      // caps and buffer are released when it fails.
      if (!gst_base_src_set_caps(GST_BASE_SRC(self_), caps)) {
        capsMade_ = false;
        gst_caps_unref(caps);
        gst_buffer_unref(buffer);
        return GST_FLOW_NOT_NEGOTIATED;
      }
      GST_OBJECT_LOCK(self_);
      // After the swap the member owns the new caps and the local variable holds the old ones,
      // which are released outside the lock.
      std::swap(currentCaps_, caps);
      GST_OBJECT_UNLOCK(self_);
      if (caps != nullptr) gst_caps_unref(caps);
    }
    Stamp(buffer, picture);
    *out = buffer;
    bufferReturned_ = true;
    return GST_FLOW_OK;
  }
}

// The caller owns the result. Before the first picture the pad template answers, so linking works
// while the real size is still unknown; afterwards only the caps of the current pictures are
// offered.
GstCaps* SourceElement::Caps(GstCaps* filter) {
  GST_OBJECT_LOCK(self_);
  GstCaps* caps = currentCaps_ != nullptr ? gst_caps_ref(currentCaps_) : nullptr;
  GST_OBJECT_UNLOCK(self_);
  if (caps == nullptr) caps = gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(self_));
  if (filter != nullptr) {
    // The filter comes first and its order is kept, as a caps query expects the asker's preference
    // to lead.
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  return caps;
}

gboolean SourceElement::Negotiate() {
  // The caps are known from the first picture on; until then there is
  // nothing to agree on. Later (a reconfiguration downstream), the caps of
  // the pictures stay.
  GST_OBJECT_LOCK(self_);
  GstCaps* caps = currentCaps_ != nullptr ? gst_caps_ref(currentCaps_) : nullptr;
  GST_OBJECT_UNLOCK(self_);
  // TRUE lets the base class go on to Create, which sets the caps itself. Failing here would stop
  // streaming before any picture could arrive.
  if (caps == nullptr) return TRUE;
  // Called with a reference but without the lock: setting caps sends an event downstream, and a
  // caps query coming back would take the same lock in Caps.
  const gboolean set = gst_base_src_set_caps(GST_BASE_SRC(self_), caps);
  gst_caps_unref(caps);
  return set;
}

// Called from any thread, hence the atomic period. At 10/1 the minimum is 100 ms, one frame, and
// the maximum 100 ms times the queue's length. Without a frame rate the minimum is 0 and the
// maximum is left unlimited.
bool SourceElement::Latency(GstClockTime& minimum, GstClockTime& maximum) {
  // A picture is stamped when it arrives and pushed right after; it may
  // wait behind the pictures queued before it.
  const GstClockTime duration = frameDuration_.load();
  minimum = GST_CLOCK_TIME_IS_VALID(duration) ? duration : 0;
  maximum = GST_CLOCK_TIME_IS_VALID(duration) ? duration * mediahost::SessionFrames::kQueued
                                              : GST_CLOCK_TIME_NONE;
  return true;
}

// FALSE when the element is not started, and otherwise whatever the session answers.
gboolean SourceElement::SetOutput(guint index, gboolean on) {
  auto session = Session();
  return session && session->SetOutput(index, on != FALSE);
}

// The session is checked before the arguments, so on a stopped element even a wrong direction
// gives PTZ_ERR_FAILED. The speed is passed on as given.
gint SourceElement::PtzMove(const gchar* direction, gint speed) {
  auto session = Session();
  if (!session) return korvel::PTZ_ERR_FAILED;
  // std::string must not be built from a null pointer, hence the check first.
  const std::string name = direction != nullptr ? direction : "";
  for (const Direction& known : kDirections) {
    if (name == known.name) return session->PtzMove(known.number, speed);
  }
  return korvel::PTZ_ERR_ARGUMENT;
}

gint SourceElement::PtzStop() {
  auto session = Session();
  return session ? session->PtzStop() : korvel::PTZ_ERR_FAILED;
}

gint SourceElement::GotoPreset(const gchar* name) {
  auto session = Session();
  if (!session) return korvel::PTZ_ERR_FAILED;
  // Null is turned away here, so the session always receives a real string.
  return name != nullptr ? session->GotoPreset(name) : korvel::PTZ_ERR_ARGUMENT;
}

gint SourceElement::StorePreset(const gchar* name) {
  auto session = Session();
  if (!session) return korvel::PTZ_ERR_FAILED;
  return name != nullptr ? session->StorePreset(name) : korvel::PTZ_ERR_ARGUMENT;
}

// Posts warnings, not errors, because the driver keeps trying and the pipeline should go on.
// Cause, line and figures are also attached as separate fields, so an application can act on them
// without parsing the message text.
void SourceElement::OnNotice(const mediahost::SessionNotice& notice) {
  const char* debug = notice.figures.empty() ? "the driver goes on trying" : notice.figures.c_str();
  if (notice.kind == mediahost::SessionNotice::Kind::NoPicture) {
    GST_ELEMENT_WARNING_WITH_DETAILS(
        self_, RESOURCE, READ,
        ("no picture from the camera (%s): %s", notice.cause.c_str(), notice.line.c_str()),
        ("%s", debug),
        ("cause", G_TYPE_STRING, notice.cause.c_str(), "line", G_TYPE_STRING, notice.line.c_str(),
         "figures", G_TYPE_STRING, notice.figures.c_str(), nullptr));
  } else {
    GST_ELEMENT_WARNING_WITH_DETAILS(
        self_, RESOURCE, OPEN_READ,
        ("the camera cannot be asked (%s): %s", notice.cause.c_str(), notice.line.c_str()),
        ("%s", debug),
        ("cause", G_TYPE_STRING, notice.cause.c_str(), "line", G_TYPE_STRING, notice.line.c_str(),
         "figures", G_TYPE_STRING, notice.figures.c_str(), nullptr));
  }
}

// Posts the error that ends the stream. Create returns GST_FLOW_ERROR for the same failure without
// posting one of its own. The kind selects the standard resource error code, so applications can
// tell refused credentials or a missing library from a camera that went away, and the cause is
// attached as a field.
void SourceElement::OnFailure(const mediahost::SessionFailure& failure) {
  const char* text = failure.text.c_str();
  const char* cause = failure.cause.c_str();
  switch (failure.kind) {
    case mediahost::SessionFailure::Kind::Credentials:
      GST_ELEMENT_ERROR_WITH_DETAILS(self_, RESOURCE, NOT_AUTHORIZED, ("%s", text), (nullptr),
                                     ("cause", G_TYPE_STRING, cause, nullptr));
      break;
    case mediahost::SessionFailure::Kind::Library:
      GST_ELEMENT_ERROR_WITH_DETAILS(self_, RESOURCE, NOT_FOUND, ("%s", text), (nullptr),
                                     ("cause", G_TYPE_STRING, cause, nullptr));
      break;
    case mediahost::SessionFailure::Kind::CameraAway:
      GST_ELEMENT_ERROR_WITH_DETAILS(self_, RESOURCE, READ, ("%s", text), (nullptr),
                                     ("cause", G_TYPE_STRING, cause, nullptr));
      break;
    default:
      GST_ELEMENT_ERROR_WITH_DETAILS(self_, RESOURCE, FAILED, ("%s", text), (nullptr),
                                     ("cause", G_TYPE_STRING, cause, nullptr));
      break;
  }
}

// The message takes over the structure, and posting takes over the message, so nothing is released
// here.
void SourceElement::OnInputChanged(uint32_t index, int32_t state) {
  GstStructure* structure = gst_structure_new("neworistra-input", "index", G_TYPE_UINT, index,
                                              "state", G_TYPE_STRING, StateName(state), nullptr);
  gst_element_post_message(GST_ELEMENT_CAST(self_),
                           gst_message_new_element(GST_OBJECT_CAST(self_), structure));
}

void SourceElement::OnIOError() {
  gst_element_post_message(GST_ELEMENT_CAST(self_),
                           gst_message_new_element(GST_OBJECT_CAST(self_),
                                                   gst_structure_new_empty("neworistra-io-error")));
}

}  // namespace

// Needs the complete instance struct for its size and declares gst_neworistra_src_parent_class,
// which the functions below use to reach the base class.
G_DEFINE_TYPE(GstNeworistraSrc, gst_neworistra_src, GST_TYPE_PUSH_SRC)

namespace {

// What the element can ever produce, both formats in any size. MakeCaps adds fields such as parsed
// and codec_data; the template leaves them open, so those caps still fit. The frame rate range
// includes 0/1 for the camera's own rate.
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("image/jpeg, width = (int) [ 1, MAX ], height = (int) [ 1, MAX ], "
                    "framerate = (fraction) [ 0/1, MAX ]; "
                    "video/mpeg, mpegversion = (int) 4, systemstream = (boolean) false, "
                    "width = (int) [ 1, MAX ], height = (int) [ 1, MAX ], "
                    "framerate = (fraction) [ 0/1, MAX ]"));

void SetPropertyThunk(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  ElementOf(object).SetProperty(id, value, pspec);
}

void GetPropertyThunk(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  ElementOf(object).GetProperty(id, value, pspec);
}

// The C++ object goes first, while the GObject around it is still whole. The explicit destructor
// call matches the placement new in init, since GObject frees the memory without running
// destructors.
void Finalize(GObject* object) {
  auto* self = GST_NEWORISTRA_SRC(object);
  std::launder(reinterpret_cast<std::unique_ptr<SourceElement>*>(self->storage))->~unique_ptr();
  G_OBJECT_CLASS(gst_neworistra_src_parent_class)->finalize(object);
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  // Before the parent class, so the provider already has the clock when streaming starts. The
  // pipeline has set clock and base time by this transition.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) ElementOf(element).Playing(true);
  const GstStateChangeReturn result =
      GST_ELEMENT_CLASS(gst_neworistra_src_parent_class)->change_state(element, transition);
  // After the parent class has paused the source. Any later transition leaves the intake alone;
  // Stop discards session and provider together.
  if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED) ElementOf(element).Playing(false);
  return result;
}

gboolean StartThunk(GstBaseSrc* source) { return ElementOf(source).Start(); }
gboolean StopThunk(GstBaseSrc* source) { return ElementOf(source).Stop(); }

gboolean UnlockThunk(GstBaseSrc* source) {
  ElementOf(source).Unlock();
  return TRUE;
}

gboolean UnlockStopThunk(GstBaseSrc* source) {
  ElementOf(source).UnlockStop();
  return TRUE;
}

GstCaps* GetCapsThunk(GstBaseSrc* source, GstCaps* filter) {
  return ElementOf(source).Caps(filter);
}
gboolean NegotiateThunk(GstBaseSrc* source) { return ElementOf(source).Negotiate(); }

// Answers only the latency query itself, always as live, and leaves the others to the base class.
// That way sinks learn how long to wait before they show a picture.
gboolean QueryThunk(GstBaseSrc* source, GstQuery* query) {
  if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
    GstClockTime minimum = 0;
    GstClockTime maximum = 0;
    ElementOf(source).Latency(minimum, maximum);
    gst_query_set_latency(query, TRUE, minimum, maximum);
    return TRUE;
  }
  return GST_BASE_SRC_CLASS(gst_neworistra_src_parent_class)->query(source, query);
}

GstFlowReturn CreateThunk(GstPushSrc* source, GstBuffer** buffer) {
  return ElementOf(source).Create(buffer);
}

// Action signals pass the instance first and then the arguments, so the parameters must match the
// types listed for the signal in InstallSignals.
gboolean SetOutputSignal(GstNeworistraSrc* self, guint index, gboolean on) {
  return ElementOf(self).SetOutput(index, on);
}

gint PtzMoveSignal(GstNeworistraSrc* self, const gchar* direction, gint speed) {
  return ElementOf(self).PtzMove(direction, speed);
}

gint PtzStopSignal(GstNeworistraSrc* self) { return ElementOf(self).PtzStop(); }

gint GotoPresetSignal(GstNeworistraSrc* self, const gchar* name) {
  return ElementOf(self).GotoPreset(name);
}

gint StorePresetSignal(GstNeworistraSrc* self, const gchar* name) {
  return ElementOf(self).StorePreset(name);
}

// Mutable in READY tells applications to set these before the element starts, which fits Start
// reading them once.
constexpr GParamFlags kFlags =
    static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);

// No property is a construct property, so GObject never writes the defaults given here into the
// element. They describe the initial values of SourceProperties and have to be kept equal to them
// by hand. The numeric bounds, however, are applied by GObject before SetProperty sees a value.
void InstallProperties(GObjectClass* object) {
  g_object_class_install_property(
      object, kPropertyAddress,
      g_param_spec_string("address", "Address", "The camera's dotted IPv4 address (required)",
                          nullptr, kFlags));
  g_object_class_install_property(
      object, kPropertyPort,
      g_param_spec_uint("port", "Port", "The camera's HTTP port", 1, 65535, 80, kFlags));
  g_object_class_install_property(
      object, kPropertyUser,
      g_param_spec_string("user", "User", "The camera user", "admin", kFlags));
  g_object_class_install_property(
      object, kPropertyPasswordFile,
      g_param_spec_string(
          "password-file", "Password file",
          "A file whose first line is the camera's password; only its owner may read or write "
          "it (chmod 600). There is no password property: a password never goes on a command "
          "line. Without it the password is empty",
          nullptr, kFlags));
  g_object_class_install_property(
      object, kPropertyGroup,
      g_param_spec_enum("group", "Camera group",
                        "The camera's model group; auto takes the one the camera describes "
                        "(the capability query, asked before every start in any case)",
                        GroupType(), static_cast<gint>(GroupChoice::Auto), kFlags));
  g_object_class_install_property(
      object, kPropertyFormat,
      g_param_spec_enum("format", "Format", "The video format asked of the camera", FormatType(),
                        static_cast<gint>(FormatChoice::MotionJpeg), kFlags));
  g_object_class_install_property(
      object, kPropertyStandard,
      g_param_spec_enum("standard", "Video standard", "The camera's video standard", StandardType(),
                        static_cast<gint>(StandardChoice::Ntsc), kFlags));
  g_object_class_install_property(
      object, kPropertyWidth,
      g_param_spec_uint("width", "Width",
                        "Picture width asked of the camera (the caps give what it sends)", 1, 65535,
                        640, kFlags));
  g_object_class_install_property(
      object, kPropertyHeight,
      g_param_spec_uint("height", "Height",
                        "Picture height asked of the camera (the caps give what it sends)", 1,
                        65535, 480, kFlags));
  g_object_class_install_property(
      object, kPropertyResolution,
      g_param_spec_string("resolution", "Resolution",
                          "Width and height at once, as WIDTHxHEIGHT (640x480)", "640x480",
                          kFlags));
  // The fraction arguments are pairs: minimum 0/1, maximum 1000/1, default 10/1.
  g_object_class_install_property(
      object, kPropertyFramerate,
      gst_param_spec_fraction("framerate", "Frame rate",
                              "Pictures per second asked of the camera (0/1: the camera's own "
                              "rate); also the caps' frame rate",
                              0, 1, 1000, 1, 10, 1, kFlags));
  g_object_class_install_property(
      object, kPropertyQuality,
      g_param_spec_uint("quality", "Quality",
                        "Picture quality asked of the camera, 0 to 100 (the camera group's "
                        "bounds apply)",
                        0, 100, 60, kFlags));
  g_object_class_install_property(
      object, kPropertyStream,
      g_param_spec_uint("stream", "Stream", "The driver's stream index", 0, 15, 0, kFlags));
  // In nanoseconds, unlike network-timeout: five seconds are 5000000000 here and 5000 there.
  g_object_class_install_property(
      object, kPropertyTimeout,
      g_param_spec_uint64("timeout", "Timeout",
                          "Post an error when the camera sent no picture for this many "
                          "nanoseconds (0: never; the driver reconnects for ever and the "
                          "element warns of each failure)",
                          0, G_MAXUINT64, 0, kFlags));
  g_object_class_install_property(
      object, kPropertyNetworkTimeout,
      g_param_spec_uint("network-timeout", "Network timeout",
                        "Milliseconds each request to the camera may take (the driver's and "
                        "the diagnosis's)",
                        100, 60000, 5000, kFlags));
  g_object_class_install_property(
      object, kPropertyLibrary,
      g_param_spec_string("library", "Driver library",
                          "The capture driver's file; default: the installed libneworistra.so.1, "
                          "then where the system's loader finds it, then the one beside this "
                          "plug-in",
                          nullptr, kFlags));
  g_object_class_install_property(
      object, kPropertyPushFromReceiveThread,
      g_param_spec_boolean(
          "receive-thread-push", "Push from the receive thread",
          "Push each picture from the driver's receive thread as it arrives, instead of "
          "handing it to the element's streaming thread: one wake-up less per picture. "
          "Everything downstream up to the next queue then runs on that thread, which "
          "receives the other streams of the process too: while a push lasts (a decoder, a "
          "sink that waits for the clock or prerolls in PAUSED, a full queue) none of those "
          "is read, and they drop pictures. Only for pipelines whose downstream never waits "
          "(sinks with sync=false async=false, a leaky queue); new caps and num-buffers still "
          "go through the streaming thread",
          FALSE, kFlags));
}

// The action flag lets applications emit these signals as calls on the element. The class handler
// does the work, and because of run-last it comes after ordinary connected handlers, so the
// emitter receives its return value. The number before the argument types must match how many
// follow.
void InstallSignals(GObjectClass* object) {
  const GType type = G_TYPE_FROM_CLASS(object);
  const auto flags = static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION);
  g_signal_new_class_handler("set-output", type, flags, G_CALLBACK(SetOutputSignal), nullptr,
                             nullptr, nullptr, G_TYPE_BOOLEAN, 2, G_TYPE_UINT, G_TYPE_BOOLEAN);
  g_signal_new_class_handler("ptz-move", type, flags, G_CALLBACK(PtzMoveSignal), nullptr, nullptr,
                             nullptr, G_TYPE_INT, 2, G_TYPE_STRING, G_TYPE_INT);
  g_signal_new_class_handler("ptz-stop", type, flags, G_CALLBACK(PtzStopSignal), nullptr, nullptr,
                             nullptr, G_TYPE_INT, 0);
  g_signal_new_class_handler("goto-preset", type, flags, G_CALLBACK(GotoPresetSignal), nullptr,
                             nullptr, nullptr, G_TYPE_INT, 1, G_TYPE_STRING);
  g_signal_new_class_handler("store-preset", type, flags, G_CALLBACK(StorePresetSignal), nullptr,
                             nullptr, nullptr, G_TYPE_INT, 1, G_TYPE_STRING);
}

}  // namespace

// Runs once per process, before the first instance exists. It installs the properties, signals and
// pad template and replaces the virtual methods; those left alone keep the behaviour of the base
// classes.
static void gst_neworistra_src_class_init(GstNeworistraSrcClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  GstPushSrcClass* push = GST_PUSH_SRC_CLASS(klass);

  object->set_property = SetPropertyThunk;
  object->get_property = GetPropertyThunk;
  object->finalize = Finalize;
  InstallProperties(object);
  InstallSignals(object);

  gst_element_class_add_static_pad_template(element, &src_template);
  gst_element_class_set_static_metadata(
      element, "NewOristra camera source", "Source/Video/Network",
      "Live video of a Pixord network camera through the NewOristra capture driver (Motion JPEG "
      "or MPEG-4 Part 2), with its digital I/O and PTZ through action signals",
      "NewOristra project");
  element->change_state = ChangeState;

  base->start = StartThunk;
  base->stop = StopThunk;
  base->unlock = UnlockThunk;
  base->unlock_stop = UnlockStopThunk;
  base->get_caps = GetCapsThunk;
  base->negotiate = NegotiateThunk;
  base->query = QueryThunk;
  // create and not fill, because the buffers come from the session's provider and not from memory
  // the base class allocates.
  push->create = CreateThunk;

  // Marks the enum types as part of the plug-in's interface, so the documentation tools describe
  // their values.
  gst_type_mark_as_plugin_api(GroupType(), static_cast<GstPluginAPIFlags>(0));
  gst_type_mark_as_plugin_api(FormatType(), static_cast<GstPluginAPIFlags>(0));
  gst_type_mark_as_plugin_api(StandardType(), static_cast<GstPluginAPIFlags>(0));
}

// Runs before any property can be set, so the thunks always find an element in the storage.
static void gst_neworistra_src_init(GstNeworistraSrc* self) {
  new (self->storage) std::unique_ptr<SourceElement>(std::make_unique<SourceElement>(self));
  // A live source produces nothing in PAUSED and makes the base class report that no preroll will
  // come, so the pipeline does not wait for one.
  gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
  // Segments are in time, matching the running-time stamps that Stamp puts on the buffers.
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}
