#include "ContactSheet.h"

#include <algorithm>
#include <cmath>

ContactSheet::ContactSheet(uint32_t streams)
    : streams_(std::max(1u, streams)), started_(Clock::now()), samples_(streams_) {}

unsigned ContactSheet::PicturesPerStream() const {
  return streams_ == 1 ? kSingleStreamPictures : kPicturesPerStreamRow;
}

unsigned ContactSheet::Columns() const {
  return streams_ == 1 ? kSingleStreamColumns : kPicturesPerStreamRow;
}

void ContactSheet::Offer(uint32_t stream, uint64_t number, const uint8_t* data, size_t length) {
  if (stream >= streams_ || data == nullptr || length == 0) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  std::lock_guard<std::mutex> lock(mutex_);
  StreamSamples& samples = samples_[stream];
  if (seconds < samples.nextDue) return;
  Sample sample;
  sample.number = number;
  sample.seconds = seconds;
  sample.jpeg.assign(data, data + length);
  samples.kept.push_back(std::move(sample));
  if (samples.kept.size() > 2 * PicturesPerStream()) {
    // Every other one goes, and the samples come half as often.
    std::vector<Sample> thinned;
    for (size_t i = 0; i < samples.kept.size(); i += 2)
      thinned.push_back(std::move(samples.kept[i]));
    samples.kept.swap(thinned);
    samples.interval *= 2;
  }
  samples.nextDue = (std::floor(seconds / samples.interval) + 1) * samples.interval;
}

std::vector<std::vector<const ContactSheet::Sample*>> ContactSheet::Shown() const {
  std::vector<std::vector<const Sample*>> shown(streams_);
  const size_t wanted = PicturesPerStream();
  for (uint32_t stream = 0; stream < streams_; ++stream) {
    const std::vector<Sample>& kept = samples_[stream].kept;
    if (kept.size() <= wanted) {
      for (const Sample& sample : kept) shown[stream].push_back(&sample);
      continue;
    }
    for (size_t i = 0; i < wanted; ++i) {
      shown[stream].push_back(&kept[(i * (kept.size() - 1) + (wanted - 1) / 2) / (wanted - 1)]);
    }
  }
  return shown;
}

void ContactSheet::SizeFor(const std::vector<std::vector<const Sample*>>& shown, unsigned& width,
                           unsigned& height) const {
  unsigned rows = 0;
  if (streams_ == 1) {
    rows = static_cast<unsigned>((shown[0].size() + Columns() - 1) / Columns());
  } else {
    rows = streams_;
  }
  width = kMargin + Columns() * (kCellWidth + kMargin);
  height = kMargin + std::max(1u, rows) * (kCellHeight + kLabelHeight + kMargin);
}

size_t ContactSheet::Pictures() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const auto& stream : Shown()) count += stream.size();
  return count;
}

void ContactSheet::Size(unsigned& width, unsigned& height) {
  std::lock_guard<std::mutex> lock(mutex_);
  SizeFor(Shown(), width, height);
}

