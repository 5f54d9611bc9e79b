// Joining RTP/JPEG packets and rebuilding the JPEG file, driven packet by
// packet the way the camera channel drives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/HostTypes.h"
#include "simulator/RtpDatagramList.h"
#include "tests/video/JpegJoining.h"
#include "video/QuantizationTables.h"

namespace {

using namespace jpegtest;
using simulator::Datagram;
using simulator::DatagramList;
using simulator::RtpHeaderFields;

// The expected numbers come from the 100 scan bytes: the frame is requested with 140 + 100 + 512 =
// 752 bytes, and the file fills 605 + 100 = 705 of them. The frame must be complete before OnFrame
// sees it, and it goes back to the sink last.
TEST_F(JpegJoining, FillsTheFrameInOrderThenShowsAndDeliversIt) {
  SendPictureEnd();
  // Leaves only the calls of the picture under test in the log, since the whole list is compared.
  log_.Clear();
  SendPicture({FirstPayload({}, Scan(100))});
  const std::vector<std::string> expected = {
      "LendFrame(JPEG,752,)", "GetData",       "SetDataLength(705)",
      "SetCode(JPEG)",        "SetWidth(640)", "SetHeight(480)",
      "SetSizeClass(4)",      "Finish",        "OnFrame",
      "DeliverFrame"};
  EXPECT_EQ(log_.Calls(), expected);
  EXPECT_EQ(sink_.OutstandingCount(), 0u);
}

// Types 64 and 65 are 0 and 1 with restart markers: their restart marker
// header gives the rebuilt file its DRI segment. Group 2 pictures always
// get the interval of 10 MCUs, and take type 65 without such a header.
TEST(JpegTypes, TypeByteChoosesTheSamplingAndRestartTypesTheRestartInterval) {
  // An interval of 0 in a restart marker header counts as no interval, so group 1 type 65 with 0
  // expects no DRI segment, just as type 1 does. An interval of 300 needs both bytes (0x01, 0x2C),
  // which would show a swapped or truncated value.
  const struct {
    bool group1;
    uint8_t type;
    uint16_t restartInterval;  // in the restart marker header
    uint8_t sampling;
    uint16_t dri;  // 0: no DRI segment
  } cases[] = {{true, 0, 0, 0x21, 0},      {true, 1, 0, 0x22, 0},   {true, 64, 4, 0x21, 4},
               {true, 65, 300, 0x22, 300}, {true, 65, 0, 0x22, 0},  {false, 0, 0, 0x21, 10},
               {false, 1, 0, 0x22, 10},    {false, 65, 0, 0x22, 10}};
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.group1 ? "group 1" : "group 2") + " type " +
                 std::to_string(test.type));
    RecordingFrameSink sink;
    korvel::CJpegPictureAssembler assembler(test.group1 ? korvel::GroupLayout::Group1
                                                        : korvel::GroupLayout::Group2);
    ChannelPacketFeeder feeder(assembler, &sink, nullptr);
    FirstPacketFields fields;
    fields.group1 = test.group1;
    fields.type = test.type;
    fields.restartInterval = test.restartInterval;
    const Bytes first = FirstPayload(fields, Scan(10));
    // The same packet goes out twice because a new assembler drops everything up to the first
    // marker: the first copy ends that wait and the second is the picture that gets delivered.
    for (uint16_t sequence : {1, 2}) {
      simulator::RtpHeaderFields header;
      header.marker = true;
      header.sequenceNumber = sequence;
      feeder.Feed(BuildRtpDatagram(header, first.data(), first.size()));
    }
    ASSERT_EQ(sink.Delivered().size(), 1u);
    const Bytes bytes = sink.Delivered()[0]->Bytes();
    // SOF0 follows SOI, the two DQT segments and the DRI segment, if any;
    // the sampling of component 0 is its 12th byte.
    const size_t frameHeader = test.dri != 0 ? 146 : 140;
    ASSERT_EQ(bytes[frameHeader], 0xFF);
    ASSERT_EQ(bytes[frameHeader + 1], 0xC0);
    // Marker, length, precision, height, width, component count and component id take 2 + 2 + 1 +
    // 2 + 2 + 1 + 1 = 11 bytes, so the sampling byte is at index 11.
    EXPECT_EQ(bytes[frameHeader + 11], test.sampling);
    if (test.dri != 0) {
      EXPECT_EQ(Bytes(bytes.begin() + 140, bytes.begin() + 146),
                (Bytes{0xFF, 0xDD, 0, 4, static_cast<uint8_t>(test.dri >> 8),
                       static_cast<uint8_t>(test.dri)}));
    }
    // The scan follows the headers, whatever headers the packet had.
    EXPECT_EQ(Bytes(bytes.end() - 10, bytes.end()), Scan(10));
  }
}

// Each size byte counts units of 8 pixels, so 255 gives 2040. The size class changes between
// widths 392 (byte 49, class 2) and 400 (byte 50, class 4); the height of 8 in both cases shows
// that the width alone decides there.
TEST_F(JpegJoining, SizeBytesGiveWidthHeightAndSizeClass) {
  const struct {
    uint8_t widthByte, heightByte;
    uint32_t width, height, sizeClass;
  } cases[] = {{80, 60, 640, 480, 4}, {40, 30, 320, 240, 2}, {50, 1, 400, 8, 4},
               {49, 1, 392, 8, 2},    {1, 1, 8, 8, 2},       {255, 255, 2040, 2040, 4}};
  SendPictureEnd();
  // The pictures share one stream, so each must take its size from its own first packet and not
  // from the picture before it.
  for (const auto& test : cases) {
    FirstPacketFields fields;
    fields.widthByte = test.widthByte;
    fields.heightByte = test.heightByte;
    SendPicture({FirstPayload(fields, Scan(10))});
  }
  const auto frames = Delivered();
  ASSERT_EQ(frames.size(), std::size(cases));
  for (size_t index = 0; index < frames.size(); ++index) {
    const auto& test = cases[index];
    const RecordingFrame& frame = *frames[index];
    EXPECT_EQ(frame.width, test.width);
    EXPECT_EQ(frame.height, test.height);
    EXPECT_EQ(frame.sizeClass, test.sizeClass) << "width " << test.width;
    const Bytes bytes = frame.Bytes();
    // In SOF0 the height precedes the width, both big-endian: 2040 is stored as 0x07, 0xF8.
    EXPECT_EQ(bytes[140 + 5] << 8 | bytes[140 + 6], static_cast<int>(test.height));
    EXPECT_EQ(bytes[140 + 7] << 8 | bytes[140 + 8], static_cast<int>(test.width));
  }
}

// The same first packet opens both pictures and only the later scan bytes differ. The first
// picture ends at the first marker of the stream and may not even request a frame; the second is
// whole and gives 605 + 50 + 50 bytes.
TEST_F(JpegJoining, PicturesBeginAfterTheFirstMarkerOfAStream) {
  const Bytes first = FirstPayload({}, Scan(50, 1));
  SendPicture({first, LaterPayload(Scan(50, 2))});  // its beginning may be missing: dropped
  EXPECT_EQ(sink_.RequestCount(), 0u);
  SendPicture({first, LaterPayload(Scan(50, 3))});
  ASSERT_EQ(Delivered().size(), 1u);
  EXPECT_EQ(Delivered()[0]->dataLength, 605u + 100u);
}

TEST_F(JpegJoining, JoinsPacketsInArrivalOrderWithoutTheirMainHeaders) {
  SendPictureEnd();
  // The empty scan makes a packet of the 8-byte main header alone, which must add nothing and not
  // break the picture. The uneven lengths would show any header byte left between two pieces.
  const std::vector<Bytes> scans = {Scan(1000, 1), Scan(7, 2), Scan(0), Scan(999, 3)};
  SendPicture({FirstPayload({}, scans[0]), LaterPayload(scans[1]), LaterPayload(scans[2]),
               LaterPayload(scans[3])});
  // A later packet of fewer than 8 bytes has no fragment offset: the picture
  // cannot be known whole and is dropped.
  SendPicture({FirstPayload({}, scans[1]), Bytes{1, 2, 3}});
  const auto frames = Delivered();
  ASSERT_EQ(frames.size(), 1u);
  const Bytes first = frames[0]->Bytes();
  EXPECT_EQ(Bytes(first.begin() + 605, first.end()), Concatenated(scans));
}

// The packet is first and last at once, so its marker has to complete the picture it has just
// begun. One scan byte is the least that gives a frame: 605 + 1 = 606.
TEST_F(JpegJoining, OnePacketPictureIsDeliveredFromThatPacketAlone) {
  SendPictureEnd();
  SendPicture({FirstPayload({}, Scan(1))});
  ASSERT_EQ(Delivered().size(), 1u);
  EXPECT_EQ(Delivered()[0]->dataLength, 606u);
}

TEST_F(JpegJoining, SequenceNumbersWrapFrom65535To0WithoutAGap) {
  // The first picture takes the numbers 65534, 65535 and 0, so the wrap falls inside it; the
  // second takes 1 and 2. A wrap taken for a gap would lose the first picture.
  sequence_ = 65533;
  SendPictureEnd();  // 65533
  SendPicture({FirstPayload({}, Scan(10)), LaterPayload(Scan(10)), LaterPayload(Scan(10))});
  SendPicture({FirstPayload({}, Scan(10)), LaterPayload(Scan(10))});
  EXPECT_EQ(feeder_->Gaps(), 0u);
  EXPECT_EQ(Delivered().size(), 2u);
}

// Pictures of three packets each; one packet is lost.
TEST_F(JpegJoining, ALostPacketDiscardsPicturesUpToTheNextMarker) {
  const struct {
    const char* lost;
    size_t lostIndex;  // among the packets of picture B
    std::vector<char> delivered;
  } cases[] = {
      // B is broken; its own marker ends the loss, so C arrives whole.
      {"first packet of B", 0, {'A', 'C', 'D'}},
      {"middle packet of B", 1, {'A', 'C', 'D'}},
      // B's marker is lost: the loss ends only with C's marker.
      {"marker packet of B", 2, {'A', 'D'}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.lost);
    RecordingFrameSink sink;
    RecordingStreamCallback callback(sink.Log());
    korvel::CJpegPictureAssembler assembler(korvel::GroupLayout::Group1);
    ChannelPacketFeeder feeder(assembler, &sink, &callback);
    uint16_t sequence = 7;
    // The shared sequence counter advances with every packet sent, so a packet can be lost simply
    // by counting its number without feeding it.
    auto send = [&](const Bytes& payload, bool marker) {
      simulator::RtpHeaderFields header;
      header.marker = marker;
      header.sequenceNumber = sequence++;
      feeder.Feed(BuildRtpDatagram(header, payload.data(), payload.size()));
    };
    send(LaterPayload(Scan(4)), true);
    for (char picture : {'A', 'B', 'C', 'D'}) {
      FirstPacketFields fields;
      fields.widthByte = static_cast<uint8_t>(picture);  // tells the pictures apart
      // These packets do not go through SendPicture, so their fragment offsets are written out: 20
      // scan bytes lie before the second packet and 40 before the third.
      const Bytes payloads[] = {FirstPayload(fields, Scan(20)), LaterPayload(Scan(20), 20),
                                LaterPayload(Scan(20), 40)};
      for (size_t index = 0; index < 3; ++index) {
        if (picture == 'B' && index == test.lostIndex) {
          // Using up the number is what makes the loss visible: with the middle packet of B lost,
          // 11 is followed by 13. The gap is noticed at the next packet that arrives, which for a
          // lost marker packet is already the first one of C.
          ++sequence;
          continue;
        }
        send(payloads[index], index == 2);
      }
    }
    std::vector<char> delivered;
    for (const RecordingFrame* frame : sink.Delivered()) {
      // The letter was sent as the width byte, so dividing the width by 8 gives it back: 'A' is
      // 65, makes 520 pixels and returns as 65.
      delivered.push_back(static_cast<char>(frame->width / 8));
      EXPECT_EQ(frame->dataLength, 605u + 60u);
    }
    EXPECT_EQ(delivered, test.delivered);
    EXPECT_EQ(feeder.Gaps(), 1u);
    // Frames are requested for the delivered pictures only; a discarded picture never takes one
    // from the sink.
    EXPECT_EQ(sink.RequestCount(), test.delivered.size());
  }
}

// After Resync the assembler is in the same state as at the start of a stream: packets are dropped
// up to and including the next marked one. The picture after that marker is the only one
// delivered, with 605 + 30 + 30 bytes.
TEST_F(JpegJoining, ResyncDiscardsThePictureInProgress) {
  SendPictureEnd();
  Send(FirstPayload({}, Scan(30)), false);
  assembler_->Resync();
  Send(LaterPayload(Scan(30)), false);
  Send(LaterPayload(Scan(30)), true);  // ends the discarded picture
  SendPicture({FirstPayload({}, Scan(30)), LaterPayload(Scan(30))});
  ASSERT_EQ(Delivered().size(), 1u);
  EXPECT_EQ(Delivered()[0]->dataLength, 605u + 60u);
}

// The limit applies to the joined length: the whole first payload plus the later payloads without
// their 8-byte main headers. Exactly 256000 is still accepted, one byte more is not, and the small
// picture that follows must arrive in both cases.
TEST_F(JpegJoining, PictureBeyond256000BytesIsDroppedWithItsRest) {
  const struct {
    size_t joinedLength;
    bool delivered;
  } cases[] = {{256000, true}, {256001, false}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.joinedLength);
    RecordingFrameSink sink;
    korvel::CJpegPictureAssembler assembler(korvel::GroupLayout::Group1);
    ChannelPacketFeeder feeder(assembler, &sink, nullptr);
    uint16_t sequence = 1;
    auto send = [&](const Bytes& payload, bool marker) {
      simulator::RtpHeaderFields header;
      header.marker = marker;
      header.sequenceNumber = sequence++;
      feeder.Feed(BuildRtpDatagram(header, payload.data(), payload.size()));
    };
    send(LaterPayload(Scan(4)), true);
    // 140 bytes of first packet, then 1000-byte scan pieces, then the rest.
    size_t joined = kGroup1ScanOffset;
    send(FirstPayload({}, Bytes()), false);
    // Captures joined by reference, so each call gives the number of scan bytes sent so far, which
    // is the fragment offset the next packet must carry.
    auto offset = [&joined] { return static_cast<uint32_t>(joined - kGroup1ScanOffset); };
    // For 256000 this sends 255 pieces and stops at 255140 joined bytes, leaving 860 for the last
    // piece; for 256001 it leaves 861. At least one byte always remains, so the last piece decides
    // on which side of the limit the picture ends.
    while (test.joinedLength - joined > 1000) {
      send(LaterPayload(Scan(1000), offset()), false);
      joined += 1000;
    }
    // Two packets still to come, the limit is passed at the first.
    const size_t last = test.joinedLength - joined;
    send(LaterPayload(Scan(last), offset()), false);
    joined += last;
    // An empty marked packet closes the picture. For the oversized one it also ends the dropping,
    // which lets the next picture through.
    send(LaterPayload(Bytes(), offset()), true);
    send(FirstPayload({}, Scan(10)), true);
    std::vector<uint32_t> lengths;
    for (const RecordingFrame* frame : sink.Delivered()) {
      lengths.push_back(frame->dataLength);
    }
    // The rebuilt headers replace the 140 bytes in front of the scan: 605 + 256000 - 140 = 256465.
    // The capacity is still counted from the joined length, 256000 + 512 = 256512.
    const uint32_t big = static_cast<uint32_t>(605 + test.joinedLength - kGroup1ScanOffset);
    if (test.delivered) {
      EXPECT_EQ(lengths, (std::vector<uint32_t>{big, 615}));
      EXPECT_EQ(sink.Delivered()[0]->capacity, 256512u);
    } else {
      EXPECT_EQ(lengths, (std::vector<uint32_t>{615}));
    }
  }
}

// The scan starts at 140 in group 1 and at 245 in group 2, where 105 filler bytes follow the
// tables. A payload that ends exactly there has no scan and gives nothing; one byte more gives a
// frame. The case of 12 bytes ends right after the table header.
TEST_F(JpegJoining, PictureWithoutScanDataIsNotDeliveredAndNoFrameIsLent) {
  const struct {
    bool group1;
    size_t joinedLength;
    bool delivered;
  } cases[] = {{true, 140, false},  {true, 141, true},  {false, 140, false},
               {false, 245, false}, {false, 246, true}, {true, 12, false}};
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.group1 ? "group 1, " : "group 2, ") +
                 std::to_string(test.joinedLength) + " bytes");
    RecordingFrameSink sink;
    korvel::CJpegPictureAssembler assembler(test.group1 ? korvel::GroupLayout::Group1
                                                        : korvel::GroupLayout::Group2);
    ChannelPacketFeeder feeder(assembler, &sink, nullptr);
    FirstPacketFields fields;
    fields.group1 = test.group1;
    Bytes payload = FirstPayload(fields, Scan(300));
    // Cuts the payload down to the tested length; with 300 scan bytes it starts out longer than
    // every case.
    payload.resize(test.joinedLength);
    simulator::RtpHeaderFields header;
    header.marker = true;
    header.sequenceNumber = 1;
    // This copy only ends the wait for the first marker; the one with sequence number 2 is the
    // picture being judged.
    feeder.Feed(BuildRtpDatagram(header, payload.data(), payload.size()));
    header.sequenceNumber = 2;
    feeder.Feed(BuildRtpDatagram(header, payload.data(), payload.size()));
    EXPECT_EQ(sink.RequestCount(), test.delivered ? 1u : 0u);
    EXPECT_EQ(sink.DeliveredCount(), test.delivered ? 1u : 0u);
  }
}

TEST_F(JpegJoining, BrokenFirstPacketsGiveNoFrame) {
  const struct {
    const char* what;
    size_t firstPacketLength;
    uint8_t widthByte, heightByte;
  } cases[] = {
      // Tables would be read from later packets' scan bytes.
      {"first packet shorter than its tables", 100, 80, 60},
      {"first packet of the main header alone", 8, 80, 60},
      {"first packet of one byte", 1, 80, 60},
      {"width byte 0", 200, 0, 60},
      {"height byte 0", 200, 80, 0},
  };
  SendPictureEnd();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    FirstPacketFields fields;
    fields.widthByte = test.widthByte;
    fields.heightByte = test.heightByte;
    Bytes first = FirstPayload(fields, Scan(200));
    // The full payload has 340 bytes. Cut to 200 it still holds its tables and 60 scan bytes, so
    // in the last two cases the zero size byte is the only thing wrong.
    first.resize(test.firstPacketLength);
    const size_t requestsBefore = sink_.RequestCount();
    SendPicture({first, LaterPayload(Scan(500)), LaterPayload(Scan(500))});
    // An unchanged count shows that the broken picture was rejected before a frame was requested,
    // although 1000 scan bytes followed its first packet.
    EXPECT_EQ(sink_.RequestCount(), requestsBefore);
    // The stream goes on with the next picture.
    SendPicture({FirstPayload({}, Scan(10))});
    EXPECT_EQ(sink_.RequestCount(), requestsBefore + 1);
  }
  EXPECT_EQ(sink_.DeliveredCount(), std::size(cases));
}

// Pictures that cannot be whole: a good picture, the broken one, a good one.
// The broken one is counted with its reason.
TEST_F(JpegJoining, PicturesThatCannotBeWholeAreDroppedWithTheirReasonAndTheStreamGoesOn) {
  using korvel::PictureDrop;
  using Pieces = std::vector<Bytes>;
  // With 30 scan bytes in each packet, the later fragments carry the offsets 30 and 60. The cases
  // below change single bytes or pieces of this picture.
  const auto picture = [](uint8_t widthByte) {
    FirstPacketFields fields;
    fields.widthByte = widthByte;  // tells the pictures apart
    return WithFragmentOffsets(
        {FirstPayload(fields, Scan(30)), LaterPayload(Scan(30)), LaterPayload(Scan(30))},
        kGroup1ScanOffset);
  };
  // Bytes 1 to 3 of a payload are the fragment offset, 4 the type, 5 the Q value, 6 and 7 the
  // size; in the first packet the table header follows at 8, with the precision at 9 and the
  // length in 10 and 11. Taking out the second piece leaves offset 60 where 30 is due; the overlap
  // case turns 60 into 59.
  const struct {
    const char* what;
    std::function<void(Pieces&)> breakIt;
    PictureDrop reason;
  } cases[] = {
      {"a fragment missing", [](Pieces& p) { p.erase(p.begin() + 1); }, PictureDrop::kFragments},
      {"two fragments swapped", [](Pieces& p) { std::swap(p[1], p[2]); }, PictureDrop::kFragments},
      {"overlapping fragments", [](Pieces& p) { p[2][3] = static_cast<uint8_t>(p[2][3] - 1); },
       PictureDrop::kFragments},
      {"first packet not at offset 0", [](Pieces& p) { p[0][3] = 1; }, PictureDrop::kFragments},
      {"Q 255 without a table header",
       [](Pieces& p) { p[0].erase(p[0].begin() + 8, p[0].begin() + 12); }, PictureDrop::kHeader},
      {"Q 255 announcing 16-bit tables", [](Pieces& p) { p[0][9] = 1; }, PictureDrop::kHeader},
      {"Q 255 announcing three tables", [](Pieces& p) { p[0][11] = 192; }, PictureDrop::kHeader},
      {"Q 255 with its tables left out", [](Pieces& p) { p[0][11] = 0; }, PictureDrop::kHeader},
      {"Q 200 with its tables left out before they came",
       [](Pieces& p) { p[0][5] = 200, p[0][11] = 0; }, PictureDrop::kHeader},
      {"type 64 without its restart marker header", [](Pieces& p) { p[0][4] = 64; },
       PictureDrop::kHeader},
      {"reserved type 2", [](Pieces& p) { p[0][4] = 2; }, PictureDrop::kType},
      {"reserved type 66", [](Pieces& p) { p[0][4] = 66; }, PictureDrop::kType},
      {"dynamic type 255", [](Pieces& p) { p[0][4] = 255; }, PictureDrop::kType},
      {"reserved Q 0", [](Pieces& p) { p[0][5] = 0; }, PictureDrop::kQReserved},
      {"reserved Q 100", [](Pieces& p) { p[0][5] = 100; }, PictureDrop::kQReserved},
      {"reserved Q 127", [](Pieces& p) { p[0][5] = 127; }, PictureDrop::kQReserved},
      {"width 0 (above 2040 pixels)", [](Pieces& p) { p[0][6] = 0; }, PictureDrop::kSize},
      {"height 0", [](Pieces& p) { p[0][7] = 0; }, PictureDrop::kSize},
      {"a sequence gap", [](Pieces& p) { p.erase(p.begin() + 1); }, PictureDrop::kLost},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    RecordingFrameSink sink;
    // Each case needs a new assembler: the drop counts start at zero, and no tables remembered for
    // Q 200 can reach the case that expects none.
    korvel::CJpegPictureAssembler assembler(korvel::GroupLayout::Group1);
    ChannelPacketFeeder feeder(assembler, &sink, nullptr);
    uint16_t sequence = 1;
    auto send = [&](const Pieces& payloads) {
      for (size_t index = 0; index < payloads.size(); ++index) {
        simulator::RtpHeaderFields header;
        // The marker goes on the last piece left after the change, so a broken picture still has
        // an end.
        header.marker = index + 1 == payloads.size();
        header.sequenceNumber = sequence++;
        feeder.Feed(BuildRtpDatagram(header, payloads[index].data(), payloads[index].size()));
      }
    };
    send({LaterPayload(Scan(4))});  // ends the resync of the start
    send(picture('A'));
    Pieces broken = picture('B');
    test.breakIt(broken);
    // This case removes the same piece as the first one. Only the skipped number makes it a loss
    // (kLost); with consecutive numbers the same hole is found through the offsets (kFragments).
    // The number is skipped in front of the picture, whose own marker then ends the loss, so C
    // survives.
    if (test.reason == PictureDrop::kLost) {
      ++sequence;  // the missing piece was lost on the way
    }
    send(broken);
    send(picture('C'));
    std::string delivered;
    for (const RecordingFrame* frame : sink.Delivered()) {
      delivered.push_back(static_cast<char>(frame->width / 8));
    }
    EXPECT_EQ(delivered, "AC");
    EXPECT_EQ(sink.RequestCount(), 2u);  // no frame lent for the broken one
    EXPECT_EQ(feeder.Gaps(), test.reason == PictureDrop::kLost ? 1u : 0u);
    // The start's picture is lost; the broken one has its own reason.
    EXPECT_EQ(feeder.Figures().Drops(test.reason), test.reason == PictureDrop::kLost ? 2u : 1u);
  }
}

// The lengths tell the two pictures apart: 625 is 605 + 20, so the frame that arrived belongs to
// the second one. The callback hears nothing of the picture that got no frame.
TEST_F(JpegJoining, RefusedFrameLosesOnlyThatPicture) {
  SendPictureEnd();
  sink_.RefuseNextFrames(1);
  SendPicture({FirstPayload({}, Scan(10))});
  SendPicture({FirstPayload({}, Scan(20))});
  ASSERT_EQ(Delivered().size(), 1u);
  EXPECT_EQ(Delivered()[0]->dataLength, 625u);
  EXPECT_EQ(callback_.FrameCalls(), 1u);
}

// A false result from the callback changes nothing for the sink: the frames that were refused are
// delivered like the third.
TEST_F(JpegJoining, CallbackRefusalDoesNotStopTheStream) {
  SendPictureEnd();
  callback_.QueueFrameResults({false, false});
  SendPicture({FirstPayload({}, Scan(10))});
  SendPicture({FirstPayload({}, Scan(10))});
  SendPicture({FirstPayload({}, Scan(10))});
  EXPECT_EQ(Delivered().size(), 3u);
}

// A lent frame must go back to the sink even when nothing can be written into it, or it would stay
// outstanding. It returns with length 0 and without a call to the callback.
TEST_F(JpegJoining, FrameWithoutBufferIsHandedBackEmpty) {
  SendPictureEnd();
  sink_.LendFramesWithoutBuffer(true);
  SendPicture({FirstPayload({}, Scan(10))});
  ASSERT_EQ(Delivered().size(), 1u);
  EXPECT_EQ(Delivered()[0]->dataLength, 0u);
  EXPECT_EQ(callback_.FrameCalls(), 0u);
  EXPECT_EQ(sink_.OutstandingCount(), 0u);
}

// Calls the assembler directly, without the feeder, to separate the two steps: Join reports that a
// picture is ready, and DeliverPicture hands it over and leaves nothing behind for a second call.
TEST_F(JpegJoining, CompletePictureIsDeliveredOnlyOnce) {
  korvel::CJpegPictureAssembler assembler(korvel::GroupLayout::Group1);
  korvel::RTPPacketInfo end;
  const Bytes endPayload = LaterPayload(Scan(4));
  // The packet info holds a pointer and a length, so the payload vector has to stay alive and
  // unchanged while the packet is joined.
  end.payload = endPayload.data();
  end.payloadLength = static_cast<uint32_t>(endPayload.size());
  end.marker = true;
  assembler.Resync();
  const korvel::JoinResult lost = assembler.Join(end);
  EXPECT_FALSE(lost.pictureReady);
  EXPECT_EQ(lost.dropped, korvel::PictureDrop::kLost);
  assembler.DeliverPicture(&sink_, &callback_);  // nothing waits
  EXPECT_EQ(sink_.RequestCount(), 0u);

  const Bytes picture = FirstPayload({}, Scan(10));
  // The copy keeps the marker set, so this single packet is a complete picture.
  korvel::RTPPacketInfo packet = end;
  packet.payload = picture.data();
  packet.payloadLength = static_cast<uint32_t>(picture.size());
  ASSERT_TRUE(assembler.Join(packet).pictureReady);
  // Not collected: the next packet starts a new picture.
  ASSERT_TRUE(assembler.Join(packet).pictureReady);
  assembler.DeliverPicture(&sink_, &callback_);
  assembler.DeliverPicture(&sink_, &callback_);
  // One frame from two ready pictures and two deliveries: the uncollected picture was replaced,
  // and the second delivery found nothing. The length of 615 shows that the two were not joined
  // together.
  ASSERT_EQ(Delivered().size(), 1u);
  EXPECT_EQ(Delivered()[0]->dataLength, 615u);
}

}  // namespace

namespace {

// The two DQT tables of a rebuilt file: at 7 and at 7 + 69.
std::pair<Bytes, Bytes> RebuiltTables(const Bytes& file) {
  // The first table starts after SOI (2 bytes) and the marker, length and table id of its DQT
  // segment (5 bytes). A segment takes 69 bytes, so the second table starts at 76 and ends at 140.
  return {Bytes(file.begin() + 7, file.begin() + 71), Bytes(file.begin() + 76, file.begin() + 140)};
}

// The table header and tables of a first packet: `length` bytes of tables
// 1.. and 65.. (two tables), or the first table alone.
Bytes FirstPayloadWithTables(uint8_t q, uint16_t length, const Bytes& scan) {
  // The main header takes 8 bytes and the table header 4, the last two being the length in
  // big-endian order. The length may be 128 at most, as only two tables exist to copy from; 0
  // gives a table header with no tables behind it.
  Bytes payload = {0,
                   0,
                   0,
                   0,
                   1,
                   q,
                   80,
                   60,
                   0,
                   0,
                   static_cast<uint8_t>(length >> 8),
                   static_cast<uint8_t>(length)};
  const Bytes tables = Concatenated({Table(1), Table(65)});
  payload.insert(payload.end(), tables.begin(), tables.begin() + length);
  payload.insert(payload.end(), scan.begin(), scan.end());
  return payload;
}

}  // namespace

// Where each picture's quantization tables come from (RFC 2435): in band,
// one table for both components, computed from Q 1..99, or, for Q
// 128..254, left out once they were sent.
TEST_F(JpegJoining, QuantizationTablesComeFromWhereTheHeaderSays) {
  Bytes computed50(128);
  korvel::ComputeQuantizationPair(50, computed50.data());
  FirstPacketFields q50;
  q50.q = 50;
  // The order matters, because all cases run through one assembler: each "left out" case relies on
  // the tables sent under the same Q just before it. For Q 201 a single table was sent, so that
  // one must come back for both components.
  const struct {
    const char* what;
    Bytes first;
    Bytes luminance, chrominance;
  } cases[] = {
      {"two tables", FirstPayloadWithTables(255, 128, Scan(10)), Table(1), Table(65)},
      {"one table for both", FirstPayloadWithTables(255, 64, Scan(10)), Table(1), Table(1)},
      {"Q 50: computed", FirstPayload(q50, Scan(10)),
       Bytes(computed50.begin(), computed50.begin() + 64),
       Bytes(computed50.begin() + 64, computed50.end())},
      {"Q 200 sent", FirstPayloadWithTables(200, 128, Scan(10)), Table(1), Table(65)},
      {"Q 200 left out", FirstPayloadWithTables(200, 0, Scan(10)), Table(1), Table(65)},
      {"Q 201 one table", FirstPayloadWithTables(201, 64, Scan(10)), Table(1), Table(1)},
      {"Q 201 left out", FirstPayloadWithTables(201, 0, Scan(10)), Table(1), Table(1)},
  };
  SendPictureEnd();
  for (const auto& test : cases) {
    SendPicture({test.first});
  }
  const auto frames = Delivered();
  ASSERT_EQ(frames.size(), std::size(cases));
  for (size_t index = 0; index < frames.size(); ++index) {
    SCOPED_TRACE(cases[index].what);
    const Bytes file = frames[index]->Bytes();
    EXPECT_EQ(RebuiltTables(file),
              std::make_pair(cases[index].luminance, cases[index].chrominance));
    // The scan starts at a different place in the packet from case to case: at 140 after two
    // tables, 76 after one, 12 when they are left out and 8 for Q 50, which has no table header.
    EXPECT_EQ(Bytes(file.end() - 10, file.end()), Scan(10));
  }
}
