// Keeps a camera's shared media (and with it the camera's session) for a
// while after its last client has gone, so that a client that comes back or
// a new one finds the stream running instead of waiting for the camera to
// be configured and opened again.
//
// gst-rtsp-server stops a shared media as soon as no client holds it: each
// client's session holds one "prepare" of the media and the last release
// unprepares it. This object holds one more from the media's first
// preparation on, and lets go of it once no session has used the media for
// the linger time (Tick, called on the server's main loop about once a
// second, tells).
#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace gateway {

class MediaLinger {
public:
  using Clock = std::chrono::steady_clock;

  // `pool` (the server's sessions) must outlive this object.
  MediaLinger(GstRTSPSessionPool* pool, std::chrono::seconds linger);
  // Lets go of every media it holds, and of the factories' signals.
  ~MediaLinger();
  MediaLinger(const MediaLinger&) = delete;
  MediaLinger& operator=(const MediaLinger&) = delete;

  // Keeps the medias `factory` makes from now on.
  void Watch(GstRTSPMediaFactory* factory);
  // Lets go of the medias no session has used for the linger time.
  void Tick();

private:
  struct Kept {
    GstRTSPMedia* media = nullptr;  // a reference of this object's
    bool held = false;              // holds a preparation of the media
    bool idle = false;
    Clock::time_point idleSince;
  };

  static void OnMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer linger);
  static void OnPrepared(GstRTSPMedia* media, gpointer linger);
  static void OnUnprepared(GstRTSPMedia* media, gpointer linger);
  // Takes `media` out of the list (with the lock held); false when absent.
  bool Forget(GstRTSPMedia* media, Kept& kept);
  // Lets go of what `kept` holds (without the lock).
  void Release(const Kept& kept);

  GstRTSPSessionPool* const pool_;
  const std::chrono::seconds linger_;
  std::vector<GstRTSPMediaFactory*> factories_;  // watched; references of this object's
  std::mutex mutex_;
  std::vector<Kept> kept_;  // guarded by mutex_
};

}  // namespace gateway
