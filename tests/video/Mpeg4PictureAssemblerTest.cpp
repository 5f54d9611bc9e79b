// Joining MPEG-4 Part 2 packets into pictures and handing them over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/HostTypes.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "simulator/Mpeg4StreamBuilder.h"
#include "tests/support/ChannelPacketFeeder.h"
#include "tests/support/RecordingFrameSink.h"
#include "video/Mpeg4PictureAssembler.h"
#include "video/SessionDescription.h"

namespace {

using korvel::ipcapture::kFourCCDivi;
using korvel::ipcapture::kFourCCDivx;
using simulator::BuildRtpDatagram;
using simulator::Mpeg4StreamBuilder;
using simulator::RtpHeaderFields;
using simulator::VolFields;
using testsupport::CallLog;
using testsupport::FourCCText;
using testsupport::RecordingFrame;
using Bytes = std::vector<uint8_t>;

// Sets just the two sizes and leaves the rest of the layer at the defaults of VolFields, so a test
// can change one more field afterwards, as the binary shape test does.
simulator::VolFields Sized(unsigned width, unsigned height) {
  simulator::VolFields fields;
  fields.width = width;
  fields.height = height;
  return fields;
}

// `length` counts the whole picture, headers included: Key(352, 288, 3000) is delivered with a
// data length of 3000. Tests that compare capacities or lengths rely on this.
Bytes Key(unsigned width, unsigned height, size_t length = 3000) {
  return simulator::Mpeg4StreamBuilder::KeyPicture(Sized(width, height), length);
}

// A picture with no configuration in front, which the assembler delivers as DIVI. It is dropped
// while the assembler waits for a key picture, so a test that wants it delivered has to send Key()
// or a configuration first.
Bytes Other(size_t length = 1500, uint8_t seed = 0) {
  return simulator::Mpeg4StreamBuilder::Vop(length, seed);
}

// Feeds hand-made RTP datagrams through the feeder into one assembler. Tests read the outcome from
// the sink (frames asked for, delivered, still outstanding), from the callback, and from the call
// log that both write to.
class Mpeg4Joining : public ::testing::Test {
protected:
  Mpeg4Joining() : feeder_(assembler_, &sink_, &callback_) {
    // Differs from the 352x288 and 640x480 pictures that many tests send, so a delivered frame
    // with their size shows that the size came from the stream and not from this request.
    assembler_.SetRequestedSize(320, 240);
  }

  // One packet with the next sequence number. The marker ends a picture, so a test that sends
  // parts by hand must set it on the last part, or the following packets would join the same
  // picture.
  void Send(const Bytes& payload, bool marker) {
    simulator::RtpHeaderFields header;
    header.payloadType = 96;
    header.marker = marker;
    header.sequenceNumber = sequence_++;
    feeder_.Feed(BuildRtpDatagram(header, payload.data(), payload.size()));
  }
  // One picture in packets of at most `packetSize` bytes.
  void SendPicture(const Bytes& picture, size_t packetSize = 1000) {
    // 3000 bytes at the default packet size go out as three packets of 1000, and 1500 bytes as
    // 1000 and 500. An empty picture sends nothing, not even a marker.
    for (size_t at = 0; at < picture.size(); at += packetSize) {
      const size_t end = std::min(picture.size(), at + packetSize);
      // The marker is set where `end` reaches the end of the picture, so a picture that fits into
      // one packet carries it on that packet.
      Send(Bytes(picture.begin() + static_cast<std::ptrdiff_t>(at),
                 picture.begin() + static_cast<std::ptrdiff_t>(end)),
           end == picture.size());
    }
  }
  // Uses up a sequence number without sending anything; the gap shows when the next packet is
  // sent.
  void LosePacket() { ++sequence_; }

  // "DIVX 640x480" for each delivered frame.
  std::vector<std::string> DeliveredSummary() const {
    std::vector<std::string> summary;
    for (const RecordingFrame* frame : sink_.Delivered()) {
      summary.push_back(FourCCText(frame->code) + " " + std::to_string(frame->width) + "x" +
                        std::to_string(frame->height));
    }
    return summary;
  }

  // Members are built in this order, and the later ones are given the earlier ones: sink_ and
  // callback_ take log_, and feeder_ takes the assembler, the sink and the callback. Keep log_
  // first and feeder_ behind the three it uses.
  CallLog log_;
  // The sink and the callback share one log, which makes the order between their calls visible,
  // such as OnFrame before DeliverFrame.
  testsupport::RecordingFrameSink sink_{log_};
  testsupport::RecordingStreamCallback callback_{log_};
  korvel::CMpeg4PictureAssembler assembler_;
  testsupport::ChannelPacketFeeder feeder_;
  // Sixteen bits like the RTP field, so counting on past 65535 continues at 0.
  uint16_t sequence_ = 500;
};

using Summary = std::vector<std::string>;

TEST_F(Mpeg4Joining, OtherPicturesAreDroppedUntilAKeyPictureAfterAStart) {
  SendPicture(Other());
  SendPicture(Other(3000));
  // No frame was even asked for: the pictures are dropped before the sink gets involved.
  EXPECT_EQ(sink_.RequestCount(), 0u);
  SendPicture(Key(352, 288));
  SendPicture(Other());
  EXPECT_EQ(DeliveredSummary(), (Summary{"DIVX 352x288", "DIVI 352x288"}));
}

TEST_F(Mpeg4Joining, FillsTheFrameInOrderThenShowsAndDeliversIt) {
  const Bytes key = Key(352, 288, 3000);
  SendPicture(key);
  // The complete sequence for one key picture of 3000 bytes: the smallest capacity step, 4096, is
  // lent, and width 352 gives size class 2. Size, class and length are set before the data pointer
  // is fetched, and the callback sees the finished frame before it goes back to the sink. An
  // added, missing or moved call fails the comparison.
  const std::vector<std::string> expected = {"LendFrame(DIVX,4096,COristra)",
                                             "SetWidth(352)",
                                             "SetHeight(288)",
                                             "SetSizeClass(2)",
                                             "SetDataLength(3000)",
                                             "GetData",
                                             "SetCode(DIVX)",
                                             "Finish",
                                             "OnFrame",
                                             "DeliverFrame"};
  EXPECT_EQ(log_.Calls(), expected);
  ASSERT_EQ(sink_.Delivered().size(), 1u);
  EXPECT_EQ(sink_.Delivered()[0]->Bytes(), key);
}

// Lengths are rounded up to 4096, 16384, 32768 or 131072; above the last step the capacity is the
// length itself. Each step is tried at its edge and one byte beyond: 4096 stays 4096, while 4097
// takes 16384.
TEST_F(Mpeg4Joining, CapacityGrowsInSteps) {
  const struct {
    uint32_t length;
    uint32_t capacity;
  } cases[] = {{100, 4096},      {4096, 4096},     {4097, 16384},   {16384, 16384},
               {16385, 32768},   {32768, 32768},   {32769, 131072}, {131072, 131072},
               {131073, 131073}, {200000, 200000}, {256000, 256000}};
  // Opens the stream, since the other pictures below would be dropped without it. Its frame is the
  // reason for the `+ 1` in the count and in the indices.
  SendPicture(Key(352, 288));
  for (const auto& test : cases) {
    // Checks the calculation by itself; the loop below checks that the frames were really asked
    // for with the same capacity.
    EXPECT_EQ(korvel::CMpeg4PictureAssembler::CapacityFor(test.length), test.capacity);
    SendPicture(Other(test.length), 1400);
  }
  const auto frames = sink_.Delivered();
  ASSERT_EQ(frames.size(), std::size(cases) + 1);
  for (size_t index = 0; index < std::size(cases); ++index) {
    EXPECT_EQ(frames[index + 1]->dataLength, cases[index].length);
    EXPECT_EQ(frames[index + 1]->capacity, cases[index].capacity)
        << cases[index].length << " bytes";
  }
}

// The pair 380 and 382 encloses the limit: the narrower picture is still class 2, the wider one is
// class 4. The height stays at 240 throughout, so the width alone makes the difference.
TEST_F(Mpeg4Joining, SizeClassFollowsTheKeyPictureWidth) {
  const struct {
    unsigned width;
    uint32_t sizeClass;
  } cases[] = {{352, 2}, {704, 4}, {380, 2}, {382, 4}, {176, 2}, {1920, 4}};
  for (const auto& test : cases) {
    SendPicture(Key(test.width, 240));
    // Carries no width of its own and must take over the size class of the key picture before it.
    SendPicture(Other());
  }
  const auto frames = sink_.Delivered();
  ASSERT_EQ(frames.size(), 2 * std::size(cases));
  for (size_t index = 0; index < std::size(cases); ++index) {
    for (size_t picture = 0; picture < 2; ++picture) {
      // Each case delivered two frames, the key picture at 2 * index and the other picture right
      // behind it.
      const RecordingFrame& frame = *frames[2 * index + picture];
      EXPECT_EQ(frame.width, cases[index].width);
      EXPECT_EQ(frame.sizeClass, cases[index].sizeClass) << "width " << cases[index].width;
    }
  }
}

TEST_F(Mpeg4Joining, OtherPicturesTakeTheSizeOfTheLastKeyPicture) {
  SendPicture(Key(640, 480));
  SendPicture(Other());
  EXPECT_EQ(DeliveredSummary(), (Summary{"DIVX 640x480", "DIVI 640x480"}));
  EXPECT_EQ(assembler_.GetWidth(), 640u);
  EXPECT_EQ(assembler_.GetHeight(), 480u);
  // A new start with another request: the stream's size wins again.
  assembler_.SetRequestedSize(176, 144);
  // The request replaces the stream's size at once, before any new picture. The next key picture,
  // 704x576, then overrides it again.
  EXPECT_EQ(assembler_.GetWidth(), 176u);
  feeder_.Start();
  SendPicture(Key(704, 576));
  SendPicture(Other());
  EXPECT_EQ(DeliveredSummary(),
            (Summary{"DIVX 640x480", "DIVI 640x480", "DIVX 704x576", "DIVI 704x576"}));
}

TEST_F(Mpeg4Joining, PacketsBeginningOtherwiseLeaveTheKeyFlag) {
  // After a start, a packet that begins with neither start code does not
  // begin a key picture.
  Send(Bytes{0x00, 0x00, 0x01, 0xB3, 1, 2, 3}, false);
  // The marker closes the dropped picture, so the key picture sent below begins with a packet of
  // its own.
  Send(Bytes{9, 9, 9}, true);
  EXPECT_EQ(sink_.RequestCount(), 0u);
  // Such packets keep a key picture a key picture, and another picture
  // another picture.
  const Bytes key = Key(352, 288, 500);
  // 00 00 01 B2 is the start code of user data, which begins neither a configuration nor a
  // picture.
  const Bytes userData = {0x00, 0x00, 0x01, 0xB2, 'u', 's', 'e', 'r'};
  const Bytes rest = {0x42, 0x42};
  // Three packets make one picture, and the first decides its kind: the round with `key` gives
  // DIVX, the round with Other(100) gives DIVI.
  for (const Bytes& first : {key, Other(100)}) {
    Send(first, false);
    Send(userData, false);
    Send(rest, true);
  }
  EXPECT_EQ(DeliveredSummary(), (Summary{"DIVX 352x288", "DIVI 352x288"}));
  // The later packets are appended unchanged, user data included: 500 + 8 + 2 = 510 bytes.
  Bytes joinedKey = key;
  joinedKey.insert(joinedKey.end(), userData.begin(), userData.end());
  joinedKey.insert(joinedKey.end(), rest.begin(), rest.end());
  ASSERT_EQ(sink_.Delivered().size(), 2u);
  EXPECT_EQ(sink_.Delivered()[0]->Bytes(), joinedKey);
}

// RFC 3016 lets a camera send the configuration (VOS to VOL) in a packet of
// its own: the VOP packets after it belong to the same key picture.
TEST_F(Mpeg4Joining, ConfigurationInAPacketOfItsOwnBeginsAKeyPictureOfItsSize) {
  const Bytes headers = simulator::Mpeg4StreamBuilder::KeyPictureHeaders(Sized(640, 480));
  const Bytes vop = Other(2500, 1);
  // The second round shows that a configuration also begins a key picture in the middle of a
  // running stream, not just after a start.
  for (int picture = 0; picture < 2; ++picture) {
    // Sent without a marker, so the picture stays open and the three packets of the VOP (1000,
    // 1000 and 500 bytes) complete it.
    Send(headers, false);
    SendPicture(vop);
    SendPicture(Other(800, 2));
  }
  EXPECT_EQ(DeliveredSummary(),
            (Summary{"DIVX 640x480", "DIVI 640x480", "DIVX 640x480", "DIVI 640x480"}));
  Bytes joined = headers;
  joined.insert(joined.end(), vop.begin(), vop.end());
  ASSERT_EQ(sink_.Delivered().size(), 4u);
  EXPECT_EQ(sink_.Delivered()[0]->Bytes(), joined);
}

TEST_F(Mpeg4Joining, RefusalByTheCallbackWaitsForTheNextKeyPictureButHandsTheFrameOver) {
  SendPicture(Key(352, 288));
  // Holds for one call: the next picture is refused, and the callback accepts again from the key
  // picture on.
  callback_.QueueFrameResults({false});
  SendPicture(Other(1000, 1));  // refused by the callback, still delivered
  SendPicture(Other(1000, 2));  // dropped
  SendPicture(Other(1000, 3));  // dropped
  SendPicture(Key(352, 288));
  SendPicture(Other(1000, 4));
  EXPECT_EQ(DeliveredSummary(),
            (Summary{"DIVX 352x288", "DIVI 352x288", "DIVX 352x288", "DIVI 352x288"}));
  // Every frame lent came back, the refused one too. The four callback calls are those for the two
  // key pictures, the refused picture and the last one; the two dropped pictures never reached the
  // callback.
  EXPECT_EQ(sink_.OutstandingCount(), 0u);
  EXPECT_EQ(callback_.FrameCalls(), 4u);
}

TEST_F(Mpeg4Joining, RefusedFrameWaitsForTheNextKeyPicture) {
  SendPicture(Key(352, 288));
  sink_.RefuseNextFrames(1);
  SendPicture(Other());
  SendPicture(Other());
  SendPicture(Key(704, 576));
  EXPECT_EQ(DeliveredSummary(), (Summary{"DIVX 352x288", "DIVX 704x576"}));
  // The two key pictures and the refused request. The second other picture was dropped without
  // asking the sink.
  EXPECT_EQ(sink_.RequestCount(), 3u);
}

TEST_F(Mpeg4Joining, KeyPictureWithoutReadableSizeIsDroppedAndWaitsForTheNext) {
  simulator::VolFields binaryShape = Sized(352, 288);
  // Shape 1 is binary in MPEG-4 Part 2; the assembler reads no size from such a layer, although
  // width and height were given.
  binaryShape.shape = 1;
  SendPicture(simulator::Mpeg4StreamBuilder::KeyPicture(binaryShape, 2000));
  SendPicture(Other());
  SendPicture(Bytes{0x00, 0x00, 0x01, 0xB0, 0x03, 0x00, 0x00, 0x01, 0xB6, 0x44});  // no layer
  SendPicture(Other());
  // Without a size no frame is requested, and the other picture after each unreadable key picture
  // is dropped too, because the wait for a key picture goes on.
  EXPECT_EQ(sink_.RequestCount(), 0u);
  SendPicture(Key(352, 288));
  EXPECT_EQ(DeliveredSummary(), (Summary{"DIVX 352x288"}));
}

TEST_F(Mpeg4Joining, ALostPacketWaitsForTheNextKeyPicture) {
  SendPicture(Key(352, 288));
  // A broken other picture, and the pictures up to the next key picture.
  Send(Other(900), false);
  LosePacket();
  // Arrives with a gap in the numbers and carries the marker, so the broken picture ends here and
  // is dropped as a whole.
  Send(Bytes{1, 2, 3}, true);
  SendPicture(Other());
  // A broken key picture: its rest carries no layer header, so it is dropped.
  const Bytes key = Key(640, 480, 2500);
  Send(Bytes(key.begin(), key.begin() + 1000), false);
  LosePacket();
  // Bytes 1000 to 1999 are the lost packet. This last part begins inside the picture and must not
  // be delivered as one of its own.
  Send(Bytes(key.begin() + 2000, key.end()), true);
  SendPicture(Other());
  // The one request is that of the first key picture; neither broken picture, nor those dropped
  // while waiting, asked for a frame.
  EXPECT_EQ(sink_.RequestCount(), 1u);
  SendPicture(key);
  SendPicture(Other());
  EXPECT_EQ(DeliveredSummary(), (Summary{"DIVX 352x288", "DIVX 640x480", "DIVI 640x480"}));
  EXPECT_EQ(feeder_.Gaps(), 2u);
}

TEST_F(Mpeg4Joining, PictureBeyond256000BytesIsDropped) {
  SendPicture(Key(352, 288));
  // One byte over the limit. The picture is given up before a frame is requested, which is why the
  // count below stays at 1.
  SendPicture(Other(256001), 1400);
  SendPicture(Other());  // waits for a key picture
  EXPECT_EQ(sink_.RequestCount(), 1u);
  // Exactly at the limit and still delivered, which also ends the wait that the oversized picture
  // caused.
  SendPicture(Key(352, 288, 256000), 1400);
  EXPECT_EQ(DeliveredSummary(), (Summary{"DIVX 352x288", "DIVX 352x288"}));
  EXPECT_EQ(sink_.Delivered()[1]->dataLength, 256000u);
}

TEST_F(Mpeg4Joining, FrameWithoutBufferIsHandedBackEmpty) {
  sink_.LendFramesWithoutBuffer(true);
  SendPicture(Key(352, 288));
  sink_.LendFramesWithoutBuffer(false);
  SendPicture(Other());  // waits for a key picture
  ASSERT_EQ(sink_.Delivered().size(), 1u);
  // The frame has to go back to the sink even though nothing could be written into it. Its length
  // of 0 marks it as empty, and the callback is not called for it.
  EXPECT_EQ(sink_.Delivered()[0]->dataLength, 0u);
  EXPECT_EQ(callback_.FrameCalls(), 0u);
  EXPECT_EQ(sink_.OutstandingCount(), 0u);
}

TEST_F(Mpeg4Joining, PacketizedStreamIsJoinedByteForByte) {
  simulator::Mpeg4RtpOptions options;
  options.maxDatagramSize = 300;
  // Numbers run out after 36 datagrams. The three groups hold about 10000 bytes each, at least 34
  // datagrams of 300 bytes, so the wrap falls well inside the stream and must not count as a gap.
  options.firstSequenceNumber = 65500;  // wraps within the stream
  simulator::Mpeg4RtpPacketizer packetizer(options);
  std::vector<Bytes> pictures;
  for (int group = 0; group < 3; ++group) {
    // Lengths differ (5000, 5001, 5002 for the key pictures, 800 to 1700 for the others), so a
    // byte lost or added at a packet border would show.
    pictures.push_back(Key(640, 480, 5000 + group));
    for (uint8_t other = 0; other < 4; ++other) {
      pictures.push_back(Other(800 + other * 300, other));
    }
  }
  simulator::DatagramList datagrams;
  for (const Bytes& picture : pictures) {
    packetizer.Packetize(picture, datagrams);
  }
  feeder_.Start();
  feeder_.FeedAll(datagrams);
  EXPECT_EQ(feeder_.Gaps(), 0u);
  const auto frames = sink_.Delivered();
  ASSERT_EQ(frames.size(), pictures.size());
  for (size_t index = 0; index < frames.size(); ++index) {
    EXPECT_EQ(frames[index]->Bytes(), pictures[index]) << "picture " << index;
    // Five pictures make a group, so the key pictures are at 0, 5 and 10.
    EXPECT_EQ(frames[index]->code, index % 5 == 0 ? kFourCCDivx : kFourCCDivi);
  }
}

}  // namespace

namespace {

// An I-VOP alone, unlike Key(), which has the configuration in front. Whether it can be delivered
// depends on a configuration the assembler already holds.
Bytes Intra(size_t length = 1200, uint8_t seed = 0) {
  return simulator::Mpeg4StreamBuilder::IntraVop(length, seed);
}

Bytes Joined(const Bytes& first, const Bytes& second) {
  Bytes joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  return joined;
}

// The configuration GStreamer's rtpmp4vpay puts into the session
// description (avenc_mpeg4, 320x240), in the fmtp line of its SDP.
constexpr const char kGstreamerDescription[] =
    "v=0\r\no=- 16562167347332878900 1 IN IP4 127.0.0.1\r\ns=Session streamed with GStreamer\r\n"
    "t=0 0\r\na=control:*\r\nm=video 0 RTP/AVP 96\r\nc=IN IP4 0.0.0.0\r\n"
    "a=rtpmap:96 MP4V-ES/90000\r\na=framerate:10\r\na=fmtp:96 profile-level-id=1;"
    "config=000001b001000001b58913000001000000012000c48d8ffffd0a041e1463000001b24c61766335392e33"
    "372e313030\r\na=control:stream=0\r\n";

}  // namespace

// An intra picture (I-VOP) without the configuration before it is a key
// picture too: it gets the last configuration in front, so it decodes alone
// and a recording can begin there.
TEST_F(Mpeg4Joining, IntraPicturesGetTheLastConfigurationInFront) {
  const Bytes headers = simulator::Mpeg4StreamBuilder::KeyPictureHeaders(Sized(640, 480));
  // Configuration and I-VOP in one picture: delivered as it is, and its configuration is kept for
  // later intra pictures.
  SendPicture(Joined(headers, Intra(2000, 1)));
  SendPicture(Other(900, 2));
  SendPicture(Intra(1500, 3));
  SendPicture(Other(900, 4));
  // A new configuration in band replaces the one kept.
  const Bytes smaller = simulator::Mpeg4StreamBuilder::KeyPictureHeaders(Sized(176, 144));
  SendPicture(Joined(smaller, Intra(700, 5)));
  SendPicture(Intra(600, 6));
  EXPECT_EQ(DeliveredSummary(), (Summary{"DIVX 640x480", "DIVI 640x480", "DIVX 640x480",
                                         "DIVI 640x480", "DIVX 176x144", "DIVX 176x144"}));
  const auto frames = sink_.Delivered();
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[2]->Bytes(), Joined(headers, Intra(1500, 3)));
  EXPECT_EQ(frames[2]->capacity, 4096u);  // the configuration counts in the length
  // Other pictures get nothing in front; the configuration is added to intra pictures that lack
  // it.
  EXPECT_EQ(frames[3]->Bytes(), Other(900, 4));
  EXPECT_EQ(frames[5]->Bytes(), Joined(smaller, Intra(600, 6)));
}

// A sender that gives its configuration only in the session description
// (GStreamer's rtpmp4vpay by default): every intra picture is a key picture
// with it. Without any configuration, none can be delivered.
TEST_F(Mpeg4Joining, ConfigurationOfTheSessionDescriptionServesEveryIntraPicture) {
  SendPicture(Intra(1000, 1));
  SendPicture(Other(500, 2));
  EXPECT_EQ(sink_.RequestCount(), 0u);
  // The two drops have different reasons: the intra picture lacked a configuration, while the
  // other picture was still waiting for a key picture.
  EXPECT_EQ(feeder_.Figures().Drops(korvel::PictureDrop::kNoConfig), 1u);
  EXPECT_EQ(feeder_.Figures().Drops(korvel::PictureDrop::kAwaitingKey), 1u);

  assembler_.UseSessionDescription(korvel::ReadSessionDescription(kGstreamerDescription));
  ASSERT_TRUE(assembler_.HasConfiguration());
  // Having a configuration does not end the wait by itself; an intra picture must follow.
  SendPicture(Other(500, 3));  // still waits for a key picture
  SendPicture(Intra(1000, 4));
  SendPicture(Other(500, 5));
  EXPECT_EQ(DeliveredSummary(), (Summary{"DIVX 320x240", "DIVI 320x240"}));
  // The description is read a second time to get the configuration bytes that are expected in
  // front of the intra picture.
  const korvel::SessionDescription description =
      korvel::ReadSessionDescription(kGstreamerDescription);
  const Bytes configuration(description.configuration,
                            description.configuration + description.configurationLength);
  EXPECT_EQ(sink_.Delivered()[0]->Bytes(), Joined(configuration, Intra(1000, 4)));
  // A new stream forgets it.
  feeder_.Start();
  // A configuration from a session description therefore has to be given after the start of the
  // stream it belongs to.
  EXPECT_FALSE(assembler_.HasConfiguration());
}

// After a loss the stream resumes at the next intra picture, not at the
// next picture of another kind.
TEST_F(Mpeg4Joining, ALossResumesAtTheNextIntraPicture) {
  const Bytes headers = simulator::Mpeg4StreamBuilder::KeyPictureHeaders(Sized(352, 288));
  SendPicture(Joined(headers, Intra(2000, 1)));
  Send(Other(900, 2), false);
  LosePacket();
  Send(Bytes{1, 2, 3}, true);  // the broken picture
  SendPicture(Other(900, 3));
  // Four packets, 500, 500, 500 and 300 bytes. The configuration kept from before the loss goes in
  // front once, ahead of the joined picture.
  SendPicture(Intra(1800, 4), 500);
  // B-VOPs right after it refer to the lost pictures before it; those after
  // the next anchor decode.
  const Bytes bidirectional = simulator::Mpeg4StreamBuilder::BidirectionalVop(700, 6);
  SendPicture(bidirectional);
  SendPicture(bidirectional);
  SendPicture(Other(900, 5));
  SendPicture(bidirectional);
  EXPECT_EQ(DeliveredSummary(),
            (Summary{"DIVX 352x288", "DIVX 352x288", "DIVI 352x288", "DIVI 352x288"}));
  ASSERT_EQ(sink_.Delivered().size(), 4u);
  EXPECT_EQ(sink_.Delivered()[1]->Bytes(), Joined(headers, Intra(1800, 4)));
  EXPECT_EQ(sink_.Delivered()[3]->Bytes(), bidirectional);
  EXPECT_EQ(feeder_.Figures().Drops(korvel::PictureDrop::kLost), 1u);
  // Other(900, 3) and the two B-VOPs right after the intra picture. The broken picture itself is
  // counted as lost instead.
  EXPECT_EQ(feeder_.Figures().Drops(korvel::PictureDrop::kAwaitingKey), 3u);
}
