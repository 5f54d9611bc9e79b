// The packets of RTP/JPEG pictures as a camera of each group sends them,
// and a fixture that feeds them one by one to a JPEG picture assembler the
// way the camera channel does: shared by the JPEG joining tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/RtpDatagramList.h"
#include "tests/support/ChannelPacketFeeder.h"
#include "tests/support/RecordingFrameSink.h"
#include "video/JpegPictureAssembler.h"

namespace jpegtest {

using simulator::BuildRtpDatagram;
using testsupport::CallLog;
using testsupport::ChannelPacketFeeder;
using testsupport::RecordingFrame;
using testsupport::RecordingFrameSink;
using testsupport::RecordingStreamCallback;

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kGroup1ScanOffset = 140;
inline constexpr size_t kGroup2ScanOffset = 245;

inline Bytes Table(uint8_t first) {
  Bytes table(64);
  for (size_t index = 0; index < table.size(); ++index) {
    table[index] = static_cast<uint8_t>(first + index);
  }
  return table;
}

inline Bytes Scan(size_t length, uint8_t seed = 0) {
  Bytes scan(length);
  for (size_t index = 0; index < length; ++index) {
    scan[index] = static_cast<uint8_t>((index * 7 + seed) % 251);
  }
  return scan;
}

struct FirstPacketFields {
  bool group1 = true;
  uint8_t type = 1;
  uint8_t q = 255;
  uint8_t widthByte = 80;
  uint8_t heightByte = 60;
  uint16_t restartInterval = 0;  // group 1, types 64..127: in the restart marker header
};

inline bool HasRestartHeader(const FirstPacketFields& fields) {
  return fields.group1 && fields.type >= 64 && fields.type < 128;
}

// The first packet's payload: main header, restart marker header (group 1
// types 64..127), table header and tables 1..64 and 65..128 (Q 128 and
// above), group 2 filler, then the scan bytes.
inline Bytes FirstPayload(const FirstPacketFields& fields, const Bytes& scan) {
  Bytes payload = {0, 0, 0, 0, fields.type, fields.q, fields.widthByte, fields.heightByte};
  if (HasRestartHeader(fields)) {
    payload.insert(payload.end(), {static_cast<uint8_t>(fields.restartInterval >> 8),
                                   static_cast<uint8_t>(fields.restartInterval), 0xFF, 0xFF});
  }
  if (fields.q >= 128 || !fields.group1) {
    payload.insert(payload.end(), {0, 0, 0, 128});
    const Bytes luminance = Table(1);
    const Bytes chrominance = Table(65);
    payload.insert(payload.end(), luminance.begin(), luminance.end());
    payload.insert(payload.end(), chrominance.begin(), chrominance.end());
  }
  if (!fields.group1) {
    payload.insert(payload.end(), 105, 0xEE);
  }
  payload.insert(payload.end(), scan.begin(), scan.end());
  return payload;
}

// A later packet: its main header (fragment offset `offset`), then scan bytes.
inline Bytes LaterPayload(const Bytes& scan, uint32_t offset = 0x1000) {
  Bytes payload = {0,
                   static_cast<uint8_t>(offset >> 16),
                   static_cast<uint8_t>(offset >> 8),
                   static_cast<uint8_t>(offset),
                   1,
                   255,
                   80,
                   60};
  payload.insert(payload.end(), scan.begin(), scan.end());
  return payload;
}

// Gives the later packets of one picture the fragment offsets of a camera:
// each where the scan bytes before it end.
inline std::vector<Bytes> WithFragmentOffsets(std::vector<Bytes> payloads, size_t scanOffset) {
  size_t offset =
      payloads.empty() || payloads[0].size() < scanOffset ? 0 : payloads[0].size() - scanOffset;
  for (size_t index = 1; index < payloads.size(); ++index) {
    Bytes& payload = payloads[index];
    if (payload.size() < 8) {
      continue;
    }
    payload[1] = static_cast<uint8_t>(offset >> 16);
    payload[2] = static_cast<uint8_t>(offset >> 8);
    payload[3] = static_cast<uint8_t>(offset);
    offset += payload.size() - 8;
  }
  return payloads;
}

inline Bytes Concatenated(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

class JpegJoining : public ::testing::Test {
protected:
  void Use(bool group1) {
    group1_ = group1;
    assembler_ = std::make_unique<korvel::CJpegPictureAssembler>(
        group1 ? korvel::GroupLayout::Group1 : korvel::GroupLayout::Group2);
    feeder_ = std::make_unique<ChannelPacketFeeder>(*assembler_, &sink_, &callback_);
  }
  void SetUp() override { Use(true); }

  // Feeds one packet with the next sequence number.
  void Send(const Bytes& payload, bool marker) {
    simulator::RtpHeaderFields header;
    header.marker = marker;
    header.sequenceNumber = sequence_++;
    feeder_->Feed(BuildRtpDatagram(header, payload.data(), payload.size()));
  }
  // One complete picture in packets: first payload, then later payloads
  // with their fragment offsets.
  void SendPicture(const std::vector<Bytes>& pieces) {
    const std::vector<Bytes> payloads =
        WithFragmentOffsets(pieces, group1_ ? kGroup1ScanOffset : kGroup2ScanOffset);
    for (size_t index = 0; index < payloads.size(); ++index) {
      Send(payloads[index], index + 1 == payloads.size());
    }
  }
  // A picture that only ends a resync: a lone marked packet.
  void SendPictureEnd() { Send(LaterPayload(Scan(4)), true); }
  void Skip(uint16_t count) { sequence_ = static_cast<uint16_t>(sequence_ + count); }

  std::vector<const RecordingFrame*> Delivered() const { return sink_.Delivered(); }

  CallLog log_;
  RecordingFrameSink sink_{log_};
  RecordingStreamCallback callback_{log_};
  std::unique_ptr<korvel::CJpegPictureAssembler> assembler_;
  std::unique_ptr<ChannelPacketFeeder> feeder_;
  uint16_t sequence_ = 100;
  bool group1_ = true;
};

}  // namespace jpegtest
