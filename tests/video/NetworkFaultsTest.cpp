// A lossy network between camera and library, through the exports and the
// real channel: the simulated camera loses datagrams (every n-th, or a
// seeded random share), sends some twice and swaps some within their
// picture. A picture that lost a datagram is never delivered, a repeated
// datagram breaks nothing, a reordered picture is dropped (never delivered
// wrong), and MPEG-4 resumes at the next key picture: every picture
// delivered is the camera's own, byte for byte, and what is delivered of an
// MPEG-4 stream decodes without an error in FFmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/HostTypes.h"
#include "simulator/FfmpegPeer.h"
#include "simulator/JpegCodec.h"
#include "simulator/JpegRtpPacketizer.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Mpeg4Decoding.h"
#include "tests/support/StreamingCamera.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr size_t kJpegHeaderLength = 605;
// Pictures each camera sends after the first delivery.
constexpr uint64_t kPicturesWatched = 60;

struct FaultCase {
  const char* name;
  RtpFaultPlan plan;
  bool picturesBroken;  // the faults break pictures (all but repetition do)
};

RtpFaultPlan Plan(unsigned dropEvery, double dropShare, unsigned duplicateEvery,
                  unsigned reorderEvery) {
  RtpFaultPlan plan;
  plan.dropEvery = dropEvery;
  plan.dropShare = dropShare;
  plan.duplicateEvery = duplicateEvery;
  plan.reorderEvery = reorderEvery;
  plan.seed = 7;
  return plan;
}

const FaultCase kCases[] = {
    {"every 23rd datagram lost", Plan(23, 0, 0, 0), true},
    {"3 % lost at random", Plan(0, 0.03, 0, 0), true},
    {"every 5th datagram twice", Plan(0, 0, 5, 0), false},
    {"every 3rd picture reordered", Plan(0, 0, 0, 3), true},
    {"all of them", Plan(29, 0.01, 4, 5), true},
};

// One camera of the table and the host streaming from it.
struct CameraRun {
  std::unique_ptr<SimulatedCamera> camera;
  std::unique_ptr<CameraHost> host;
  uint64_t sentBefore = 0;  // pictures sent before the faults began
};

// Starts one camera per case with the pictures, streams from each, waits
// for a first picture, then lets the faults work for a while.
std::vector<CameraRun> RunCases(const std::vector<Bytes>& pictures, bool mpeg4,
                                unsigned addressBase) {
  std::vector<CameraRun> runs;
  for (unsigned index = 0; index < std::size(kCases); ++index) {
    CameraRun run;
    run.camera = StartCamera(1, addressBase + index);
    if (mpeg4) {
      run.camera->UseMpeg4Pictures(pictures);
    } else {
      run.camera->UseJpegFiles(pictures);
    }
    run.host = std::make_unique<CameraHost>(*run.camera, kCameraPassword, mpeg4 ? 2 : 1);
    EXPECT_TRUE(run.host->OpenAndStream(320, 240, 40, 60));
    runs.push_back(std::move(run));
  }
  for (size_t index = 0; index < runs.size(); ++index) {
    CameraRun& run = runs[index];
    EXPECT_TRUE(run.host->sink.WaitForDeliveries(1, 30s)) << kCases[index].name;
    run.sentBefore = run.camera->PicturesSent();
    run.camera->SetRtpFaults(kCases[index].plan);
  }
  for (CameraRun& run : runs) {
    EXPECT_TRUE(run.camera->WaitForPicturesSent(run.sentBefore + kPicturesWatched, 20000));
    run.host->Close();
  }
  return runs;
}

// The index among `pictures` of the picture `bytes` is, or -1.
int IndexOf(const std::vector<Bytes>& pictures, const Bytes& bytes) {
  const auto found = std::find(pictures.begin(), pictures.end(), bytes);
  return found == pictures.end() ? -1 : static_cast<int>(found - pictures.begin());
}

// How many pictures the faults cost at least and at most, against what was
// sent and delivered after they began. MPEG-4 loses more: the pictures up
// to the next key picture.
void ExpectLosses(const FaultCase& test, const CameraRun& run, size_t deliveredAfter, bool mpeg4) {
  const RtpFaultCounts counts = run.camera->RtpFaultsApplied();
  const uint64_t sent = run.camera->PicturesSent() - run.sentBefore;
  if (!test.picturesBroken) {
    EXPECT_GT(counts.datagramsRepeated, 10u);
    // Nothing lost: every picture sent after the faults began arrives.
    EXPECT_GE(deliveredAfter + 2, sent);
    return;
  }
  EXPECT_GE(counts.picturesDamaged, 3u);
  // A damaged picture is never delivered; one that lost its last datagram
  // takes the next one with it.
  EXPECT_LE(deliveredAfter, sent - counts.picturesDamaged + 1);
  if (mpeg4) {
    EXPECT_GE(deliveredAfter, 3u);
  } else {
    EXPECT_GE(deliveredAfter + 2 * counts.picturesDamaged + 2, sent);
  }
}

TEST(NetworkFaults, MotionJpegPicturesArriveWholeOrNotAtAll) {
  std::vector<Bytes> pictures;
  std::vector<Bytes> scans;
  for (unsigned seed = 0; seed < 12; ++seed) {
    JpegEncodeOptions options;
    options.seed = seed;
    pictures.push_back(JpegCodec::EncodeTestPattern(320, 240, options));
    JpegScanParts parts;
    std::string error;
    ASSERT_TRUE(JpegRtpPacketizer::SplitJpeg(pictures.back(), parts, error)) << error;
    scans.push_back(parts.scan);
  }
  const std::vector<CameraRun> runs = RunCases(pictures, false, 0);
  for (size_t index = 0; index < runs.size(); ++index) {
    SCOPED_TRACE(kCases[index].name);
    const CameraRun& run = runs[index];
    const auto frames = run.host->sink.Delivered();
    int previous = -1;
    for (const RecordingFrame* frame : frames) {
      const Bytes bytes = frame->Bytes();
      ASSERT_GT(bytes.size(), kJpegHeaderLength);
      const int source = IndexOf(scans, Bytes(bytes.begin() + kJpegHeaderLength, bytes.end()));
      ASSERT_GE(source, 0) << "a picture that is not the camera's was delivered";
      // In the order sent, none twice.
      EXPECT_NE(source, previous);
      previous = source;
      DecodedJpeg decoded;
      EXPECT_TRUE(JpegCodec::Decode(bytes, decoded)) << decoded.error;
    }
    ExpectLosses(kCases[index], run, frames.size() - 1, false);
  }
}

bool IsBidirectional(const Bytes& picture) {
  for (size_t at = 0; at + 4 < picture.size(); ++at) {
    if (picture[at] == 0 && picture[at + 1] == 0 && picture[at + 2] == 1 &&
        picture[at + 3] == 0xB6) {
      return picture[at + 4] >> 6 == 2;
    }
  }
  return false;
}

// FFmpeg's MPEG-4 of a moving pattern (some 12 KB a picture), with B-VOPs
// and a key picture every 12 pictures, cut into its pictures.
std::vector<Bytes> FfmpegMpeg4Pictures() {
  FfmpegPeer peer;
  FfmpegVideoSource source;
  source.width = 640;
  source.height = 480;
  source.frames = 48;
  source.pattern = "testsrc2";
  source.paced = false;
  FfmpegMpeg4Settings settings;
  settings.keyInterval = 12;
  settings.extraArguments = {"-bf", "2"};
  Bytes stream;
  EXPECT_TRUE(peer.WriteMpeg4Stream(source, settings, stream)) << peer.LastError();
  std::vector<Bytes> pictures;
  for (const Mpeg4Picture& picture : Mpeg4RtpPacketizer::SplitPictures(stream)) {
    pictures.push_back(picture.bytes);
  }
  return pictures;
}

TEST(NetworkFaults, Mpeg4ResumesAtTheNextKeyPictureAndDecodesCleanly) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  const std::vector<Bytes> pictures = FfmpegMpeg4Pictures();
  ASSERT_EQ(pictures.size(), 48u);
  const std::vector<CameraRun> runs = RunCases(pictures, true, 8);
  for (size_t index = 0; index < runs.size(); ++index) {
    SCOPED_TRACE(kCases[index].name);
    const CameraRun& run = runs[index];
    const auto frames = run.host->sink.Delivered();
    ASSERT_FALSE(frames.empty());
    Bytes delivered;
    int previous = -1;
    for (const RecordingFrame* frame : frames) {
      const Bytes bytes = frame->Bytes();
      delivered.insert(delivered.end(), bytes.begin(), bytes.end());
      // FFmpeg sends its configuration with every key picture: each one
      // arrives as sent.
      const int source = IndexOf(pictures, bytes);
      ASSERT_GE(source, 0) << "a picture that is not the camera's was delivered";
      const bool key = frame->code == korvel::ipcapture::kFourCCDivx;
      // A picture that does not follow the one before it comes only as a
      // key picture: the stream resumed there. B-VOPs between them may be
      // left out (those right after the key picture it resumed at).
      bool follows = previous >= 0;
      for (int skipped = (previous + 1) % int(pictures.size()); follows && skipped != source;
           skipped = (skipped + 1) % int(pictures.size())) {
        follows = IsBidirectional(pictures[static_cast<size_t>(skipped)]);
      }
      EXPECT_TRUE(key || follows) << "picture " << source << " after " << previous;
      previous = source;
    }
    EXPECT_EQ(frames.front()->code, korvel::ipcapture::kFourCCDivx);
    EXPECT_EQ(Mpeg4DecodeErrors(delivered), "");
    ExpectLosses(kCases[index], run, frames.size() - 1, true);
  }
}

}  // namespace
