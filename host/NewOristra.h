// Everything a host needs to load and drive the NewOristra capture driver:
//   #include <neworistra/NewOristra.h>
// (the installed headers stand under include/neworistra/, so that a host's
// own headers of the same names stay its own). The library is loaded at run
// time (LibraryLoader.h, or dlopen and dlsym) and is never linked.
//
// Where each name stands, as the hosts written for this family of drivers
// declare them (the slots are the binary contract; the names keep those
// hosts' code compiling unchanged):
//   korvel::ipcapture  the driver and its objects: IIPCaptureDriver...Ex3,
//                      video capture, frames and the frame sink, stream
//                      settings and callbacks, digital I/O, the capture
//                      settings, the capability query, and the constants
//                      (kParameter..., kCapability..., kDebugLevel...)
//   korvel             PTZ: IIPPTZApi, IIPPTZApiEx, IIPPTZDriver(Ex),
//                      PTZCapabilities and the PTZ_... result codes
//   no namespace       the debug records (CDebugInfoIf, IDebugInfoReceiver)
//                      and the exported C functions with their typedefs
//
// The environment, read by the library (the only things it reads from it):
//   NEWORISTRA_TRACE=1         the trace (level 5 messages) is delivered;
//                              read at the first CreateIPCapture (DebugInfo.h)
//   NEWORISTRA_PRESET_FOLDER   the folder of the preset files, read at each
//                              driver's Open (Ptz.h)
//
// Threads: the host's objects are called from the library's threads (the
// frame sink, frames and OnFrame on a receive thread that serves other
// streams too, OnNoPicture on the stream's channel thread, the I/O callback
// on the digital I/O threads, the debug receiver from any thread, the query
// callback on the query's worker). The library never deletes a host object
// and never lets an exception out.
#pragma once

#include "CapabilityQuery.h"
#include "CaptureDriver.h"
#include "CaptureSettings.h"
#include "DebugInfo.h"
#include "DigitalIO.h"
#include "Exports.h"
#include "Frames.h"
#include "HostTypes.h"
#include "IOHandler.h"
#include "Ptz.h"
#include "StreamSettings.h"
#include "VideoCapture.h"
