/*
 * Cuts an MPEG-4 elementary stream at its start codes and spreads pictures over RTP datagrams.
 * SplitPictures is static and keeps no state; its pictures can be handed to Packetize one by one,
 * in stream order, because sequence number and time stamp run on from call to call. Packetize
 * decides whether a picture goes out as one run or two, and PacketizeRun builds the datagrams.
 */
#include "simulator/Mpeg4RtpPacketizer.h"

#include <algorithm>

namespace simulator {

namespace {

constexpr uint8_t kVisualObjectSequenceCode = 0xB0;
constexpr uint8_t kVideoObjectPlaneCode = 0xB6;

// Positions of all start code prefixes (00 00 01).
std::vector<size_t> StartCodes(const std::vector<uint8_t>& stream) {
  std::vector<size_t> positions;
  // The bound keeps the code byte after the prefix readable, so a prefix at the very end is not
  // reported.
  for (size_t at = 0; at + 3 < stream.size(); ++at) {
    if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1) {
      positions.push_back(at);
      at += 3;
    }
  }
  return positions;
}

}  // namespace

Mpeg4RtpPacketizer::Mpeg4RtpPacketizer(const Mpeg4RtpOptions& options)
    : options_(options),
      sequenceNumber_(options.firstSequenceNumber),
      timeStamp_(options.firstTimeStamp) {}

std::vector<Mpeg4Picture> Mpeg4RtpPacketizer::SplitPictures(const std::vector<uint8_t>& stream) {
  std::vector<Mpeg4Picture> pictures;
  const std::vector<size_t> codes = StartCodes(stream);
  size_t pictureStart = codes.empty() ? 0 : codes.front();
  for (size_t index = 0; index < codes.size(); ++index) {
    if (stream[codes[index] + 3] != kVideoObjectPlaneCode) {
      continue;
    }
    // A VOP ends at the next start code of whatever kind, which then opens the following picture.
    const size_t end = index + 1 < codes.size() ? codes[index + 1] : stream.size();
    Mpeg4Picture picture;
    picture.bytes.assign(stream.begin() + static_cast<std::ptrdiff_t>(pictureStart),
                         stream.begin() + static_cast<std::ptrdiff_t>(end));
    picture.key = stream[pictureStart + 3] == kVisualObjectSequenceCode;
    pictures.push_back(std::move(picture));
    pictureStart = end;
  }
  return pictures;
}

void Mpeg4RtpPacketizer::Packetize(const uint8_t* picture, size_t length, DatagramList& out) {
  size_t configuration = 0;
  if (options_.configurationApart && length > 4 && picture[0] == 0 && picture[1] == 0 &&
      picture[2] == 1 && picture[3] == kVisualObjectSequenceCode) {
    for (size_t at = 4; at + 3 < length; ++at) {
      if (picture[at] == 0 && picture[at + 1] == 0 && picture[at + 2] == 1 &&
          picture[at + 3] == kVideoObjectPlaneCode) {
        configuration = at;
        break;
      }
    }
  }
  if (configuration != 0) {
    PacketizeRun(picture, configuration, false, out);
  }
  // Without a separate configuration the offset is 0 and this run is the whole picture. Both runs
  // share one time stamp, as it advances only afterwards.
  PacketizeRun(picture + configuration, length - configuration, true, out);
  timeStamp_ += options_.timeStampStep;
}

void Mpeg4RtpPacketizer::PacketizeRun(const uint8_t* bytes, size_t length, bool endsPicture,
                                      DatagramList& out) {
  RtpHeaderFields header;
  header.payloadType = options_.payloadType;
  header.timeStamp = timeStamp_;
  header.ssrc = options_.ssrc;
  // At least one payload byte per datagram, or the loop below would never end.
  const size_t room =
      options_.maxDatagramSize > kRtpHeaderLength ? options_.maxDatagramSize - kRtpHeaderLength : 1;
  size_t sent = 0;
  while (sent < length) {
    const size_t chunk = std::min(room, length - sent);
    header.marker = endsPicture && sent + chunk == length;
    header.sequenceNumber = sequenceNumber_++;
    out.push_back(BuildRtpDatagram(header, bytes + sent, chunk));
    sent += chunk;
  }
}

}  // namespace simulator
