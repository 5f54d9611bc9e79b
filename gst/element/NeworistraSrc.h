// neworistrasrc: a live GStreamer source of one Pixord camera, driven
// through the NewOristra capture driver like any host drives it (the
// camera session of gst/session). Its properties, signals and messages are
// told in docs/gstreamer.md and by gst-inspect-1.0 neworistrasrc.
//
// Caps: image/jpeg (every buffer a whole JPEG file) or video/mpeg,
// mpegversion=4, systemstream=false with codec_data (the stream's
// configuration) and non-key pictures flagged DELTA_UNIT; width, height and
// the frame rate asked for; new caps whenever the camera's size or
// configuration changes. Time stamps: each picture's arrival on the
// pipeline's clock (running time), rising.
//
// The camera session is made and started when the element starts (READY to
// PAUSED), pictures are taken only while it plays, and it is stopped when
// the element stops: the driver's stream ends then, the rest of the session
// closes on a thread of its own and is waited for a bounded time, so that
// PLAYING to NULL takes well under 2 s whatever the camera does.
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_NEWORISTRA_SRC (gst_neworistra_src_get_type())
G_DECLARE_FINAL_TYPE(GstNeworistraSrc, gst_neworistra_src, GST, NEWORISTRA_SRC, GstPushSrc)

// The element's debug category ("neworistrasrc"), which also carries the
// driver's own messages.
GST_DEBUG_CATEGORY_EXTERN(gst_neworistra_src_debug);

G_END_DECLS
