/*
 * Holds one extra preparation of each media made by a watched factory, so that the media goes on
 * running between clients. A media enters the list when its factory configures it, gains the hold
 * when it is first prepared, and leaves either when something else unprepares it or when Tick
 * finds it unused for the linger time. Signal handlers and Tick may run on different threads, so
 * the list is touched only under the mutex; preparing and unpreparing happen after the mutex is
 * let go, since they can emit signals whose handlers lock it again.
 */
#include "gst/gateway/MediaLinger.h"

#include <map>

namespace gateway {

namespace {

using Counts = std::map<GstRTSPMedia*, unsigned>;

GstRTSPFilterResult CountMedia(GstRTSPSession*, GstRTSPSessionMedia* sessionMedia, gpointer data) {
  auto& counts = *static_cast<Counts*>(data);
  const auto found = counts.find(gst_rtsp_session_media_get_media(sessionMedia));
  if (found != counts.end()) ++found->second;
  return GST_RTSP_FILTER_KEEP;
}

GstRTSPFilterResult CountSession(GstRTSPSessionPool*, GstRTSPSession* session, gpointer data) {
  // A callback that returns KEEP adds nothing to the list the filter gives back, so the result
  // travels through data alone.
  GList* kept = gst_rtsp_session_filter(session, CountMedia, data);
  g_list_free_full(kept, g_object_unref);
  return GST_RTSP_FILTER_KEEP;
}

}  // namespace

MediaLinger::MediaLinger(GstRTSPSessionPool* pool, std::chrono::seconds linger)
    : pool_(pool), linger_(linger) {}

MediaLinger::~MediaLinger() {
  // No media made from now on reaches this object.
  for (GstRTSPMediaFactory* factory : factories_) {
    g_signal_handlers_disconnect_by_data(factory, this);
    g_object_unref(factory);
  }
  std::vector<Kept> kept;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    kept.swap(kept_);
  }
  for (const Kept& one : kept) Release(one);
}

void MediaLinger::Watch(GstRTSPMediaFactory* factory) {
  if (linger_.count() == 0) return;  // every media stops with its last client
  factories_.push_back(GST_RTSP_MEDIA_FACTORY(g_object_ref(factory)));
  g_signal_connect(factory, "media-configure", G_CALLBACK(OnMediaConfigure), this);
}

void MediaLinger::OnMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
  auto* self = static_cast<MediaLinger*>(data);
  Kept kept;
  kept.media = GST_RTSP_MEDIA(g_object_ref(media));
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->kept_.push_back(kept);
  }
  g_signal_connect(media, "prepared", G_CALLBACK(OnPrepared), self);
  g_signal_connect(media, "unprepared", G_CALLBACK(OnUnprepared), self);
}

void MediaLinger::OnPrepared(GstRTSPMedia* media, gpointer data) {
  auto* self = static_cast<MediaLinger*>(data);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    bool found = false;
    for (Kept& kept : self->kept_) {
      if (kept.media == media && !kept.held) {
        // Set before the extra prepare, so that a repeated signal cannot take a second hold:
        // Release gives back just one.
        kept.held = true;
        found = true;
      }
    }
    if (!found) return;
  }
  // The media is prepared already: this only counts one more preparation.
  gst_rtsp_media_prepare(media, nullptr);
}

void MediaLinger::OnUnprepared(GstRTSPMedia* media, gpointer data) {
  auto* self = static_cast<MediaLinger*>(data);
  Kept kept;
  bool forgotten = false;
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    forgotten = self->Forget(media, kept);
  }
  // Unprepared by someone else (an error): nothing is held any more.
  kept.held = false;
  if (forgotten) self->Release(kept);
}

bool MediaLinger::Forget(GstRTSPMedia* media, Kept& kept) {
  for (auto one = kept_.begin(); one != kept_.end(); ++one) {
    if (one->media == media) {
      kept = *one;
      kept_.erase(one);
      return true;
    }
  }
  return false;
}

void MediaLinger::Release(const Kept& kept) {
  // The handlers go first: the unprepare below may emit "unprepared", and the entry has already
  // left the list.
  g_signal_handlers_disconnect_by_data(kept.media, this);
  if (kept.held) gst_rtsp_media_unprepare(kept.media);
  g_object_unref(kept.media);
}

void MediaLinger::Tick() {
  Counts counts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Kept& kept : kept_) counts[kept.media] = 0;
  }
  if (counts.empty()) return;
  GList* sessions = gst_rtsp_session_pool_filter(pool_, CountSession, &counts);
  g_list_free_full(sessions, g_object_unref);
  std::vector<Kept> expired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    for (auto kept = kept_.begin(); kept != kept_.end();) {
      const auto count = counts.find(kept->media);
      // A media missing from the counts was added after they were set up, so it passes as used;
      // one not held yet has no preparation to give back.
      const bool used = count == counts.end() || count->second > 0 || !kept->held;
      if (used) {
        kept->idle = false;
      } else if (!kept->idle) {
        kept->idle = true;
        // The wait starts at the first tick that finds no session. With a linger of 10 seconds, a
        // media found idle at second 100 stays at 109 (9 < 10) and expires at 110; a use seen in
        // between clears idle and starts the wait anew.
        kept->idleSince = now;
      } else if (now - kept->idleSince >= linger_) {
        expired.push_back(*kept);
        kept = kept_.erase(kept);
        continue;
      }
      ++kept;
    }
  }
  for (const Kept& kept : expired) Release(kept);
}

}  // namespace gateway
