// The reference host's exit status: what a script may rely on. The codes
// from 10 up name the cause the host found when the camera could not be
// asked or streamed (see Diagnosis).
#pragma once

enum ExitCode {
  kExitDone = 0,              // pictures arrived; the watch ran; every PTZ step gave 1
  kExitFailed = 1,            // the library, the driver, the query, digital I/O, PTZ or a file
  kExitNoPicture = 2,         // no picture arrived, and no cause was found
  kExitNotWritten = 3,        // pictures could not be written
  kExitPtzStep = 4,           // a PTZ step gave a code other than 1
  kExitRefused = 10,          // nothing listens on the camera's HTTP port
  kExitNoAnswer = 11,         // no answer in time, or no route to the camera
  kExitCredentials = 12,      // HTTP 401: the user or the password
  kExitNotFound = 13,         // HTTP 404: not a camera of these groups, or the wrong group
  kExitNotACamera = 14,       // an answer that is not a camera's page
  kExitRtspRefused = 15,      // nothing listens on the RTSP port 554
  kExitRtspSilent = 16,       // RTSP takes the connection but does not answer
  kExitNoRtp = 17,            // HTTP and RTSP answer, but no RTP picture arrives
  kExitForeignSource = 18,    // RTP datagrams arrive, but from another address than the camera's
  kExitNoWholePicture = 19,   // RTP datagrams arrive from the camera, but no whole picture
  kExitSettingsNotTold = 20,  // the camera does not tell its current stream settings
  kExitBadOptions = 64,       // the command line is wrong
};

// The lines of --help that list these codes.
const char* ExitCodeUsage();
