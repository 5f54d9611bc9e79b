// The plug-in libgstneworistra.so: the element neworistrasrc.
#include <gst/gst.h>

#include "gst/element/NeworistraSrc.h"

#ifndef NEWORISTRA_VERSION
#define NEWORISTRA_VERSION "0"
#endif
#define PACKAGE "neworistra"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  // The category is set up before the element is registered, so that it exists by the time the
  // element's code can log to it.
  GST_DEBUG_CATEGORY_INIT(gst_neworistra_src_debug, "neworistrasrc", 0,
                          "NewOristra camera source and its capture driver's messages");
  // With GST_RANK_NONE automatic element selection passes it over, and a pipeline has to name it.
  return gst_element_register(plugin, "neworistrasrc", GST_RANK_NONE, GST_TYPE_NEWORISTRA_SRC);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, neworistra,
                  "Pixord network cameras through the NewOristra capture driver", PluginInit,
                  NEWORISTRA_VERSION, "Apache 2.0", "NewOristra", "the NewOristra source tree")
