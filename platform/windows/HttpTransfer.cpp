// The HTTP transfer over WinHTTP, used in its asynchronous mode: every step
// (send, response head, data available, read) is started and then waited
// for on an event, together with the abort event and the step's deadline.
// So the waits are bounded by this code's own clock, and Abort never touches
// a WinHTTP handle from a foreign thread: it only sets the abort event. The
// thread that drives the transfer wakes, closes the request handle itself
// (which cancels the step in progress) and returns at once. What WinHTTP's
// notifications of that handle write to (the step's event and results, the
// read buffer) is an object of its own, which keeps itself alive until
// WinHTTP reports the handle closed: a late notification never meets freed
// memory or the next request, and no handle is used by one thread after
// another closed it.
//
// A request that goes out on a kept-alive connection which the camera has
// just closed gets no answer; it goes out once more on a fresh connection,
// as libcurl does on Linux.
//
// WinHTTP calls back on threads of its own, which may still run when a
// handle is closed. So that none of them meets unloaded code when the host
// unloads this library: only request handles carry the callback, a request
// handle's close waits (briefly) for its closing notification, the last,
// and WinHTTP itself is pinned in the process once it is used.
#include "platform/HttpTransfer.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/Clock.h"
#include "platform/HttpText.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/WideText.h"

namespace platform {

namespace {

using http_limits::kDrainWaitMs;
using http_limits::kFallbackTimeoutMs;
using http_limits::kRequestTimeouts;

// How long the close of a request handle waits for WinHTTP's notification
// that the handle is closed; it comes at once unless WinHTTP is stuck, and
// the exchange outlives the wait in any case.
constexpr DWORD kHandleClosingWaitMs = 500;

constexpr DWORD kRequestNotifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                        WINHTTP_CALLBACK_FLAG_HANDLES |
                                        WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER;

// Keeps WinHTTP loaded until the process ends: its threads may still be on
// their way out of it when this library, which holds the only reference,
// is unloaded.
void PinWinHttp() {
  static const bool pinned = [] {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"winhttp.dll", &module) != FALSE;
  }();
  (void)pinned;
}

// The words of a trace for a failed step's WinHTTP error.
constexpr http_failure::Meaning kErrorWords[] = {
    {ERROR_SUCCESS, http_failure::kNone},
    {ERROR_WINHTTP_CANNOT_CONNECT, http_failure::kConnectionRefused},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, http_failure::kHostNotFound},
    {ERROR_WINHTTP_TIMEOUT, http_failure::kNoAnswerInTime},
    {ERROR_TIMEOUT, http_failure::kNoAnswerInTime},
    {WSAETIMEDOUT, http_failure::kNoAnswerInTime},
    {ERROR_WINHTTP_CONNECTION_ERROR, http_failure::kConnectionDropped},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, http_failure::kNotHttp},
    {ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, http_failure::kNotHttp},
    {ERROR_WINHTTP_LOGIN_FAILURE, http_failure::kLoginFailed},
    {ERROR_WINHTTP_OPERATION_CANCELLED, http_failure::kAborted},
};

const char* DescribeError(DWORD error) {
  return http_failure::WordsFor(static_cast<long>(error), kErrorWords);
}

// An unnamed event, not signalled; invalid when the system refuses.
windows::ScopedHandle NewEvent(bool manualReset) {
  return windows::ScopedHandle(CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr));
}

// A WinHTTP session or connection handle that closes itself. (The request
// handle is closed by State::CloseRequest, which waits for its closing.)
class InternetHandle {
public:
  InternetHandle() = default;
  ~InternetHandle() { Reset(nullptr); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  void Reset(HINTERNET handle) {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    handle_ = handle;
  }
  HINTERNET Get() const { return handle_; }

private:
  HINTERNET handle_ = nullptr;
};

bool SetNumberOption(HINTERNET handle, DWORD option, DWORD value) {
  return WinHttpSetOption(handle, option, &value, sizeof(value)) != FALSE;
}

// What the notifications of one request handle write to: the end of the step
// under way and the body bytes read. It holds itself (keepAlive) from the
// moment the handle has it as its context until WinHTTP reports the handle
// closed, the last notification of a handle.
struct Exchange {
  windows::ScopedHandle stepDone = NewEvent(false);
  windows::ScopedHandle closed = NewEvent(true);  // set by the handle's closing notification
  std::atomic<DWORD> stepError{ERROR_SUCCESS};
  std::atomic<DWORD> stepBytes{0};
  // The request opened a connection of its own (none was kept for it).
  std::atomic<bool> connectedAnew{false};
  // WinHTTP reads body bytes only into this buffer, never into a caller's,
  // so a read that is given up cannot write where it should not.
  std::vector<char> buffer;
  std::shared_ptr<Exchange> keepAlive;

  static void CALLBACK OnStatus(HINTERNET /*handle*/, DWORD_PTR context, DWORD status, void* info,
                                DWORD length) {
    auto* self = reinterpret_cast<Exchange*>(context);
    if (self == nullptr) {
      return;  // before the handle has its context
    }
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER:
        self->connectedAnew.store(true);
        break;
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        self->CompleteStep(ERROR_SUCCESS, 0);
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        self->CompleteStep(ERROR_SUCCESS, *static_cast<DWORD*>(info));
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        self->CompleteStep(ERROR_SUCCESS, length);
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        self->CompleteStep(static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError, 0);
        break;
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: {
        // May free the exchange when it goes: nothing touches it after this.
        const std::shared_ptr<Exchange> last = std::move(self->keepAlive);
        SetEvent(last->closed.Get());
        break;
      }
      default:
        break;
    }
  }

  void CompleteStep(DWORD error, DWORD bytes) {
    stepError.store(error);
    stepBytes.store(bytes);
    SetEvent(stepDone.Get());
  }
};

}  // namespace

struct HttpTransfer::State {
  enum class Phase { Idle, Running, Done };
  enum class StepEnd { Completed, Failed, TimedOut, Aborted };

  InternetHandle session;
  InternetHandle connection;
  std::wstring connectedHost;
  uint16_t connectedPort = 0;
  HINTERNET request = nullptr;
  std::shared_ptr<Exchange> exchange;  // of the open request handle

  windows::ScopedHandle abortEvent = NewEvent(true);
  std::atomic<bool> aborted{false};

  Phase phase = Phase::Idle;
  bool failed = false;  // the transfer ended in a failure, not at the body's end
  const char* failure = http_failure::kNone;
  bool loginFailure = false;
  uint32_t timeoutMs = kFallbackTimeoutMs;
  uint64_t requestDeadlineMs = 0;
  // The declared body length (-1: none), and how much of it has come.
  int64_t contentLength = -1;
  int64_t received = 0;

  // Body bytes [begin, end) of the exchange's buffer.
  std::size_t begin = 0;
  std::size_t end = 0;

  std::size_t Buffered() const { return end - begin; }

  // Starts one step with `start` and waits for its end, the abort or the
  // deadline. `error` is WinHTTP's error of a failed step.
  template <typename Start>
  StepEnd RunStep(Start start, uint64_t deadlineMs, DWORD& bytes, DWORD& error) {
    bytes = 0;
    error = ERROR_SUCCESS;
    ResetEvent(exchange->stepDone.Get());
    if (aborted.load()) {
      return StepEnd::Aborted;
    }
    if (!start()) {
      error = GetLastError();
      return StepEnd::Failed;
    }
    const HANDLE events[] = {exchange->stepDone.Get(), abortEvent.Get()};
    for (;;) {
      const uint64_t now = MonotonicMs();
      const DWORD waitMs =
          now >= deadlineMs ? 0 : static_cast<DWORD>(std::min<uint64_t>(deadlineMs - now, 60000));
      const DWORD woken = WaitForMultipleObjects(2, events, FALSE, waitMs);
      if (woken == WAIT_OBJECT_0) {
        error = exchange->stepError.load();
        bytes = exchange->stepBytes.load();
        return error == ERROR_SUCCESS ? StepEnd::Completed : StepEnd::Failed;
      }
      if (woken == WAIT_OBJECT_0 + 1) {
        return StepEnd::Aborted;
      }
      if (woken != WAIT_TIMEOUT) {
        error = GetLastError();
        return StepEnd::Failed;
      }
      if (MonotonicMs() >= deadlineMs) {
        return StepEnd::TimedOut;
      }
    }
  }

  // Closes the request handle, which cancels a step in progress, and waits
  // a little for its closing notification; its exchange lives on until
  // WinHTTP is done with it.
  void CloseRequest() {
    begin = end = 0;
    if (request != nullptr) {
      WinHttpCloseHandle(request);
      request = nullptr;
      if (exchange != nullptr) {  // the handle holds it: a notification will come
        WaitForSingleObject(exchange->closed.Get(), kHandleClosingWaitMs);
      }
    }
    exchange.reset();
  }

  // Ends the transfer as failed: the request is closed (and with it a
  // connection that has an unread answer on it).
  void Fail(StepEnd stepEnd, DWORD error) {
    CloseRequest();
    phase = Phase::Done;
    failed = true;
    if (stepEnd == StepEnd::Aborted || aborted.load()) {
      failure = http_failure::kAborted;
    } else if (stepEnd == StepEnd::TimedOut) {
      failure = http_failure::kNoAnswerInTime;
    } else {
      failure = DescribeError(error);
      loginFailure = error == ERROR_WINHTTP_LOGIN_FAILURE;
    }
  }

  // Waits for body bytes until `deadlineMs` and reads what has come into the
  // buffer. False when the transfer failed; at the end of the body the phase
  // becomes Done.
  bool Fill(uint64_t deadlineMs) {
    begin = end = 0;
    DWORD available = 0;
    DWORD error = ERROR_SUCCESS;
    StepEnd stepEnd =
        RunStep([this] { return WinHttpQueryDataAvailable(request, nullptr) != FALSE; }, deadlineMs,
                available, error);
    if (stepEnd != StepEnd::Completed) {
      Fail(stepEnd, error);
      return false;
    }
    if (available == 0) {
      return EndBody();
    }
    std::vector<char>& buffer = exchange->buffer;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(available, buffer.size()));
    DWORD read = 0;
    stepEnd = RunStep(
        [this, &buffer, wanted] {
          return WinHttpReadData(request, buffer.data(), wanted, nullptr) != FALSE;
        },
        deadlineMs, read, error);
    if (stepEnd != StepEnd::Completed) {
      Fail(stepEnd, error);
      return false;
    }
    if (read == 0) {
      return EndBody();
    }
    end = std::min<std::size_t>(read, buffer.size());
    received += static_cast<int64_t>(end);
    return true;
  }

  // The body has ended. Short of its declared length it ended because the
  // connection did (WinHTTP may report that as a plain end): a failure, as
  // on Linux, not a complete body.
  bool EndBody() {
    if (contentLength >= 0 && received < contentLength) {
      Fail(StepEnd::Failed, ERROR_WINHTTP_CONNECTION_ERROR);
      return false;
    }
    phase = Phase::Done;
    return true;
  }

  // One wait for body bytes: the time-out, within what is left of the request.
  uint64_t BodyWaitDeadline() const {
    return std::min(requestDeadlineMs, MonotonicMs() + timeoutMs);
  }

  // Reads and drops the rest of an unread body when it is short and its
  // length is known, waiting a little for it, so the connection stays fit
  // for the next request. A long or open-ended rest is left: the connection
  // is closed with the request instead.
  void DrainShortRemainder() {
    if (phase != Phase::Running || aborted.load() || contentLength < 0 ||
        contentLength - received > static_cast<int64_t>(kBodyBufferCapacity)) {
      return;
    }
    const uint64_t deadline = MonotonicMs() + std::min(timeoutMs, kDrainWaitMs);
    while (phase == Phase::Running && Fill(deadline)) {
    }
  }

  bool Connect(const std::wstring& host, uint16_t port) {
    if (connection.Get() != nullptr && host == connectedHost && port == connectedPort) {
      return true;
    }
    connection.Reset(WinHttpConnect(session.Get(), host.c_str(), port, 0));
    connectedHost = host;
    connectedPort = port;
    return connection.Get() != nullptr;
  }

  // A failed head that is worth one more try: the request went out on a
  // kept-alive connection (it opened none of its own), which turned out
  // dead without an answer, as when the camera closes an idle connection
  // just as the request is sent.
  bool MetDeadKeptConnection(StepEnd stepEnd, DWORD error) const {
    return stepEnd == StepEnd::Failed && !aborted.load() && !exchange->connectedAnew.load() &&
           (error == ERROR_WINHTTP_CONNECTION_ERROR ||
            error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
  }

  bool OpenRequest(const Request& request);
  StepEnd SendForHead(const std::wstring& headers, DWORD& error);
  bool ReceiveHead(const Request& request, const std::wstring& headers, int32_t& statusCode);
};

bool HttpTransfer::State::OpenRequest(const Request& wanted) {
  std::wstring verb;
  std::wstring target;
  std::wstring userAgent;
  std::wstring userName;
  std::wstring password;
  if (!windows::ToWide(wanted.verb, verb) || !windows::ToWide(wanted.target, target) ||
      !windows::ToWide(wanted.userAgent, userAgent) ||
      !windows::ToWide(wanted.userName, userName) || !windows::ToWide(wanted.password, password)) {
    return false;
  }
  // The target goes out exactly as given: it has been checked, and WinHTTP
  // escapes nothing in it.
  const DWORD flags =
      WINHTTP_FLAG_REFRESH | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  auto fresh = std::make_shared<Exchange>();
  if (fresh->stepDone.Get() == nullptr || fresh->closed.Get() == nullptr) {
    return false;
  }
  fresh->buffer.resize(kBodyBufferCapacity);
  request = WinHttpOpenRequest(connection.Get(), verb.c_str(), target.c_str(), nullptr,
                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (request == nullptr) {
    return false;
  }
  // The callback on this handle alone: the session and the connection
  // report nothing, so nothing of theirs calls into this library later.
  if (WinHttpSetStatusCallback(request, &Exchange::OnStatus, kRequestNotifications, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    return false;
  }
  Exchange* context = fresh.get();
  if (WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context)) == FALSE) {
    return false;  // closed by the caller; without a context no notification reaches it
  }
  exchange = fresh;
  exchange->keepAlive = fresh;  // released by the handle's closing notification
  const int timeout = static_cast<int>(timeoutMs);
  // The connect, the send and each receive have the time-out each; the
  // response head as a whole is bounded by the request's time, as every
  // wait here is by this code's own clock.
  bool ok = WinHttpSetTimeouts(request, timeout, timeout, timeout, timeout) != FALSE;
  SetNumberOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                  static_cast<DWORD>(kRequestTimeouts * timeoutMs));
  // Neither redirects nor cookies: each request goes where it was sent, as
  // it was built.
  ok = ok && SetNumberOption(request, WINHTTP_OPTION_DISABLE_FEATURE,
                             WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES);
  // The user agent goes out as a header line of its own (a session's agent
  // is fixed when it is opened; this one opens before it is known).
  const std::wstring agentLine = L"User-Agent: " + userAgent;
  const DWORD agentFlags = userAgent.empty()
                               ? WINHTTP_ADDREQ_FLAG_REPLACE
                               : WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE;
  if (WinHttpAddRequestHeaders(request, agentLine.c_str(), static_cast<DWORD>(agentLine.size()),
                               agentFlags) == FALSE) {
    ok = ok && userAgent.empty();  // no header to take away is no failure
  }
  // Basic only: the credentials go out with the request itself.
  ok = ok && WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                                   userName.c_str(), password.c_str(), nullptr) != FALSE;
  std::fill(password.begin(), password.end(), L'\0');
  return ok;
}

// Sends the open request and waits for its response head.
HttpTransfer::State::StepEnd HttpTransfer::State::SendForHead(const std::wstring& headers,
                                                              DWORD& error) {
  DWORD bytes = 0;
  const DWORD headersLength = static_cast<DWORD>(headers.size());
  const wchar_t* headerText = headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str();
  const auto context = reinterpret_cast<DWORD_PTR>(exchange.get());
  StepEnd stepEnd = RunStep(
      [&] {
        return WinHttpSendRequest(request, headerText, headersLength, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                  context) != FALSE;
      },
      requestDeadlineMs, bytes, error);
  if (stepEnd == StepEnd::Completed) {
    stepEnd = RunStep([this] { return WinHttpReceiveResponse(request, nullptr) != FALSE; },
                      requestDeadlineMs, bytes, error);
  }
  return stepEnd;
}

bool HttpTransfer::State::ReceiveHead(const Request& wanted, const std::wstring& headers,
                                      int32_t& statusCode) {
  DWORD error = ERROR_SUCCESS;
  StepEnd stepEnd = SendForHead(headers, error);
  if (MetDeadKeptConnection(stepEnd, error)) {
    // Once more, on a fresh connection: the dead one is gone from the pool.
    CloseRequest();
    if (!OpenRequest(wanted)) {
      Fail(stepEnd, error);
      return false;
    }
    stepEnd = SendForHead(headers, error);
  }
  if (stepEnd != StepEnd::Completed) {
    Fail(stepEnd, error);
    return false;
  }
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                          WINHTTP_NO_HEADER_INDEX) == FALSE) {
    Fail(StepEnd::Failed, ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    return false;
  }
  DWORD length = 0;
  size = sizeof(length);
  contentLength =
      WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &length, &size,
                          WINHTTP_NO_HEADER_INDEX) != FALSE
          ? static_cast<int64_t>(length)
          : -1;
  // No body follows these answers, whatever length their head declares.
  if (wanted.verb == "HEAD" || status == 204 || status == 304) {
    contentLength = -1;
  }
  statusCode = static_cast<int32_t>(status);
  return true;
}

HttpTransfer::HttpTransfer(uint32_t connectionLimit) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (s.abortEvent.Get() == nullptr) {
    return;
  }
  // No proxy: the library reads no system setting and talks to the camera.
  // The user agent goes with each request.
  s.session.Reset(WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  if (s.session.Get() == nullptr) {
    return;
  }
  PinWinHttp();
  SetNumberOption(s.session.Get(), WINHTTP_OPTION_MAX_CONNS_PER_SERVER, connectionLimit);
  SetNumberOption(s.session.Get(), WINHTTP_OPTION_MAX_CONNS_PER_1_0_SERVER, connectionLimit);
}

HttpTransfer::~HttpTransfer() {
  State& s = *state_;
  s.CloseRequest();
  s.connection.Reset(nullptr);
  s.session.Reset(nullptr);
}

bool HttpTransfer::IsValid() const { return state_->session.Get() != nullptr; }

void HttpTransfer::Abort() {
  State& s = *state_;
  s.aborted.store(true);
  if (s.abortEvent.Get() != nullptr) {
    SetEvent(s.abortEvent.Get());
  }
}

bool HttpTransfer::Send(const Request& request, int32_t& statusCode) {
  if (!IsValid()) {
    return false;
  }
  State& s = *state_;
  s.loginFailure = false;
  if (s.aborted.load()) {
    s.failure = http_failure::kAborted;
    return false;
  }
  s.DrainShortRemainder();
  s.CloseRequest();
  s.phase = State::Phase::Done;
  s.failed = true;
  s.failure = http_failure::kRefusedBeforeSending;
  if (!IsSendable(request)) {
    return false;
  }
  std::wstring host;
  std::wstring headers;
  for (const std::string& line : request.headers) {
    std::wstring wide;
    if (!windows::ToWide(line, wide)) {
      return false;
    }
    headers += wide + L"\r\n";
  }
  s.timeoutMs = request.timeoutMs != 0 ? request.timeoutMs : kFallbackTimeoutMs;
  if (!windows::ToWide(request.host, host) || !s.Connect(host, request.port) ||
      !s.OpenRequest(request)) {
    s.CloseRequest();
    return false;
  }
  s.failure = http_failure::kNone;
  s.failed = false;
  s.contentLength = -1;
  s.received = 0;
  s.requestDeadlineMs = MonotonicMs() + kRequestTimeouts * s.timeoutMs;
  if (!s.ReceiveHead(request, headers, statusCode)) {
    return false;
  }
  s.phase = State::Phase::Running;
  return true;
}

const char* HttpTransfer::LastFailure() const {
  return state_ ? state_->failure : http_failure::kNone;
}

bool HttpTransfer::LastFailureWasLogin() const { return state_ && state_->loginFailure; }

bool HttpTransfer::HasTransfer() const { return state_->phase != State::Phase::Idle; }

bool HttpTransfer::EndIfAborted() {
  State& s = *state_;
  if (!s.aborted.load()) {
    return false;
  }
  if (s.phase != State::Phase::Idle) {
    s.Fail(State::StepEnd::Aborted, ERROR_SUCCESS);
  }
  return true;
}

std::size_t HttpTransfer::WaitForBody() {
  State& s = *state_;
  if (s.Buffered() == 0 && s.phase == State::Phase::Running) {
    s.Fill(s.BodyWaitDeadline());
  }
  return s.Buffered();
}

bool HttpTransfer::TakeBody(char* buffer, std::size_t size, std::size_t& bytesRead) {
  State& s = *state_;
  if (s.Buffered() == 0 && s.phase == State::Phase::Running && !s.Fill(s.BodyWaitDeadline())) {
    return false;
  }
  if (s.Buffered() == 0) {
    return !s.failed;  // the end of the body, or the transfer failed
  }
  bytesRead = std::min(size, s.Buffered());
  std::memcpy(buffer, s.exchange->buffer.data() + s.begin, bytesRead);
  s.begin += bytesRead;
  return true;
}

}  // namespace platform
