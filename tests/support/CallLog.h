// An ordered record of calls that fake host objects receive, shared by the
// objects of one test and safe to add to from several threads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class CallLog {
public:
  void Add(std::string call);
  std::vector<std::string> Calls() const;
  void Clear();

private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace testsupport
