// neworistra-camera-sim: a simulated Pixord camera as a program of its own,
// for trying a host against it by hand or in a script. It serves until
// SIGINT or SIGTERM (on Windows Ctrl+C or Ctrl+Break) and prints one line
// per notable event.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "simulator/SimulatedCamera.h"
#include "tools/camera-simulator/CameraTrace.h"
#include "tools/camera-simulator/DigitalIoControl.h"
#include "tools/camera-simulator/FfmpegPictureMaker.h"
#include "tools/camera-simulator/SimulatorOptions.h"
#include "tools/camera-simulator/StopRequest.h"

namespace {

using simulator::CameraEvent;
using simulator::SimulatedCamera;
using simulator::StreamFormat;

// One line per call: printf locks the stream, so lines from the camera's
// threads never mix.
void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Output to a pipe or a file is buffered in blocks. Without the flush a script waiting for
  // "ready" would not see it until much later.
  std::fflush(stdout);
}

// Translates the command line into what the camera takes at construction. The faults rtsp-refused
// and rtp-from belong here because they are settings of that struct; ApplyFaults leaves them out.
simulator::SimulatedCameraOptions CameraOptions(const SimulatorOptions& options) {
  simulator::SimulatedCameraOptions camera;
  camera.description.group = options.group;
  camera.description.userName = options.user;
  camera.description.password = options.password;
  camera.description.ntsc = options.ntsc;
  camera.description.cameraType = options.cameraType;
  camera.description.serialDevice = options.serialDevice;
  camera.description.pagesWithoutAuthentication = options.openPages;
  camera.address = options.address;
  camera.httpPort = options.httpPort;
  // Fixed, without an option. The help text, the ready line and the message for a failed start
  // also name 554 literally.
  camera.rtspPort = 554;
  // What the camera streams until a host configures it: its largest size
  // at 10 pictures/s, one its group's configuration can ask for again.
  camera.initialFormat.ntsc = options.ntsc;
  // Group 1 gets 720x480 for NTSC and 720x576 for PAL; group 2 gets 640x480 for both.
  camera.initialFormat.width = options.group == 1 ? 720 : 640;
  camera.initialFormat.height = options.group == 1 ? (options.ntsc ? 480 : 576) : 480;
  camera.serveRtsp = !options.faults.rtspRefused;
  camera.rtpSourceAddress = options.faults.rtpSource;
  camera.maxDatagramSize = options.datagramSize;
  return camera;
}

// The faults of the command line that the camera shows from its start.
void ApplyFaults(const SimulatorFaults& faults, simulator::SimulatedCamera& camera) {
  // These three replace the answer to every request, so only one can hold. The order decides:
  // http-silent wins over http-not-found, and that over http-not-camera.
  if (faults.httpSilent) {
    camera.Http().AnswerEverything(simulator::SimulatedDigitalIo::NoAnswer());
  } else if (faults.httpNotFound) {
    camera.Http().AnswerEverything(simulator::HttpAnswer::Text(404, "404 Not Found"));
  } else if (faults.httpNotCamera) {
    simulator::HttpAnswer page =
        simulator::HttpAnswer::Text(200,
                                    "<!DOCTYPE html>\n<html><head><title>Welcome</title></head>"
                                    "<body><h1>It works!</h1></body></html>\n");
    page.contentType = "text/html";
    camera.Http().AnswerEverything(page);
  }
  if (faults.rtspSilent || faults.rtspTrickleMs != 0) {
    simulator::RtspScript script;
    // Silent wins when both faults are given. The delay is then passed along as well, and is 0
    // when only rtsp-silent was given.
    script.fault = faults.rtspSilent ? simulator::RtspFault::Silent : simulator::RtspFault::Trickle;
    script.delayMs = faults.rtspTrickleMs;
    camera.Rtsp().ScriptAll(script);
  }
  if (faults.settingsHidden) {
    // Hides a single page. Which one depends on the camera group, so the camera is asked for its
    // group.
    camera.Http().SetPage(simulator::StreamSettingsPage(camera.Group()),
                          [](const simulator::ReceivedRequest&) {
                            return simulator::HttpAnswer::Text(404, "404 Not Found");
                          });
  }
  // Called for faults that are off too; the struct's defaults then pass false or None.
  camera.SetSilent(faults.rtpDropped);
  camera.SetWithholdMarker(faults.withholdMarker);
  camera.SetSplitConfigurationAnswer(faults.splitConfigurationAnswer);
  camera.SetMpeg4ConfigurationApart(faults.mpeg4ConfigurationApart);
  camera.SetJpegFault(faults.jpegFault);
  camera.SetSequenceNumbersZero(faults.sequenceNumbersZero);
  camera.SetRtpFaults(faults.network);
}

// Lists the faults for the end of the ready line, in the order below and not that of the command
// line: "; faults: http-silent, rtsp-trickle=500". Without faults the text is empty and the ready
// line stays as it is. The kind of a JPEG fault and the numbers of the network faults are left
// out.
std::string FaultsText(const SimulatorFaults& faults) {
  std::string text;
  const auto add = [&text](bool on, const std::string& name) {
    if (on) text += (text.empty() ? "; faults: " : ", ") + name;
  };
  add(faults.httpSilent, "http-silent");
  add(faults.httpNotFound, "http-not-found");
  add(faults.httpNotCamera, "http-not-camera");
  add(faults.rtspRefused, "rtsp-refused");
  add(faults.rtspSilent, "rtsp-silent");
  add(faults.rtpDropped, "rtp-drop");
  add(faults.withholdMarker, "no-marker");
  add(faults.settingsHidden, "settings-hidden");
  add(!faults.rtpSource.empty(), "rtp-from=" + faults.rtpSource);
  add(faults.jpegWithoutRestartMarkers, "jpeg-no-restart");
  add(faults.rtspTrickleMs != 0, "rtsp-trickle=" + std::to_string(faults.rtspTrickleMs));
  add(faults.splitConfigurationAnswer, "split-answer");
  add(faults.mpeg4ConfigurationApart, "separate-vol");
  add(faults.jpegFault != simulator::JpegFault::None, "jpeg");
  add(faults.sequenceNumbersZero, "sequence-zero");
  add(faults.network.Any(), "lossy network");
  return text;
}

// Reports the pictures sent every `seconds` while any were sent, and waits
// for a stop request: its name.
std::string ServeUntilStopped(simulator::SimulatedCamera& camera, unsigned seconds) {
  using Clock = std::chrono::steady_clock;
  // Starts from the present count, so that the first report covers only pictures sent from here
  // on.
  uint64_t reported = camera.PicturesSent();
  Clock::time_point lastReport = Clock::now();
  for (;;) {
    // This wait also paces the loop: at most about a second passes between two looks at the clock.
    const std::string stop = StopRequest::WaitASecond();
    if (!stop.empty()) {
      return stop;
    }
    // The camera keeps a record of every HTTP request; a long run keeps none.
    camera.Http().ClearRequests();
    camera.DigitalIo().ClearRelayWrites();
    const Clock::time_point now = Clock::now();
    // The time really passed is used, since a wake-up seldom falls exactly on the interval: 31
    // pictures in 3.1 s are reported as 10.0/s.
    const double elapsed = std::chrono::duration<double>(now - lastReport).count();
    if (elapsed < seconds) {
      continue;
    }
    const uint64_t sent = camera.PicturesSent();
    if (sent != reported) {
      char line[160];
      std::snprintf(
          line, sizeof(line),
          "pictures sent: %llu in all, %.1f/s over the last %.0f s, %zu session%s playing",
          static_cast<unsigned long long>(sent), (sent - reported) / elapsed, elapsed,
          camera.PlayingSessions(), camera.PlayingSessions() == 1 ? "" : "s");
      Say(line);
    }
    // Moves on even when nothing was printed. After an idle minute, 30 pictures in the next 3 s
    // then count as 10.0/s and are not averaged over the 63 s.
    reported = sent;
    lastReport = now;
  }
}

}  // namespace

// Exit status 0 follows a help text or a requested stop, 64 a bad command line, and 1 a camera or
// ffmpeg that could not start.
int main(int argc, char** argv) {
  SimulatorOptions options;
  switch (ParseSimulatorOptions(argc, argv, options)) {
    case ParseOutcome::Help:
      return 0;
    case ParseOutcome::Error:
      return 64;
    case ParseOutcome::Run:
      break;
  }
  // Before any thread starts: only the main thread takes the request.
  StopRequest::Install();

  if (options.source == PictureMaker::Ffmpeg && !FfmpegPictureMaker::ProgramFound()) {
    std::fprintf(stderr, "%s: --source ffmpeg needs %s\n", argv[0],
                 FfmpegPictureMaker::WhatIsMissing());
    return 1;
  }

  const simulator::SimulatedCameraOptions cameraOptions = CameraOptions(options);
  simulator::SimulatedCamera camera(cameraOptions);
  // Before Start, so that the very first request already meets the faults.
  ApplyFaults(options.faults, camera);
  // Declared after the camera because the maker keeps a reference to it: when main returns early,
  // locals are destroyed in reverse order, the maker first.
  std::unique_ptr<FfmpegPictureMaker> maker;
  if (options.source == PictureMaker::Ffmpeg) {
    maker = std::make_unique<FfmpegPictureMaker>(camera, Say,
                                                 !options.faults.jpegWithoutRestartMarkers);
    // Pictures for sessions that play before any configuration, and a
    // check that ffmpeg works at all before the camera says it is ready.
    std::string error;
    if (!maker->MakeNow(cameraOptions.initialFormat, error)) {
      std::fprintf(stderr, "%s: ffmpeg cannot make pictures: %s\n", argv[0], error.c_str());
      return 1;
    }
  }
  if (options.inputs >= 0 || options.relays >= 0) {
    simulator::SimulatedDigitalIo& io = camera.DigitalIo();
    // Both counts are set in one call, so the one not given is read back: --relays 4 alone leaves
    // the number of inputs as it was.
    io.SetPortCounts(options.inputs >= 0 ? static_cast<unsigned>(options.inputs) : io.InputCount(),
                     options.relays >= 0 ? static_cast<unsigned>(options.relays) : io.RelayCount());
  }
  DigitalIoControl control(camera.DigitalIo(), Say);
  CameraTrace trace(camera, Say, options.verbose);
  // The listener borrows the maker through this pointer, which is null for the built-in pattern.
  // It stays valid until maker.reset() at the end, after the camera has stopped.
  FfmpegPictureMaker* const pictures = maker.get();
  camera.SetEventListener([&trace, pictures](const simulator::CameraEvent& event) {
    trace.SayEvent(event);
    if (pictures != nullptr && event.kind == simulator::CameraEvent::Kind::Configured) {
      // Request returns at once, so the camera is not held up in its listener while ffmpeg runs.
      pictures->Request(event.format);
    }
  });
  camera.Serial().SetWriteListener([](const simulator::SerialWrite& write) {
    Say("serial port " + write.port + " write " + write.bytes + ": " + write.meaning);
  });
  if (options.verbose) trace.TraceRequests();
  // Comes after the listeners are set, so that no event of an early client is missed.
  if (!camera.Start()) {
    std::fprintf(stderr,
                 "%s: cannot serve on %s (HTTP port %u, RTSP port 554): %s\n"
                 "  A port may be in use, or ports below 1024 need root or a private network "
                 "namespace (unshare -rn).\n",
                 argv[0], options.address.c_str(), options.httpPort, camera.Error().c_str());
    return 1;
  }
  char ready[256];
  // A very long user name is cut at the buffer's end. The faults are appended outside the buffer
  // and are always printed in full.
  std::snprintf(ready, sizeof(ready),
                "ready: group %u camera at %s, HTTP port %u, RTSP port 554, user \"%s\", %s, "
                "pictures from %s",
                options.group, camera.Address().c_str(), camera.HttpPort(), options.user.c_str(),
                options.ntsc ? "NTSC" : "PAL",
                options.source == PictureMaker::Ffmpeg ? "ffmpeg" : "the built-in test pattern");
  Say(ready + FaultsText(options.faults));
  Say("digital I/O: " + control.Summary() + " (commands on standard input: see --help)");
  // Commands are read only now, so their output cannot come before the ready line.
  control.Start();

  const std::string stop = ServeUntilStopped(camera, options.reportSeconds);
  Say("stopping on " + stop);
  // The order matters: first the commands, which act on the camera's digital I/O, then the camera,
  // whose listener uses the maker, and last the maker, which cuts short a run of ffmpeg. The total
  // is read after Stop to include the last pictures.
  control.Stop();
  camera.Stop();
  maker.reset();
  Say("stopped: " + std::to_string(camera.PicturesSent()) + " pictures sent in all");
  return 0;
}
