// CPixordDigitalIo: the digital I/O of a Pixord camera over its GPIO pages.
// Each group's pages, keys and delimiters come from the group's class
// (CPixordGroup1DigitalIO, CPixordGroup2DigitalIO). One HTTP client per
// thread: the output client is used only by WriteOutput on the output
// thread, the input client only by ReadInputs on the input thread. A stop
// aborts the client's request under way; an aborted client is replaced by a
// new one at its thread's next request.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http/HttpRequest.h"
#include "io/IOBase.h"

namespace korvel {

// The texts of one camera group's GPIO pages.
struct DigitalIoPages {
  // The page that switches output `number` (from 1) to `value` (0 or 1).
  std::string (*writePath)(uint32_t number, int32_t value);
  // The page that reports every input.
  const char* readPath;
  // The key of input `number` (from 1) in that page's answer.
  std::string (*inputKey)(uint32_t number);
  // Each of these characters ends an entry of the answer.
  const char* entryDelimiters;
};

class CPixordDigitalIo : public CIOBase {
public:
  // Of each HTTP client.
  static constexpr uint32_t kConnectionLimit = 16;
  static constexpr uint32_t kCodePage = 0;
  // Size of each body read.
  static constexpr uint32_t kChunkSize = 8096;

  // `pages` must outlive this object (the groups pass constants).
  CPixordDigitalIo(IDriverContext* driver, uint32_t pollPeriodMs, const DigitalIoPages& pages);
  ~CPixordDigitalIo() override;

  // The state an input's value in the answer stands for: 1 when it holds the
  // character "0" anywhere, otherwise 2 (also for an empty value).
  static int32_t InputStateOf(const std::string& value);

protected:
  // Output `index` + 1 is switched to 0 for state 1 and to 1 for any other
  // state. True when the camera accepted the request.
  bool WriteOutput(uint32_t index, int32_t state) final;
  // One request for all inputs; true when the camera answered it.
  bool ReadInputs(uint32_t count) final;

private:
  // One thread's client, and whether a stop has aborted it.
  struct Client {
    std::unique_ptr<Web::HttpRequest> request;
    std::atomic<bool> aborted{false};
  };

  std::unique_ptr<Web::HttpRequest> MakeClient() const;
  // Sends GET `path` on the thread's client, aborted by `stop`.
  bool Send(Client& client, CStopSignal& stop, const std::string& path, bool readBody,
            std::vector<char>& response);

  const DigitalIoPages& pages_;
  Client output_;
  Client input_;
};

}  // namespace korvel
