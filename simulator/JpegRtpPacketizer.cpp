/*
 * Turns a baseline JPEG into RTP/JPEG datagrams in two stages. A reader walks the marker segments
 * up to the scan header, gathering restart interval, size, sampling and quantization tables, then
 * takes the entropy-coded bytes as one block. The packetizer cuts that block into fragments, each
 * behind headers whose offset counts scan bytes only. Sequence number, time stamp and the note
 * that tables were sent live on between pictures, and they change only after all checks have
 * passed, so a refused picture leaves no gap in the numbering.
 */
#include "simulator/JpegRtpPacketizer.h"

#include <algorithm>

namespace simulator {

namespace {

constexpr size_t kMainHeaderLength = 8;
constexpr size_t kTableHeaderLength = 4;
constexpr size_t kTableBytes = 64;
// Group 2 scan data starts after 8 + 4 + 128 + 105 = 245 payload bytes.
constexpr size_t kGroup2FurtherBytes = 105;
constexpr unsigned kGroup2RestartInterval = 10;
constexpr uint8_t kTablesInBandQ = 255;
// The main header holds width and height in one byte each, in units of 8 pixels: 255 * 8 = 2040.
constexpr unsigned kLargestDimension = 2040;

// Big-endian, as JPEG stores its words. The index is not checked here: the caller makes sure that
// at + 1 lies inside the vector.
uint16_t ReadWord(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Serves one Read of one file, since the tables and flags it collects are not reset. It keeps
// references, so the picture, the parts and the error text must outlive it.
class JpegReader {
public:
  JpegReader(const std::vector<uint8_t>& jpeg, JpegScanParts& parts, std::string& error)
      : jpeg_(jpeg), parts_(parts), error_(error) {}

  bool Read() {
    if (jpeg_.size() < 4 || jpeg_[0] != 0xFF || jpeg_[1] != 0xD8) {
      return Fail("no start-of-image marker");
    }
    size_t at = 2;
    while (true) {
      // Stops on the last 0xFF of a run, so that the next byte is the marker code: for FF FF FF DB
      // it moves on by two.
      while (at < jpeg_.size() && jpeg_[at] == 0xFF && at + 1 < jpeg_.size() &&
             jpeg_[at + 1] == 0xFF) {
        ++at;  // fill bytes
      }
      // Two marker bytes and two length bytes must be there before ReadWord looks at them.
      if (at + 4 > jpeg_.size() || jpeg_[at] != 0xFF) {
        return Fail("marker expected");
      }
      const uint8_t marker = jpeg_[at + 1];
      const size_t segmentLength = ReadWord(jpeg_, at + 2);
      // The length counts its own two bytes. Below 2 the subtraction for the body length would
      // wrap; a quantization segment of length 67 has a body of 65 bytes, one table. Checking the
      // end here lets the segment readers index freely within their body.
      if (segmentLength < 2 || at + 2 + segmentLength > jpeg_.size()) {
        return Fail("segment runs past the end");
      }
      const size_t body = at + 4;
      const size_t bodyLength = segmentLength - 2;
      // The scan ends the walk, because entropy-coded data has no length field to step over.
      if (marker == 0xDA) {
        return ReadScan(body, bodyLength);
      }
      if (!ReadSegment(marker, body, bodyLength)) {
        return false;
      }
      at = body + bodyLength;
    }
  }

private:
  bool Fail(const std::string& text) {
    error_ = text;
    return false;
  }

  bool ReadSegment(uint8_t marker, size_t body, size_t length) {
    if (marker == 0xDB) {
      return ReadTables(body, length);
    }
    if (marker == 0xC0) {
      return ReadFrame(body, length);
    }
    if (marker == 0xDD) {
      if (length != 2) {
        return Fail("bad restart interval segment");
      }
      parts_.restartInterval = ReadWord(jpeg_, body);
      return true;
    }
    // C4 (Huffman tables), C8 and CC lie in this range but begin no frame, so they are passed over
    // like other segments.
    if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return Fail("not a baseline JPEG");
    }
    return true;  // DHT (standard tables assumed), APPn, COM
  }

  // One segment may hold several tables, each a number byte and 64 values, kept in the file's
  // order. A later table with the same number replaces the earlier one.
  bool ReadTables(size_t body, size_t length) {
    size_t at = body;
    while (at < body + length) {
      const uint8_t precisionAndNumber = jpeg_[at];
      if ((precisionAndNumber >> 4) != 0) {
        return Fail("16-bit quantization tables");
      }
      const unsigned number = precisionAndNumber & 0x0F;
      // The limit of 3 keeps the copy inside tables_: table 3 fills bytes 192 to 255, the last
      // ones.
      if (number > 3 || at + 1 + kTableBytes > body + length) {
        return Fail("bad quantization table");
      }
      std::copy_n(jpeg_.begin() + static_cast<std::ptrdiff_t>(at + 1), kTableBytes,
                  tables_.begin() + static_cast<std::ptrdiff_t>(number * kTableBytes));
      haveTable_[number] = true;
      at += 1 + kTableBytes;
    }
    return true;
  }

  bool ReadFrame(size_t body, size_t length) {
    // 15 bytes are 6 of frame fields and 3 for each of three components (identifier, sampling,
    // table number). Sampling is therefore at offsets 7, 10 and 13, the table numbers at 8, 11 and
    // 14.
    if (length != 15 || jpeg_[body] != 8 || jpeg_[body + 5] != 3) {
      return Fail("not an 8-bit 3-component frame");
    }
    parts_.height = ReadWord(jpeg_, body + 1);
    parts_.width = ReadWord(jpeg_, body + 3);
    const uint8_t lumaSampling = jpeg_[body + 7];
    if ((lumaSampling != 0x21 && lumaSampling != 0x22) || jpeg_[body + 10] != 0x11 ||
        jpeg_[body + 13] != 0x11) {
      return Fail("sampling other than 2x1 or 2x2 luminance with 1x1 chrominance");
    }
    // RTP/JPEG sends the luminance table first and the chrominance table
    // second, whatever their numbers in the file.
    luminanceTable_ = jpeg_[body + 8];
    chrominanceTable_ = jpeg_[body + 11];
    // The numbers are limited here because ReadScan uses them as indexes into haveTable_. The two
    // chrominance components must agree, as only one chrominance table is sent.
    if (jpeg_[body + 14] != chrominanceTable_ || luminanceTable_ > 3 || chrominanceTable_ > 3) {
      return Fail("chrominance components use different quantization tables");
    }
    parts_.type = lumaSampling == 0x21 ? 0 : 1;
    if (parts_.width == 0 || parts_.height == 0 || parts_.width % 8 != 0 ||
        parts_.height % 8 != 0 || parts_.width > kLargestDimension ||
        parts_.height > kLargestDimension) {
      return Fail("picture size not a multiple of 8 up to 2040");
    }
    haveFrame_ = true;
    return true;
  }

  bool ReadScan(size_t body, size_t length) {
    // Tables may come before or after the frame header, so only here can it be told whether the
    // ones it names have arrived.
    if (!haveFrame_ || !haveTable_[luminanceTable_] || !haveTable_[chrominanceTable_]) {
      return Fail("frame header or quantization tables missing before the scan");
    }
    size_t end = jpeg_.size();
    if (end >= 2 && jpeg_[end - 2] == 0xFF && jpeg_[end - 1] == 0xD9) {
      end -= 2;
    }
    const size_t scanStart = body + length;
    if (scanStart >= end) {
      return Fail("no scan data");
    }
    const auto table = [this](unsigned number) {
      return tables_.begin() + static_cast<std::ptrdiff_t>(number * kTableBytes);
    };
    // When all components share one table, both halves are equal; the oneTable option then loses
    // nothing by sending the first 64 bytes.
    parts_.tables.assign(table(luminanceTable_), table(luminanceTable_) + kTableBytes);
    parts_.tables.insert(parts_.tables.end(), table(chrominanceTable_),
                         table(chrominanceTable_) + kTableBytes);
    parts_.scan.assign(jpeg_.begin() + static_cast<std::ptrdiff_t>(scanStart),
                       jpeg_.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
  }

  const std::vector<uint8_t>& jpeg_;
  JpegScanParts& parts_;
  std::string& error_;
  std::vector<uint8_t> tables_ = std::vector<uint8_t>(4 * kTableBytes, 0);
  bool haveTable_[4] = {false, false, false, false};
  unsigned luminanceTable_ = 0;
  unsigned chrominanceTable_ = 1;
  bool haveFrame_ = false;
};

constexpr uint8_t kRestartMarkerTypes = 64;
constexpr uint8_t kFirstInBandQ = 128;

// The offset takes 24 bits, high byte first: 70000 goes out as 01 11 70. A width of 1920 becomes
// 240.
void AppendMainHeader(std::vector<uint8_t>& payload, size_t fragmentOffset,
                      const JpegScanParts& parts, uint8_t type, uint8_t q) {
  payload.push_back(0);  // type-specific
  payload.push_back(static_cast<uint8_t>(fragmentOffset >> 16));
  payload.push_back(static_cast<uint8_t>(fragmentOffset >> 8));
  payload.push_back(static_cast<uint8_t>(fragmentOffset));
  payload.push_back(type);
  payload.push_back(q);
  payload.push_back(static_cast<uint8_t>(parts.width / 8));
  payload.push_back(static_cast<uint8_t>(parts.height / 8));
}

// The restart marker header of a whole picture: the interval, then the
// first and last bits set and the count 0x3FFF (RFC 2435, 3.1.7).
void AppendRestartHeader(std::vector<uint8_t>& payload, unsigned interval) {
  payload.push_back(static_cast<uint8_t>(interval >> 8));
  payload.push_back(static_cast<uint8_t>(interval));
  payload.push_back(0xFF);
  payload.push_back(0xFF);
}

}  // namespace

JpegRtpPacketizer::JpegRtpPacketizer(const JpegRtpOptions& options)
    : options_(options),
      sequenceNumber_(options.firstSequenceNumber),
      timeStamp_(options.firstTimeStamp) {}

bool JpegRtpPacketizer::SplitJpeg(const std::vector<uint8_t>& jpeg, JpegScanParts& parts,
                                  std::string& error) {
  // Filled apart from the caller's parts, which stay as they were when reading fails halfway.
  JpegScanParts read;
  JpegReader reader(jpeg, read, error);
  if (!reader.Read()) {
    return false;
  }
  parts = std::move(read);
  return true;
}

bool JpegRtpPacketizer::Packetize(const std::vector<uint8_t>& jpeg, DatagramList& out,
                                  std::string* error) {
  JpegScanParts parts;
  std::string text;
  if (!SplitJpeg(jpeg, parts, text)) {
    if (error != nullptr) {
      *error = text;
    }
    return false;
  }
  return Packetize(parts, out, error);
}

bool JpegRtpPacketizer::Packetize(const JpegScanParts& parts, DatagramList& out,
                                  std::string* error) {
  const bool group1 = options_.group1Layout;
  if (!group1 && parts.restartInterval != kGroup2RestartInterval) {
    if (error != nullptr) {
      *error = "restart interval " + std::to_string(parts.restartInterval) +
               " where the layout implies " + std::to_string(kGroup2RestartInterval);
    }
    return false;
  }
  // Group 2 pictures have restart markers too, but keep type 0 or 1 and get no restart header.
  const bool restartHeader = group1 && parts.restartInterval != 0;
  const uint8_t q = group1 ? options_.q : kTablesInBandQ;
  const uint8_t type = static_cast<uint8_t>(parts.type + (restartHeader ? kRestartMarkerTypes : 0));
  size_t tableLength = 0;
  if (q >= kFirstInBandQ) {
    tableLength = group1 && options_.oneTable ? kTableBytes : 2 * kTableBytes;
    // Q 255 is left out because its tables may differ from picture to picture, so a receiver
    // cannot reuse earlier ones.
    if (group1 && options_.tablesOnce && q != 255 && tablesSent_) {
      tableLength = 0;
    }
  }
  const size_t restartLength = restartHeader ? 4 : 0;
  // The table header counts even when its table length is 0. Beyond the RTP header, group 1 with Q
  // 255 needs 8 + 4 + 128 = 140 bytes, or 144 with the restart header.
  const size_t firstHeaders = kRtpHeaderLength + kMainHeaderLength + restartLength +
                              (q >= kFirstInBandQ ? kTableHeaderLength : 0) + tableLength +
                              (group1 ? 0 : kGroup2FurtherBytes);
  // The size must exceed the headers, not just equal them, so that the first packet has room for
  // scan data. Later packets have no more headers than the first, so the room below is at least 1
  // and the loop always advances.
  if (parts.tables.size() != 2 * kTableBytes || parts.scan.empty() ||
      options_.maxDatagramSize <= firstHeaders) {
    if (error != nullptr) {
      *error = "datagram size too small or picture parts incomplete";
    }
    return false;
  }
  // Set once before the loop: all packets of a picture share one time stamp.
  RtpHeaderFields header;
  header.payloadType = options_.payloadType;
  header.timeStamp = timeStamp_;
  header.ssrc = options_.ssrc;
  size_t sent = 0;
  std::vector<uint8_t> payload;
  while (sent < parts.scan.size()) {
    payload.clear();
    AppendMainHeader(payload, sent, parts, type, q);
    if (restartHeader) {
      AppendRestartHeader(payload, parts.restartInterval);
    }
    // Only the fragment at offset 0 carries the table header. A length of 128 is written as 00 80;
    // a length of 64 takes the luminance table alone.
    if (sent == 0 && q >= kFirstInBandQ) {
      payload.push_back(0);  // MBZ
      payload.push_back(0);  // precision: 8-bit tables
      payload.push_back(static_cast<uint8_t>(tableLength >> 8));
      payload.push_back(static_cast<uint8_t>(tableLength));
      payload.insert(payload.end(), parts.tables.begin(),
                     parts.tables.begin() + static_cast<std::ptrdiff_t>(tableLength));
      if (!group1) {
        payload.insert(payload.end(), kGroup2FurtherBytes, options_.group2FillByte);
      }
    }
    // Recomputed for each packet, since without the tables and their header a later group 1 packet
    // at Q 255 holds 132 more scan bytes than the first.
    const size_t room = options_.maxDatagramSize - kRtpHeaderLength - payload.size();
    const size_t chunk = std::min(room, parts.scan.size() - sent);
    payload.insert(payload.end(), parts.scan.begin() + static_cast<std::ptrdiff_t>(sent),
                   parts.scan.begin() + static_cast<std::ptrdiff_t>(sent + chunk));
    sent += chunk;
    header.marker = sent == parts.scan.size();
    // The 16-bit number wraps from 65535 to 0, as RTP expects.
    header.sequenceNumber = sequenceNumber_++;
    out.push_back(BuildRtpDatagram(header, payload.data(), payload.size()));
  }
  tablesSent_ = true;
  timeStamp_ += options_.timeStampStep;
  return true;
}

}  // namespace simulator
