/*
 * Turns movement, lens and preset commands into HTTP GETs whose paths the builder makes for the
 * protocol named on the camera's comport page. HandleCommand runs on the command thread with a
 * request of its own per command; ProcessPresetCommand runs on the caller's thread, waits for the
 * commands queued earlier and then uses the long-lived presetRequest_. An empty path from the
 * builder means that the protocol cannot carry the command. UpdatePtzProtocol reads the comport
 * page and stores the result in detectedProtocol_, which is atomic because both threads use it.
 */
#include "ptz/Group1PTZComm.h"

#include <algorithm>
#include <vector>

#include "common/NumberText.h"
#include "common/Trace.h"
#include "platform/Clock.h"

namespace korvel {

namespace {

// Used by HandleCommand, although the text names the base class's HandleWorkItem.
constexpr const char* kHandleName = "korvel::CGroup1PTZComm::HandleWorkItem";
constexpr const char* kFocusIrisName = "korvel::CGroup1PTZComm::SetFocusIris";
constexpr const char* kPresetName = "korvel::CGroup1PTZComm::ProcessPresetCommand";
constexpr const char* kProtocolName = "korvel::CGroup1PTZComm::UpdatePtzProtocol";
// For a request that failed as a whole; kErrorStatusFormat is for an answer that did come, with an
// unwanted status.
constexpr const char* kNotSentFormat =
    "%s: cannot send HTTP message to %s:%d, message=%s, http status=%d";
constexpr const char* kErrorStatusFormat =
    "%s: HTTP message to %s:%d, message=%s returned error, http status=%d";

// Fields of the host's capability record that this camera fills.
constexpr size_t kFirstSupportedField = 1;
constexpr size_t kLastSupportedField = 5;
constexpr size_t kUnsupportedField = 6;
// Fields 7 and 8 lie between the ranges and are left alone here, because
// CPTZControl::GetCapabilities fills them afterwards.
constexpr size_t kFirstReservedField = 9;
constexpr size_t kLastReservedField = 13;

// 204 passes and 302 does not. UpdatePtzProtocol is stricter and takes 200 alone.
bool IsSuccessStatus(int32_t status) { return status >= 200 && status <= 299; }

}  // namespace

// The preset client takes the camera's settings once, here, while MakeRequest reads them for each
// request. Both see the same values, as the settings are fixed while a PTZ object exists.
CGroup1PTZComm::CGroup1PTZComm(IIPDeviceParams& owner, CTrace* trace)
    : CBasePTZComm(owner),
      trace_(trace),
      presetRequest_(owner.GetAddress().c_str(), owner.GetPort(), owner.GetUserName().c_str(),
                     owner.GetPassword().c_str(), kRequestTimeoutMs, kConnectionLimit, 0) {
  presetRequest_.SetTrace(trace_);
}

// Closing cannot be left to the base destructor: by then HandleCommand's override and this class's
// members are gone, and the thread could still call them.
CGroup1PTZComm::~CGroup1PTZComm() { Close(); }

// A new client per command or protocol ask keeps the command thread away from presetRequest_,
// which a preset command may be using at that moment on another thread.
std::unique_ptr<Web::HttpRequest> CGroup1PTZComm::MakeRequest() {
  IIPDeviceParams& owner = Owner();
  auto request = std::make_unique<Web::HttpRequest>(
      owner.GetAddress().c_str(), owner.GetPort(), owner.GetUserName().c_str(),
      owner.GetPassword().c_str(), kRequestTimeoutMs, kConnectionLimit, 0);
  request->SetTrace(trace_);
  return request;
}

void CGroup1PTZComm::ReportNotSent(const char* logName, const std::string& path, int32_t status) {
  Message(kLevelFailure, kNotSentFormat, logName, Owner().GetAddress().c_str(), Owner().GetPort(),
          path.c_str(), status);
}

void CGroup1PTZComm::HandleCommand(const CWorkItem& command) {
  if (command.params == nullptr) {
    return;
  }
  IIPParams& params = *command.params;
  const std::unique_ptr<Web::HttpRequest> request = MakeRequest();
  Web::HttpRequest* const active = request.get();
  // Declared after the request, so it is destroyed first and the captured pointer does not outlive
  // what it points to.
  CStopSignal::AbortScope abort(CommandStop(), [active] { active->Abort(); });
  std::string path;
  switch (command.type) {
    case kCommandStop:
      path = Builder().BuildStop();
      break;
    case kCommandMove:
      // The path is built first but sent last: with both flags manual, this one request carries
      // automatic focus, automatic iris and then the move.
      path = Builder().BuildMove(command.a, static_cast<int32_t>(command.b));
      // Back to automatic focus and iris before the move goes out.
      SetFocusIris(*request, params, false, false);
      break;
    case kCommandLens:
      // The part being adjusted turns manual and the other keeps its state: focusing while the
      // iris is automatic asks for true and false, so the iris stays automatic. A lens code
      // outside these four leaves both flags alone.
      if (command.a == kLensFocusFar || command.a == kLensFocusNear) {
        SetFocusIris(*request, params, true, params.IsManualIris());
      } else if (command.a == kLensIrisClose || command.a == kLensIrisOpen) {
        SetFocusIris(*request, params, params.IsManualFocus(), true);
      }
      path = Builder().BuildLens(command.a);
      break;
    default:
      break;  // area zoom, centre and unzoom: not on group 1 cameras
  }
  if (path.empty()) {
    return;
  }
  if (!request->SendRequest("GET", path.c_str(), false) && ShouldReport()) {
    ReportNotSent(kHandleName, path, request->GetStatusCode());
  }
}

void CGroup1PTZComm::SetFocusIris(Web::HttpRequest& request, IIPParams& params, bool manualFocus,
                                  bool manualIris) {
  if (!SwitchFlag(
          request, params.IsManualFocus(), manualFocus,
          [&params](bool manual) { params.SetManualFocus(manual); }, Builder().BuildAutoFocus())) {
    return;
  }
  SwitchFlag(
      request, params.IsManualIris(), manualIris,
      [&params](bool manual) { params.SetManualIris(manual); }, Builder().BuildAutoIris());
}

bool CGroup1PTZComm::SwitchFlag(Web::HttpRequest& request, bool manual, bool wanted,
                                const std::function<void(bool)>& store,
                                const std::string& automaticPath) {
  // No change, no traffic: in a series of moves only the first one sends the automatic commands,
  // as the flags then already match.
  if (manual == wanted) {
    return true;
  }
  store(wanted);
  if (wanted) {
    return true;  // the manual command that follows takes the camera out of automatic
  }
  if (automaticPath.empty()) {
    return false;
  }
  if (!request.SendRequest("GET", automaticPath.c_str(), false)) {
    ReportNotSent(kFocusIrisName, automaticPath, request.GetStatusCode());
  }
  // True even when the send failed, which has been reported: the caller still goes on to the other
  // flag and to the command itself.
  return true;
}

bool CGroup1PTZComm::ProcessPresetCommand(uint32_t kind, uint32_t slot) {
  // Built before the wait, so that a command the protocol cannot carry fails at once instead of
  // sitting behind the queue.
  const std::string path = Builder().BuildPreset(kind, slot);
  if (path.empty()) {
    return false;  // no protocol known, or a slot it cannot carry
  }
  // After the moves the host asked for before: a store after a stop stores
  // where the camera stopped. When they do not go out in time, the preset
  // command is withdrawn: it must not overtake them.
  if (!WaitForQueuedCommands()) {
    if (ShouldReport()) {
      Message(kLevelFailure,
              "%s: the commands queued before %s have not gone out to %s:%d; it is withdrawn",
              kPresetName, path.c_str(), Owner().GetAddress().c_str(), Owner().GetPort());
    }
    return false;
  }
  if (!presetRequest_.SendRequest("GET", path.c_str(), false)) {
    if (ShouldReport()) {
      ReportNotSent(kPresetName, path, presetRequest_.GetStatusCode());
    }
    return false;
  }
  const int32_t status = presetRequest_.GetStatusCode();
  if (!IsSuccessStatus(status)) {
    // The camera refused: the preset is not where the host would think.
    if (ShouldReport()) {
      Message(kLevelFailure, kErrorStatusFormat, kPresetName, Owner().GetAddress().c_str(),
              Owner().GetPort(), path.c_str(), status);
    }
    return false;
  }
  return true;
}

// The three preset operations differ only in the kind they pass. True means that the camera
// answered with a 2xx status, not merely that the command went out.
bool CGroup1PTZComm::SetPreposition(uint32_t slot) {
  return ProcessPresetCommand(kPresetStore, slot);
}

bool CGroup1PTZComm::GotoPreposition(uint32_t slot, uint32_t /*value: not used*/) {
  return ProcessPresetCommand(kPresetRecall, slot);
}

bool CGroup1PTZComm::ClearPreposition(uint32_t slot) {
  return ProcessPresetCommand(kPresetDelete, slot);
}

// Gathers the answer piece by piece until no data is left, the size cap is reached or time is up.
// Whatever has arrived by then counts, so only an empty answer fails; a read error fails even
// after some data has come.
bool CGroup1PTZComm::ReadAnswer(Web::HttpRequest& request, std::string& answer) {
  answer.clear();
  // One deadline for the whole answer: a camera sending many small pieces, each in time, could
  // otherwise hold the thread far longer than one time-out.
  const uint64_t deadline = platform::MonotonicMs() + request.GetTimeout();
  std::vector<char> buffer;
  for (;;) {
    const uint32_t available = request.QueryDataAvailable();
    if (available == 0 || answer.size() >= kMaxComportAnswer) {
      return !answer.empty();
    }
    // Above 0, since the test before has ruled out both zero cases, and within the cap: with
    // 65,000 bytes held and 2,000 waiting, 536 are read.
    buffer.resize(std::min<uint32_t>(available, kMaxComportAnswer - answer.size()));
    uint32_t read = 0;
    if (!request.ReadData(buffer.data(), static_cast<uint32_t>(buffer.size()), read)) {
      Message(kLevelFailure, "%s: cannot read response from %s:%d", kProtocolName,
              Owner().GetAddress().c_str(), Owner().GetPort());
      return false;
    }
    answer.append(buffer.data(), read);
    if (read == 0 || platform::MonotonicMs() >= deadline) {
      return !answer.empty();
    }
  }
}

long CGroup1PTZComm::ParseSerialDevice(const std::string& answer) {
  const size_t key = answer.find("serial_device");
  // A missing key makes equals npos too, so the one test below covers a missing key and a missing
  // equals sign.
  const size_t equals = key == std::string::npos ? key : answer.find('=', key);
  if (equals == std::string::npos) {
    return 0;
  }
  // For "serial_device=2" and a line feed, equals is 13 and end is 15, which leaves the single
  // character 2. Without an end mark end is npos, and substr cuts the huge length down to the rest
  // of the text.
  const size_t end = answer.find_first_of("<\r\n", equals + 1);
  return ReadNumber(answer.substr(equals + 1, end - equals - 1).c_str());
}

void CGroup1PTZComm::AbortForClose() {
  CBasePTZComm::AbortForClose();
  // CommandStop does not reach this client, because preset commands run on the caller's thread and
  // register nothing with it.
  presetRequest_.Abort();
}

// True means that the page was read, not that a protocol is known; callers look at
// detectedProtocol_ afterwards. A failed ask leaves the earlier value standing.
bool CGroup1PTZComm::UpdatePtzProtocol() {
  const std::unique_ptr<Web::HttpRequest> request = MakeRequest();
  Web::HttpRequest* const active = request.get();
  // On the command thread the ask ends with a stop; on the caller's thread
  // (before the command thread runs) its own time-outs bound it.
  std::unique_ptr<CStopSignal::AbortScope> abort;
  if (OnCommandThread()) {
    abort = std::make_unique<CStopSignal::AbortScope>(CommandStop(), [active] { active->Abort(); });
  }
  if (!request->SendRequest("GET", kComportPath, false)) {
    Message(kLevelFailure, kNotSentFormat, kProtocolName, Owner().GetAddress().c_str(),
            Owner().GetPort(), kComportPath, request->GetStatusCode());
    return false;
  }
  const int32_t status = request->GetStatusCode();
  if (status != 200) {
    Message(kLevelFailure, kErrorStatusFormat, kProtocolName, Owner().GetAddress().c_str(),
            Owner().GetPort(), kComportPath, status);
    return false;
  }
  std::string answer;
  if (!ReadAnswer(*request, answer)) {
    return false;
  }
  const long device = ParseSerialDevice(answer);
  // 0, which ParseSerialDevice also gives for a page without the key, sets the protocol back to
  // unknown, while a value such as 7 changes nothing.
  if (device == kProtocolUnknown || device == kProtocolShort || device == kProtocolPelcoD) {
    detectedProtocol_.store(static_cast<int32_t>(device));
  }
  return true;
}

bool CGroup1PTZComm::IsPtzSupported() { return EnsureProtocol() != kProtocolUnknown; }

int32_t CGroup1PTZComm::GetPtzProtocol() {
  // The order of the tests matters: ClaimProtocolAsk uses up the turn to ask, so it is called only
  // while no protocol is known. CPTZControl::Init comes here before Open, when no command thread
  // runs yet.
  if (detectedProtocol_.load() == kProtocolUnknown && ClaimProtocolAsk()) {
    UpdatePtzProtocol();
  }
  return detectedProtocol_.load();
}

// Makes no claim of its own, unlike GetPtzProtocol: how often the camera is asked is up to
// EnsureProtocol.
int32_t CGroup1PTZComm::AskProtocol() {
  UpdatePtzProtocol();
  return detectedProtocol_.load();
}

// The record is the same whatever the protocol, even when none is known. Field 0 is not written
// and keeps the caller's value.
int32_t CGroup1PTZComm::GetCapabilities(PTZCapabilities* record) {
  if (record == nullptr) {
    return PTZ_ERR_ARGUMENT;
  }
  for (size_t field = kFirstSupportedField; field <= kLastSupportedField; ++field) {
    record->field[field] = 1;
  }
  record->field[kUnsupportedField] = 0;
  for (size_t field = kFirstReservedField; field <= kLastReservedField; ++field) {
    record->field[field] = 0;
  }
  return PTZ_OK;
}

}  // namespace korvel
