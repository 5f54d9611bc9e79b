// The contact sheet of a run: Motion JPEG pictures taken at even intervals
// of each stream while it runs, put at the end into one JPEG file as a grid
// of 160x120 cells, each labelled with its stream, its number in the stream
// and its time since the run began.
//
// Sampling keeps several times the pictures a stream shows (kKeptPerShown):
// every picture at first, then one whenever a new interval begins; when too
// many are kept every other one goes and the interval doubles, so the kept
// ones stay evenly spread over a run of any length. The sheet shows, for each of its
// evenly spaced times from the first kept picture to the last, the kept
// picture nearest that time; with many more kept than shown, the shown
// ones lie within a small part of a gap of their even times.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ContactSheet {
public:
  using Clock = std::chrono::steady_clock;

  static constexpr unsigned kCellWidth = 160;
  static constexpr unsigned kCellHeight = 120;
  static constexpr unsigned kLabelHeight = 14;
  static constexpr unsigned kMargin = 8;
  // One stream: 12 pictures, 4 a row. Several: one row of 6 per stream.
  static constexpr unsigned kSingleStreamPictures = 12;
  static constexpr unsigned kSingleStreamColumns = 4;
  static constexpr unsigned kPicturesPerStreamRow = 6;
  static constexpr unsigned kKeptPerShown = 8;

  explicit ContactSheet(uint32_t streams);

  // A delivered Motion JPEG picture, the `number`th of its stream (from 1);
  // a copy is kept when its interval is due. Called on the receive threads.
  void Offer(uint32_t stream, uint64_t number, const uint8_t* data, size_t length);
  // The same, `seconds` after the sheet began.
  void Offer(uint32_t stream, uint64_t number, const uint8_t* data, size_t length, double seconds);
  // The times (since the sheet began) of the pictures a stream shows.
  std::vector<double> ShownSeconds(uint32_t stream);

  // Pictures the sheet would show now.
  size_t Pictures();
  // The sheet's size for the pictures kept now.
  void Size(unsigned& width, unsigned& height);
  // Decodes the pictures and writes the sheet as a JPEG file; false with
  // `error` set. Pictures that do not decode leave their cell empty.
  bool Write(const std::string& path, std::string& error);

private:
  struct Sample {
    uint64_t number = 0;
    double seconds = 0;  // since the sheet began
    std::vector<uint8_t> jpeg;
  };
  struct StreamSamples {
    std::vector<Sample> kept;
    Sample latest;        // the latest picture when it is not kept (empty: none)
    double interval = 0;  // seconds between samples; 0: every picture, until the first thinning
    double nextDue = 0;
  };

  unsigned PicturesPerStream() const;
  unsigned Columns() const;
  // The samples each stream shows, evenly chosen from those kept.
  std::vector<std::vector<const Sample*>> Shown() const;
  void SizeFor(const std::vector<std::vector<const Sample*>>& shown, unsigned& width,
               unsigned& height) const;

  const uint32_t streams_;
  const Clock::time_point started_;
  std::mutex mutex_;
  std::vector<StreamSamples> samples_;
};
