/*
 * Picks which Motion JPEG pictures of each stream stay in memory and which of those a contact
 * sheet would show. Offer copies pictures into samples_, thinning them as the run grows; Shown
 * chooses from them, and SizeFor turns that choice into pixels. One mutex guards the samples: the
 * public methods take it, while Shown and SizeFor expect it held, since std::mutex cannot be
 * locked twice by one thread.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>

// streams_ is declared before samples_, so it is already raised to at least 1 when it sizes the
// vector.
ContactSheet::ContactSheet(uint32_t streams)
    : streams_(std::max(1u, streams)), started_(Clock::now()), samples_(streams_) {}

unsigned ContactSheet::PicturesPerStream() const {
  return streams_ == 1 ? kSingleStreamPictures : kPicturesPerStreamRow;
}

unsigned ContactSheet::Columns() const {
  return streams_ == 1 ? kSingleStreamColumns : kPicturesPerStreamRow;
}

void ContactSheet::Offer(uint32_t stream, uint64_t number, const uint8_t* data, size_t length) {
  Offer(stream, number, data, length,
        std::chrono::duration<double>(Clock::now() - started_).count());
}

void ContactSheet::Offer(uint32_t stream, uint64_t number, const uint8_t* data, size_t length,
                         double seconds) {
  if (stream >= streams_ || data == nullptr || length == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  StreamSamples& samples = samples_[stream];
  if (seconds < samples.nextDue) {
    // The run's last picture is shown too: the latest is kept aside (its
    // buffer reused).
    samples.latest.number = number;
    samples.latest.seconds = seconds;
    samples.latest.jpeg.assign(data, data + length);
    return;
  }
  // This picture is newer than the one kept aside, which would break the time order if Shown still
  // appended it. An empty jpeg is what marks it as absent.
  samples.latest.jpeg.clear();
  Sample sample;
  sample.number = number;
  sample.seconds = seconds;
  sample.jpeg.assign(data, data + length);
  samples.kept.push_back(std::move(sample));
  // One stream thins at 97 kept pictures and has 49 left. Taken 0.1 s apart they span 9.6 s, so
  // the first interval is 9.6 / 48 = 0.2 s.
  if (samples.kept.size() > kKeptPerShown * PicturesPerStream()) {
    // Every other one goes, and the samples come half as often.
    std::vector<Sample> thinned;
    for (size_t i = 0; i < samples.kept.size(); i += 2)
      thinned.push_back(std::move(samples.kept[i]));
    samples.kept.swap(thinned);
    // The first thinning sets the interval to the spacing that is left.
    samples.interval = samples.interval > 0
                           ? samples.interval * 2
                           : (samples.kept.back().seconds - samples.kept.front().seconds) /
                                 static_cast<double>(samples.kept.size() - 1);
  }
  // Due times are multiples of the interval, so late pictures cause no drift: with interval 2, a
  // picture at 7.3 s makes 8 s the next due time, not 9.3 s.
  samples.nextDue = samples.interval > 0
                        ? (std::floor(seconds / samples.interval) + 1) * samples.interval
                        : seconds;
}

// The pointers lead into samples_, so they hold only while the caller keeps the mutex.
std::vector<std::vector<const ContactSheet::Sample*>> ContactSheet::Shown() const {
  std::vector<std::vector<const Sample*>> shown(streams_);
  const size_t wanted = PicturesPerStream();
  for (uint32_t stream = 0; stream < streams_; ++stream) {
    std::vector<const Sample*> kept;
    for (const Sample& sample : samples_[stream].kept) kept.push_back(&sample);
    if (!samples_[stream].latest.jpeg.empty()) kept.push_back(&samples_[stream].latest);
    if (kept.size() <= wanted) {
      shown[stream] = kept;
      continue;
    }
    // Kept pictures are in time order: for each even time, the nearest.
    const double first = kept.front()->seconds;
    const double step = (kept.back()->seconds - first) / static_cast<double>(wanted - 1);
    size_t at = 0;
    for (size_t i = 0; i < wanted; ++i) {
      const double target = first + step * static_cast<double>(i);
      // Targets ascend, so the search never steps back; on a tie the later picture wins.
      while (at + 1 < kept.size() &&
             std::fabs(kept[at + 1]->seconds - target) <= std::fabs(kept[at]->seconds - target)) {
        ++at;
      }
      shown[stream].push_back(kept[at]);
    }
  }
  return shown;
}

std::vector<double> ContactSheet::ShownSeconds(uint32_t stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<double> seconds;
  const std::vector<std::vector<const Sample*>> shown = Shown();
  if (stream < shown.size()) {
    for (const Sample* sample : shown[stream]) seconds.push_back(sample->seconds);
  }
  return seconds;
}

void ContactSheet::SizeFor(const std::vector<std::vector<const Sample*>>& shown, unsigned& width,
                           unsigned& height) const {
  unsigned rows = 0;
  // Five pictures of one stream need (5 + 3) / 4 = 2 rows. With several streams, one without
  // pictures still has its row.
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
