// Streams of senders nobody here wrote, recorded at test time from the
// peers themselves (GStreamer's rtpjpegpay and rtpmp4vpay, FFmpeg's RTP
// muxer, cjpeg files with restart markers, and the simulator's own
// one-datagram pictures of Q 50), replayed by the simulated camera through
// the exports: every picture the host gets decodes to the very pixels of
// the encoder's own file (libjpeg for Motion JPEG, FFmpeg for MPEG-4).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/HostTypes.h"
#include "simulator/ChildProcess.h"
#include "simulator/FfmpegPeer.h"
#include "simulator/GstreamerPeer.h"
#include "simulator/JpegCodec.h"
#include "simulator/JpegRtpPacketizer.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "simulator/ProgramSearch.h"
#include "simulator/SimulatedCamera.h"
#include "simulator/TemporaryFolder.h"
#include "simulator/TestPattern.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Mpeg4Decoding.h"
#include "tests/support/StreamingCamera.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// One sender's stream as the wire carried it, and what its encoder wrote.
struct Recording {
  // Kept in sending order: the start of a picture is found from the marker of the packet before
  // it.
  DatagramList datagrams;
  // The number of files also sets how many deliveries the test waits for.
  std::vector<Bytes> jpegFiles;  // Motion JPEG: the encoder's file of each picture
  Bytes mpeg4Stream;             // MPEG-4: the encoder's elementary stream
  // Stays empty when the packets carry the configuration themselves; the session description then
  // has no config line.
  Bytes configuration;           // MPEG-4 configuration the session description gives
  // Width and height are set by the MPEG-4 recorders only, because DecodeMpeg4 asks for them. They
  // stay 0 for Motion JPEG, whose pictures are decoded without them.
  unsigned width = 0;
  unsigned height = 0;
};

// One row of the sender table. The test runs record to fill a Recording, then checkWire on the
// result, and only then replays it. A recorder that fails returns false.
struct SenderCase {
  const char* name;
  bool mpeg4;
  std::vector<const char*> programs;  // the peers it needs
  std::function<bool(Recording&, std::string&)> record;
  // What the sender's datagrams must show, so that the case is what it says.
  std::function<void(const Recording&)> checkWire;
};

// GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const SenderCase& test, std::ostream* out) { *out << test.name; }

std::string Hex(const Bytes& bytes) {
  std::string text;
  // Two digits and the terminating zero that snprintf writes.
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    text += digits;
  }
  return text;
}

// Reads two digits at a time, so "01b0" gives the bytes 0x01 and 0xB0. An odd last digit is
// dropped, empty text gives no bytes, and std::stoi throws where a pair does not start with a hex
// digit.
Bytes FromHex(const std::string& text) {
  Bytes bytes;
  for (size_t at = 0; at + 1 < text.size(); at += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

// The RTP/JPEG header starts with one type-specific byte and three bytes of fragment offset, so
// the type is at offset 4 and Q at 5. The datagram must be long enough; nothing here checks it.
uint8_t JpegType(const Datagram& datagram) { return datagram[kRtpHeaderLength + 4]; }
uint8_t JpegQ(const Datagram& datagram) { return datagram[kRtpHeaderLength + 5]; }
// Meaningful only for the first packet of a picture whose Q is 128 or more, since other packets
// have no quantization table header.
uint16_t JpegTableLength(const Datagram& datagram) {
  // Skips the 8-byte JPEG header, the 4-byte restart header that types from 64 on have, and the
  // two bytes before the length. That is 10 bytes after the RTP header for type 1 and 14 for type
  // 65.
  const size_t at = kRtpHeaderLength + 8 + (JpegType(datagram) >= 64 ? 4 : 0) + 2;
  // Network byte order: 0x00 0x80 reads as 128, two tables of 64 bytes.
  return static_cast<uint16_t>(datagram[at] << 8 | datagram[at + 1]);
}

// GStreamer's videotestsrc, encoded by jpegenc and sent by rtpjpegpay; the
// encoder's files beside.
std::function<bool(Recording&, std::string&)> GstreamerJpeg(const char* format, unsigned width,
                                                            unsigned height) {
  // Captures by value, because the function runs long after GstreamerJpeg has returned. The format
  // is only a pointer, so it must be a string literal or live as long as the table.
  return [=](Recording& recording, std::string& error) {
    GstreamerPeer peer;
    peer.SetAddress(LoopbackAddressForTest(1));
    GstreamerCapture capture;
    const std::string caps = std::string("video/x-raw,format=") + format +
                             ",width=" + std::to_string(width) +
                             ",height=" + std::to_string(height) + ",framerate=25/1";
    // The tee stands after jpegenc, so the file and the packets come from the same encoded bytes;
    // encoding twice would not give a sure reference. Each branch has its own queue, so that
    // neither holds up the other. The identity element paces the pictures at 25 a second, and
    // udpsink sends them without waiting on the clock again.
    if (!peer.Capture({"videotestsrc",
                       "num-buffers=6",
                       "pattern=smpte",
                       "!",
                       caps,
                       "!",
                       "identity",
                       "sync=true",
                       "!",
                       "jpegenc",
                       "quality=85",
                       "!",
                       "tee",
                       "name=t",
                       "t.",
                       "!",
                       "queue",
                       "!",
                       "multifilesink",
                       "location={folder}/picture-%05d.jpg",
                       "t.",
                       "!",
                       "queue",
                       "!",
                       "rtpjpegpay",
                       "mtu=1400",
                       "!",
                       "udpsink",
                       "host={host}",
                       "port={port}",
                       "sync=false"},
                      capture)) {
      error = peer.LastError();
      return false;
    }
    recording.datagrams = std::move(capture.datagrams);
    recording.jpegFiles = std::move(capture.files);
    return true;
  };
}

// FFmpeg's own encoder and RTP muxer.
std::function<bool(Recording&, std::string&)> FfmpegJpeg(unsigned quality, bool twoTables) {
  return [=](Recording& recording, std::string& error) {
    FfmpegPeer peer;
    peer.SetAddress(LoopbackAddressForTest(1));
    FfmpegVideoSource source;
    source.frames = 6;
    source.pattern = "testsrc2";
    FfmpegJpegSettings settings;
    settings.quality = quality;
    // Decides how many tables the packets carry; the two FFmpeg cases check for 128 and 64 bytes
    // of them.
    settings.duplicatedMatrix = twoTables;
    FfmpegCapture capture;
    if (!peer.SendRtpJpeg(source, settings, capture)) {
      error = peer.LastError();
      return false;
    }
    recording.datagrams = std::move(capture.datagrams);
    recording.jpegFiles = std::move(capture.jpegFiles);
    return true;
  };
}

// The test pattern as cjpeg encodes it from PPM files.
bool CjpegFiles(const std::vector<std::string>& options, unsigned width, unsigned height,
                std::vector<Bytes>& files, std::string& error) {
  // Lives until the function returns. Every picture reuses the same two file names in it, so each
  // result must be read back before the next round.
  TemporaryFolder folder("cjpeg");
  for (unsigned picture = 0; picture < 6; ++picture) {
    const std::vector<uint8_t> rgb = TestPattern::Picture(width, height, picture);
    // A binary PPM header: 352x288 gives "P6", "352 288" and "255" on three lines, then 352 * 288
    // * 3 = 304128 bytes of RGB follow.
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    const std::string in = folder.Path() + "/picture.ppm";
    const std::string out = folder.Path() + "/picture.jpg";
    if (!folder.Valid() || !WriteFileBytes(in, ppm)) {
      error = "cannot write the PPM file";
      return false;
    }
    std::vector<std::string> command = {FindProgram("cjpeg")};
    command.insert(command.end(), options.begin(), options.end());
    // The input file comes last, after all the options, as cjpeg expects it.
    command.insert(command.end(), {"-outfile", out, in});
    ChildProcess cjpeg;
    // The order matters: waiting needs a started process, and the exit code means something only
    // once the process has ended. The 20 s limit keeps a hanging cjpeg from blocking the test.
    if (!cjpeg.Start(command, error) || !cjpeg.Wait(20s, error) || cjpeg.ExitCode() != 0) {
      // Added to the error, since a cjpeg that ran and failed explains itself only in its output.
      error += cjpeg.Output();
      return false;
    }
    files.push_back(ReadFileBytes(out));
  }
  return true;
}

// cjpeg's files with restart markers, sent by GStreamer's rtpjpegpay
// (types 64 and 65, a restart marker header in every packet).
std::function<bool(Recording&, std::string&)> CjpegRestart(std::vector<std::string> options) {
  return [=](Recording& recording, std::string& error) {
    std::vector<Bytes> files;
    // At 4:2:0 a picture of 352x288 is 22 by 18 blocks of 16x16 pixels, so "-restart 1" puts a
    // marker after every 22 of them.
    if (!CjpegFiles(options, 352, 288, files, error)) {
      return false;
    }
    GstreamerPeer peer;
    peer.SetAddress(LoopbackAddressForTest(1));
    GstreamerCapture capture;
    // The files go in as numbered input, 0 to 5 for six of them. They carry no timing, so the caps
    // state the frame rate and identity paces them. Nothing encodes again here, as that would lose
    // cjpeg's restart markers.
    if (!peer.Capture(
            {"multifilesrc", "location={input}/input-%05d", "index=0",
             "stop-index=" + std::to_string(files.size() - 1), "caps=image/jpeg,framerate=25/1",
             "!", "jpegparse", "!", "identity", "sync=true", "!", "rtpjpegpay", "!", "udpsink",
             "host={host}", "port={port}", "sync=false"},
            capture, files)) {
      error = peer.LastError();
      return false;
    }
    recording.datagrams = std::move(capture.datagrams);
    // The reference is cjpeg's own output, as the pipeline only parses and sends it.
    recording.jpegFiles = files;
    return true;
  };
}

// One picture a datagram with Q 50 (no tables in the packets): cjpeg's
// files of quality 50, sent by the simulator's packetizer.
bool OneDatagramQ50(Recording& recording, std::string& error) {
  // The quality must match the Q sent below. With Q under 128 a receiver computes the tables
  // itself, and at 50 the scale is 200 - 2 * 50 = 100 percent, the standard tables unchanged,
  // which cjpeg also uses at quality 50.
  if (!CjpegFiles({"-quality", "50", "-baseline"}, 640, 480, recording.jpegFiles, error)) {
    return false;
  }
  JpegRtpOptions options;
  options.q = 50;
  // Large enough for a whole picture in one datagram; checkWire confirms that none was split.
  options.maxDatagramSize = 65000;
  JpegRtpPacketizer packetizer(options);
  for (const Bytes& file : recording.jpegFiles) {
    if (!packetizer.Packetize(file, recording.datagrams, &error)) {
      return false;
    }
  }
  return true;
}

std::function<bool(Recording&, std::string&)> FfmpegMpeg4(std::vector<std::string> extra) {
  return [=](Recording& recording, std::string& error) {
    FfmpegPeer peer;
    peer.SetAddress(LoopbackAddressForTest(1));
    FfmpegVideoSource source;
    source.frames = 30;
    source.pattern = "testsrc2";
    FfmpegMpeg4Settings settings;
    // 30 frames with a key picture every 10 give 3 key pictures, the number of configurations the
    // FFmpeg case counts on the wire.
    settings.keyInterval = 10;
    settings.extraArguments = extra;
    FfmpegCapture capture;
    if (!peer.SendRtpMpeg4(source, settings, capture)) {
      error = peer.LastError();
      return false;
    }
    recording.datagrams = std::move(capture.datagrams);
    recording.mpeg4Stream = std::move(capture.elementaryStream);
    recording.width = source.width;
    recording.height = source.height;
    return true;
  };
}

// GStreamer's avenc_mpeg4 sent by rtpmp4vpay as it comes (config-interval
// 0): the configuration only in the caps, and so in the session description.
bool GstreamerMpeg4(Recording& recording, std::string& error) {
  GstreamerPeer peer;
  peer.SetAddress(LoopbackAddressForTest(1));
  GstreamerCapture capture;
  // As in the JPEG pipeline, the tee after the encoder gives the file and the packets the same
  // stream. The single filesink must leave exactly one file, or there is no reference to compare
  // with.
  if (!peer.Capture({"videotestsrc",
                     "num-buffers=30",
                     "pattern=ball",
                     "!",
                     "video/x-raw,width=352,height=288,framerate=25/1",
                     "!",
                     "identity",
                     "sync=true",
                     "!",
                     "avenc_mpeg4",
                     "gop-size=10",
                     "!",
                     "tee",
                     "name=t",
                     "t.",
                     "!",
                     "queue",
                     "!",
                     "filesink",
                     "location={folder}/stream.m4v",
                     "t.",
                     "!",
                     "queue",
                     "!",
                     "rtpmp4vpay",
                     "config-interval=0",
                     "!",
                     "udpsink",
                     "host={host}",
                     "port={port}",
                     "sync=false"},
                    capture) ||
      capture.files.size() != 1) {
    error = peer.LastError();
    return false;
  }
  // The caps hold the configuration as hex text; the test writes it back as hex into the session
  // description.
  recording.configuration = FromHex(peer.CapsString("config"));
  recording.datagrams = std::move(capture.datagrams);
  recording.mpeg4Stream = std::move(capture.files.front());
  recording.width = 352;
  recording.height = 288;
  // Without a configuration the recording is useless: the packets do not carry it either, so
  // nothing could decode the stream.
  return !recording.configuration.empty();
}

// Looks only at the start of the payload, for the bytes 00 00 01 and the code. The length is
// tested first, so a short datagram gives false and is not read past its end. A start code further
// into the payload does not count.
bool BeginsWithStartCode(const Datagram& datagram, uint8_t code) {
  return datagram.size() >= kRtpHeaderLength + 4 && datagram[kRtpHeaderLength] == 0 &&
         datagram[kRtpHeaderLength + 1] == 0 && datagram[kRtpHeaderLength + 2] == 1 &&
         datagram[kRtpHeaderLength + 3] == code;
}

size_t CountDatagrams(const DatagramList& datagrams,
                      const std::function<bool(const Datagram&)>& holds) {
  size_t count = 0;
  for (const Datagram& datagram : datagrams) count += holds(datagram) ? 1 : 0;
  return count;
}

// The first packet of each picture.
std::vector<const Datagram*> FirstPackets(const DatagramList& datagrams) {
  // The pointers lead into the caller's list, so they are good only while that list lives and does
  // not change.
  std::vector<const Datagram*> first;
  bool begins = true;
  for (const Datagram& datagram : datagrams) {
    if (begins) first.push_back(&datagram);
    // The marker is set on the last packet of a picture, so the packet after it begins the next
    // one. Markers 0, 0, 1, 0, 1 give packets 0 and 3.
    begins = DatagramMarker(datagram);
  }
  return first;
}

// Checks first packets only, because the quantization tables travel there. An empty recording
// would pass, so the test rules that out before checkWire runs.
void ExpectEveryFirstPacket(const Recording& recording,
                            const std::function<bool(const Datagram&)>& holds) {
  for (const Datagram* datagram : FirstPackets(recording.datagrams)) {
    EXPECT_TRUE(holds(*datagram));
  }
}

// Each row becomes one test named after its first field. Its wire check keeps the row honest: if a
// new peer version sends another layout, the case fails instead of quietly testing something else.
const SenderCase kSenders[] = {
    {"GStreamer rtpjpegpay, 4:2:0, 640x480",
     false,
     {"gst-launch-1.0"},
     GstreamerJpeg("I420", 640, 480),
     [](const Recording& r) {
       // Type 1 is 4:2:0, and Q 255 means the tables come in the packets and may change with each
       // picture.
       ExpectEveryFirstPacket(
           r, [](const Datagram& d) { return JpegType(d) == 1 && JpegQ(d) == 255; });
     }},
    {"GStreamer rtpjpegpay, 4:2:2, 1920x1080",
     false,
     {"gst-launch-1.0"},
     GstreamerJpeg("Y42B", 1920, 1080),
     [](const Recording& r) {
       // Type 0 is 4:2:2. The header gives the size in units of 8 pixels, 240 by 135 here, and
       // each must fit in one byte.
       ExpectEveryFirstPacket(r, [](const Datagram& d) { return JpegType(d) == 0; });
     }},
    {"FFmpeg RTP muxer, -q:v 2, two tables",
     false,
     {"ffmpeg"},
     FfmpegJpeg(2, true),
     [](const Recording& r) {
       ExpectEveryFirstPacket(r, [](const Datagram& d) { return JpegTableLength(d) == 128; });
     }},
    {"FFmpeg RTP muxer, -q:v 25, one table for both components",
     false,
     {"ffmpeg"},
     FfmpegJpeg(25, false),
     [](const Recording& r) {
       // One table of 64 bytes has to serve luma and chroma alike.
       ExpectEveryFirstPacket(r, [](const Datagram& d) { return JpegTableLength(d) == 64; });
     }},
    {"cjpeg -restart 1 (rows), 4:2:0, sent by rtpjpegpay",
     false,
     {"cjpeg", "gst-launch-1.0"},
     CjpegRestart({"-quality", "80", "-restart", "1"}),
     [](const Recording& r) {
       // Types with restart markers are the plain type plus 64, so 4:2:0 becomes 65. Every packet
       // states its type, hence the count over all datagrams.
       EXPECT_EQ(CountDatagrams(r.datagrams, [](const Datagram& d) { return JpegType(d) == 65; }),
                 r.datagrams.size());
     }},
    {"cjpeg -restart 5B, 4:2:2, sent by rtpjpegpay",
     false,
     {"cjpeg", "gst-launch-1.0"},
     CjpegRestart({"-quality", "90", "-sample", "2x1,1x1,1x1", "-restart", "5B"}),
     [](const Recording& r) {
       // 4:2:2 with restart markers: 0 + 64.
       EXPECT_EQ(CountDatagrams(r.datagrams, [](const Datagram& d) { return JpegType(d) == 64; }),
                 r.datagrams.size());
     }},
    {"one datagram a picture, Q 50, 640x480",
     false,
     {"cjpeg"},
     OneDatagramQ50,
     [](const Recording& r) {
       // As many first packets as datagrams means that no picture was split.
       EXPECT_EQ(FirstPackets(r.datagrams).size(), r.datagrams.size());
       ExpectEveryFirstPacket(r, [](const Datagram& d) { return JpegQ(d) == 50; });
     }},
    {"FFmpeg, MPEG-4 with its configuration in band",
     true,
     {"ffmpeg"},
     FfmpegMpeg4({}),
     [](const Recording& r) {
       // 0xB0 starts the configuration, sent once with each of the 3 key pictures.
       EXPECT_EQ(CountDatagrams(r.datagrams,
                                [](const Datagram& d) { return BeginsWithStartCode(d, 0xB0); }),
                 3u);
     }},
    {"GStreamer rtpmp4vpay, MPEG-4 with its configuration in the SDP only",
     true,
     {"gst-launch-1.0"},
     GstreamerMpeg4,
     [](const Recording& r) {
       // Proves that the session description is the only place the host can have the configuration
       // from.
       EXPECT_EQ(CountDatagrams(r.datagrams,
                                [](const Datagram& d) { return BeginsWithStartCode(d, 0xB0); }),
                 0u);
     }},
};

// Compares decoded pixels, not file bytes, because a JPEG rebuilt from RTP gets headers of its
// own. Order is not checked: each delivered picture must equal one of the encoder's, and each of
// the encoder's must turn up at least once.
void ExpectJpegPicturesAreTheEncoders(const std::vector<const RecordingFrame*>& frames,
                                      const Recording& recording) {
  std::vector<Bytes> expected;
  for (const Bytes& file : recording.jpegFiles) {
    DecodedJpeg decoded;
    ASSERT_TRUE(JpegCodec::Decode(file, decoded)) << decoded.error;
    expected.push_back(decoded.pixels);
  }
  std::vector<bool> seen(expected.size(), false);
  for (const RecordingFrame* frame : frames) {
    DecodedJpeg decoded;
    ASSERT_TRUE(JpegCodec::Decode(frame->Bytes(), decoded)) << decoded.error;
    for (int warning : decoded.warnings) {
      // A missing end-of-image marker does no harm to the pixels; any other decoder warning fails
      // the test.
      EXPECT_EQ(warning, JpegCodec::MissingEndOfImageWarning());
    }
    // Finds the first equal picture. Two files with the same pixels would leave the second one
    // unseen, so the recorded pictures have to differ.
    const auto found = std::find(expected.begin(), expected.end(), decoded.pixels);
    ASSERT_TRUE(found != expected.end()) << "a picture that is not the encoder's";
    seen[static_cast<size_t>(found - expected.begin())] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(seen.size()));
}

// A picture from its VOP start code on.
Bytes VopOf(const Bytes& picture) {
  // Written as at + 4 <= size, since size - 4 would wrap around for a picture shorter than 4
  // bytes.
  for (size_t at = 0; at + 4 <= picture.size(); ++at) {
    if (picture[at] == 0 && picture[at + 1] == 0 && picture[at + 2] == 1 &&
        picture[at + 3] == 0xB6) {
      return Bytes(picture.begin() + static_cast<std::ptrdiff_t>(at), picture.end());
    }
  }
  // Empty when the picture has no VOP.
  return Bytes();
}

// From the first key picture on, the delivered pictures decode to the
// encoder's own pictures, one after the other; each key picture decodes
// alone to its picture too.
void ExpectMpeg4PicturesAreTheEncoders(const std::vector<const RecordingFrame*>& frames,
                                       const Recording& recording) {
  // The decoder needs the configuration ahead of the pictures. For a stream that carries its own
  // this adds nothing.
  Bytes reference = recording.configuration;
  reference.insert(reference.end(), recording.mpeg4Stream.begin(), recording.mpeg4Stream.end());
  const std::vector<Mpeg4Picture> sent = Mpeg4RtpPacketizer::SplitPictures(reference);
  std::vector<Bytes> expected;
  std::string error;
  ASSERT_TRUE(DecodeMpeg4(reference, recording.width, recording.height, expected, error)) << error;
  // One decoded picture for each one in the stream, so that an index found in sent also fits
  // expected.
  ASSERT_EQ(expected.size(), sent.size());
  // The first delivery must be a key picture; any other could not be decoded without those before
  // it.
  ASSERT_EQ(frames.front()->code, korvel::ipcapture::kFourCCDivx);
  // Where in the encoder's stream the first delivered picture is, by its
  // VOP (the configuration in front of it aside).
  const Bytes first = VopOf(frames.front()->Bytes());
  size_t start = 0;
  // Compares from the VOP on, because the configuration may stand in front of the picture on one
  // side only.
  while (start < sent.size() && VopOf(sent[start].bytes) != first) {
    ++start;
  }
  ASSERT_LT(start, sent.size());
  Bytes delivered;
  for (const RecordingFrame* frame : frames) {
    const Bytes bytes = frame->Bytes();
    delivered.insert(delivered.end(), bytes.begin(), bytes.end());
    // This code marks a key picture. It is decoded with nothing in front, so it must bring its
    // configuration along even when the sender gave that only in the session description.
    if (frame->code == korvel::ipcapture::kFourCCDivx) {
      EXPECT_EQ(frame->width, recording.width);
      std::vector<Bytes> alone;
      ASSERT_TRUE(DecodeMpeg4(bytes, recording.width, recording.height, alone, error)) << error;
      EXPECT_EQ(alone.size(), 1u);
    }
  }
  std::vector<Bytes> decoded;
  ASSERT_TRUE(DecodeMpeg4(delivered, recording.width, recording.height, decoded, error)) << error;
  // The decoder may return one picture fewer than was delivered, so the last one is not compared
  // below.
  ASSERT_GE(decoded.size(), frames.size() - 1);
  for (size_t index = 0; index + 1 < frames.size(); ++index) {
    // The replay starts over after the last picture, hence the modulo: with start 0 and 30
    // pictures, delivery 30 is compared with picture 0 again.
    EXPECT_TRUE(decoded[index] == expected[(start + index) % expected.size()])
        << "picture " << index << " differs from the encoder's "
        << (start + index) % expected.size();
  }
}

class StandardSender : public ::testing::TestWithParam<SenderCase> {};

TEST_P(StandardSender, EveryPictureDecodesToTheEncodersOwn) {
  const SenderCase& test = GetParam();
  // Checked before recording, as the recorders start these programs.
  for (const char* program : test.programs) {
    REQUIRE_PEER_PROGRAM(program);
  }
  Recording recording;
  std::string error;
  ASSERT_TRUE(test.record(recording, error)) << error;
  ASSERT_FALSE(recording.datagrams.empty());
  // Runs before the replay, so that a stream of the wrong kind is reported as such.
  test.checkWire(recording);

  SimulatedCameraOptions options = CameraOptions(1);
  // Above the 65000 bytes that the Q 50 case allows for one datagram.
  options.maxDatagramSize = 65500;
  if (test.mpeg4) {
    // Only MPEG-4 replaces the description. Payload type 96 is dynamic, so the rtpmap line must
    // name the format and its 90 kHz clock. The fmtp line appears only for a configuration the
    // recorder stored separately; otherwise the packets have to bring it.
    options.sessionDescription =
        "v=0\r\ns=replay\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n" +
        (recording.configuration.empty()
             ? std::string()
             : "a=fmtp:96 profile-level-id=1;config=" + Hex(recording.configuration) + "\r\n") +
        "a=control:trackID=0\r\n";
  }
  SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();
  // In place before the host opens its stream, so that the host is sent the recording.
  camera.UseDatagrams(recording.datagrams);
  CameraHost host(camera, kCameraPassword, test.mpeg4 ? 2 : 1);
  ASSERT_TRUE(host.OpenAndStream(640, 480, 40, 60));
  const size_t pictures = test.mpeg4
                              ? Mpeg4RtpPacketizer::SplitPictures(recording.mpeg4Stream).size()
                              : recording.jpegFiles.size();
  // Two more than one pass, 8 for six JPEG files or 32 for 30 MPEG-4 pictures, so the host also
  // sees the replay start over.
  ASSERT_TRUE(host.sink.WaitForDeliveries(pictures + 2, 30s));
  // The stream is closed before the deliveries are read and compared.
  host.Close();
  const auto frames = host.sink.Delivered();
  if (test.mpeg4) {
    ExpectMpeg4PicturesAreTheEncoders(frames, recording);
  } else {
    ExpectJpegPicturesAreTheEncoders(frames, recording);
  }
}

INSTANTIATE_TEST_SUITE_P(Senders, StandardSender, ::testing::ValuesIn(kSenders),
                         [](const ::testing::TestParamInfo<SenderCase>& sender) {
                           // GoogleTest accepts only letters, digits and underscores in a name, so
                           // "4:2:0, 640x480" becomes "4_2_0__640x480". Names in the table must
                           // still differ after this.
                           std::string name = sender.param.name;
                           for (char& character : name) {
                             // The cast matters: isalnum is undefined for a negative char.
                             if (!isalnum(static_cast<unsigned char>(character))) character = '_';
                           }
                           return name;
                         });

}  // namespace
