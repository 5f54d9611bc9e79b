// The contact sheet of a run: Motion JPEG pictures taken at even intervals
// of each stream while it runs, put at the end into one JPEG file as a grid
// of 160x120 cells, each labelled with its stream, its number in the stream
// and its time since the run began.
//
// Sampling keeps at most twice the pictures a stream shows: a picture is
// taken whenever a new interval begins, and when too many are kept every
// other one goes and the interval doubles, so the kept ones stay evenly
// spread over a run of any length.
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

  explicit ContactSheet(uint32_t streams);

  // A delivered Motion JPEG picture, the `number`th of its stream (from 1);
  // a copy is kept when its interval is due. Called on the receive threads.
  void Offer(uint32_t stream, uint64_t number, const uint8_t* data, size_t length);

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
    double interval = 0.25;  // seconds between samples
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
