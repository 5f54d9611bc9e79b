// RTP/JPEG sender of the camera simulator (RFC 2435): turns baseline JPEG
// files into RTP datagrams in the layout of either camera group.
//
// Group 1 (the layout of RFC 2435): first packet = 8-byte main header, the
// 4-byte restart marker header when the file has restart markers (types
// 64 and 65), the 4-byte quantization table header and 128 bytes of tables
// (luminance, chrominance) for Q of 128 and above (none for Q 1..99), then
// scan data. Group 2: main header, table header, tables, 105 further bytes,
// then scan data (at payload offset 245). Later packets: main header (and
// restart marker header), then scan data. The marker bit is on the last
// packet of each picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/RtpDatagramList.h"

namespace simulator {

struct JpegRtpOptions {
  bool group1Layout = true;
  size_t maxDatagramSize = 1400;  // RTP header included
  uint32_t ssrc = 0x5049584F;
  uint16_t firstSequenceNumber = 1;
  uint32_t firstTimeStamp = 0;
  uint32_t timeStampStep = 3600;  // 90 kHz clock, 25 pictures/s
  uint8_t payloadType = 26;
  uint8_t group2FillByte = 0;  // content of the 105 further bytes
  // Group 1 layout: Q 1..99 sends no tables (the file's must be those RFC
  // 2435 computes from Q, as libjpeg's of that quality are); 128..255 sends
  // them in band.
  uint8_t q = 255;
  // Group 1, Q of 128 and above: the luminance table alone (table length
  // 64), for files whose components share one table.
  bool oneTable = false;
  // Group 1, Q 128..254: only the first picture carries its tables, later
  // ones give the table length 0.
  bool tablesOnce = false;
};

// What RTP/JPEG carries of a baseline JPEG file.
struct JpegScanParts {
  uint8_t type = 0;  // 0: luminance 2x1, 1: 2x2
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint8_t> tables;   // 128 bytes: luminance table, then chrominance table
  std::vector<uint8_t> scan;     // entropy-coded data, end-of-image marker removed
  unsigned restartInterval = 0;  // from the file's DRI segment
};

class JpegRtpPacketizer {
public:
  explicit JpegRtpPacketizer(const JpegRtpOptions& options = JpegRtpOptions());

  // Reads the parts of a baseline, 3-component, 8-bit JPEG with 2x1 or 2x2
  // luminance and 1x1 chrominance sampling. False with `error` set for
  // anything RTP/JPEG cannot carry.
  static bool SplitJpeg(const std::vector<uint8_t>& jpeg, JpegScanParts& parts, std::string& error);

  // Appends the datagrams of one picture and advances the sequence number
  // and the time stamp. False (nothing appended) when SplitJpeg fails, the
  // datagram size cannot hold the first packet's headers, or (group 2) the
  // restart interval is not the layout's 10 MCUs: the layout has no field
  // that tells it.
  bool Packetize(const std::vector<uint8_t>& jpeg, DatagramList& out, std::string* error = nullptr);
  bool Packetize(const JpegScanParts& parts, DatagramList& out, std::string* error = nullptr);

  uint16_t NextSequenceNumber() const { return sequenceNumber_; }
  uint32_t NextTimeStamp() const { return timeStamp_; }
  const JpegRtpOptions& Options() const { return options_; }

private:
  JpegRtpOptions options_;
  uint16_t sequenceNumber_;
  uint32_t timeStamp_;
  bool tablesSent_ = false;
};

}  // namespace simulator
