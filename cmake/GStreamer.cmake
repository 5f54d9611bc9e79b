# The GStreamer side of the project (gst/): the source element
# neworistrasrc in the plugin libgstneworistra.so and the RTSP gateway
# neworistra-rtsp-gateway. Linux only, with the programs of tools/ (the
# element drives the driver with the reference host's pieces), and only when
# Debian's GStreamer 1.22 development packages are there. The library itself
# never depends on GStreamer.
#
# Where REQUIRE_PEERS=1 (CI), a missing package is an error instead of a
# note, as it turns the tests' skips for a missing peer into failures.
set(NEWORISTRA_HAVE_GSTREAMER OFF)
if(WIN32 OR NOT NEWORISTRA_TOOLS)
  return()
endif()

if("$ENV{REQUIRE_PEERS}" STREQUAL "1")
  set(gstreamer_required_default ON)
else()
  set(gstreamer_required_default OFF)
endif()
option(NEWORISTRA_GSTREAMER "Build the GStreamer plugin and the RTSP gateway when GStreamer is found" ON)
option(NEWORISTRA_REQUIRE_GSTREAMER "Fail when the GStreamer packages are missing"
  ${gstreamer_required_default})
if(NOT NEWORISTRA_GSTREAMER)
  return()
endif()

set(NEWORISTRA_GSTREAMER_PACKAGES
  "libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstrtspserver-1.0-dev")
pkg_check_modules(GSTREAMER QUIET IMPORTED_TARGET gstreamer-1.0>=1.22 gstreamer-base-1.0>=1.22)
pkg_check_modules(GSTREAMER_RTSP_SERVER QUIET IMPORTED_TARGET gstreamer-rtsp-server-1.0>=1.22
  gstreamer-rtsp-1.0>=1.22)
set(gstreamer_found ${GSTREAMER_FOUND})
if(NOT GSTREAMER_RTSP_SERVER_FOUND)
  set(gstreamer_found OFF)
endif()
if(NEWORISTRA_TESTS)
  # The element's tests run on GStreamer's own check framework.
  pkg_check_modules(GSTREAMER_CHECK QUIET IMPORTED_TARGET gstreamer-check-1.0>=1.22)
  if(NOT GSTREAMER_CHECK_FOUND)
    set(gstreamer_found OFF)
  endif()
endif()

if(NOT gstreamer_found)
  string(CONCAT missing_text
    "GStreamer 1.22 with its RTSP server was not found (pkg-config: gstreamer-1.0, "
    "gstreamer-base-1.0, gstreamer-rtsp-server-1.0, gstreamer-check-1.0); the GStreamer "
    "plugin and the RTSP gateway are not built. Install: apt-get install "
    "${NEWORISTRA_GSTREAMER_PACKAGES}")
  if(NEWORISTRA_REQUIRE_GSTREAMER)
    message(FATAL_ERROR "${missing_text} (required: REQUIRE_PEERS=1 or NEWORISTRA_REQUIRE_GSTREAMER)")
  endif()
  message(STATUS "${missing_text}")
  return()
endif()

set(NEWORISTRA_HAVE_GSTREAMER ON)
message(STATUS "GStreamer ${GSTREAMER_gstreamer-1.0_VERSION}: the plugin and the RTSP gateway are built")

# The GStreamer plugin folder of the install prefix, by Debian's layout:
# lib/<multiarch>/gstreamer-1.0.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_INSTALL_LIBDIR MATCHES "${CMAKE_LIBRARY_ARCHITECTURE}")
  set(gstreamer_plugin_dir_default "lib/${CMAKE_LIBRARY_ARCHITECTURE}/gstreamer-1.0")
else()
  set(gstreamer_plugin_dir_default "${CMAKE_INSTALL_LIBDIR}/gstreamer-1.0")
endif()
set(NEWORISTRA_GSTREAMER_PLUGIN_DIR "${gstreamer_plugin_dir_default}" CACHE STRING
  "Where the GStreamer plugin is installed, relative to the install prefix")
