// MPEG-4 Part 2 sender of the camera simulator: the RTP payload is the
// elementary stream itself. A key picture is VOS/VO/VOL (and whatever else
// precedes its VOP) followed by the VOP; any other picture is its VOP
// alone. Each picture is split into datagrams, marker on the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulator/RtpDatagramList.h"

namespace simulator {

struct Mpeg4RtpOptions {
  size_t maxDatagramSize = 1400;  // RTP header included
  uint32_t ssrc = 0x5049584F;
  uint16_t firstSequenceNumber = 1;
  uint32_t firstTimeStamp = 0;
  uint32_t timeStampStep = 3600;  // 90 kHz clock, 25 pictures/s
  uint8_t payloadType = 96;
  // A key picture's configuration (its headers before the VOP) goes in a
  // packet of its own, without the marker bit, as RFC 3016 allows.
  bool configurationApart = false;
};

struct Mpeg4Picture {
  std::vector<uint8_t> bytes;
  bool key = false;  // begins with a visual object sequence start code
};

class Mpeg4RtpPacketizer {
public:
  explicit Mpeg4RtpPacketizer(const Mpeg4RtpOptions& options = Mpeg4RtpOptions());

  // Cuts an elementary stream into pictures: each ends with its VOP, and
  // the headers before a VOP (VOS, VO, VOL, user data, GOP) belong to it.
  // Bytes after the last VOP that precede no VOP are dropped.
  static std::vector<Mpeg4Picture> SplitPictures(const std::vector<uint8_t>& stream);

  // Appends the datagrams of one picture and advances the sequence number
  // and the time stamp.
  void Packetize(const uint8_t* picture, size_t length, DatagramList& out);
  void Packetize(const std::vector<uint8_t>& picture, DatagramList& out) {
    Packetize(picture.data(), picture.size(), out);
  }

  uint16_t NextSequenceNumber() const { return sequenceNumber_; }
  void SetConfigurationApart(bool apart) { options_.configurationApart = apart; }

private:
  void PacketizeRun(const uint8_t* bytes, size_t length, bool endsPicture, DatagramList& out);

  Mpeg4RtpOptions options_;
  uint16_t sequenceNumber_;
  uint32_t timeStamp_;
};

}  // namespace simulator
