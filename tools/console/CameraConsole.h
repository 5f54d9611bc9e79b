// One camera as the web server sees it: its state for the page, its latest
// picture and the page's actions. The server's side knows no host
// interface; CameraSession implements this on the driver.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "JsonWriter.h"
#include "KeptPicture.h"

// What an action came to: an HTTP status for the page and a line that says
// what was done, with the driver's result code where there is one.
struct ActionResult {
  int status = 200;
  std::string text;
  bool hasCode = false;
  int32_t code = 0;
};

// The stream settings the page asks for (its explicit change).
struct StreamChange {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t framePeriodMs = 0;
  uint16_t quality = 0;
};

class CameraConsole {
public:
  virtual ~CameraConsole() = default;

  // The camera's object of the page's state.
  virtual void WriteState(JsonWriter& json) = 0;
  // Whether the stream is Motion JPEG, which the page shows live.
  virtual bool ShowsPictures() const = 0;
  virtual bool WaitForPicture(uint64_t after, std::chrono::milliseconds timeout,
                              KeptPicture& picture) = 0;

  virtual ActionResult SetRelay(uint32_t index, bool on) = 0;
  virtual ActionResult Ptz(const std::string& action, bool press, int32_t speed,
                           const std::string& viewer) = 0;
  virtual ActionResult Preset(const std::string& action, const std::string& name,
                              const std::string& to) = 0;
  virtual ActionResult ChangeStream(const StreamChange& change) = 0;
  // The page of `viewer` is gone.
  virtual void ViewerLeft(const std::string& viewer) = 0;
};
