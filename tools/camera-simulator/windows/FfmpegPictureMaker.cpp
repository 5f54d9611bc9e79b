// The Windows build does not run the ffmpeg program (its FFmpeg peers start
// it as a Linux child process): --source ffmpeg says so and the program ends.
#include "tools/camera-simulator/FfmpegPictureMaker.h"

FfmpegPictureMaker::FfmpegPictureMaker(simulator::SimulatedCamera& camera, Log log,
                                       bool restartMarkers)
    : camera_(camera), log_(std::move(log)), restartMarkers_(restartMarkers) {}

FfmpegPictureMaker::~FfmpegPictureMaker() = default;

bool FfmpegPictureMaker::ProgramFound() { return false; }

const char* FfmpegPictureMaker::WhatIsMissing() {
  return "FFmpeg, which the Windows build of this program does not run (use --source pattern)";
}

bool FfmpegPictureMaker::MakeNow(const simulator::StreamFormat&, std::string& error) {
  error = WhatIsMissing();
  return false;
}

void FfmpegPictureMaker::Request(const simulator::StreamFormat&) {}
