#include "platform/HttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/Clock.h"
#include "platform/HttpText.h"

namespace platform {

namespace {

// libcurl's global set-up, done once on first use (no work at load time).
bool InitialiseCurlOnce() {
  static std::once_flag once;
  static bool initialised = false;
  std::call_once(once, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return initialised;
}

using http_limits::kDrainWaitMs;
using http_limits::kFallbackTimeoutMs;
using http_limits::kRequestTimeouts;

// A failed transfer's result in the words of a trace.
constexpr http_failure::Meaning kFailureWords[] = {
    {CURLE_OK, http_failure::kNone},
    {CURLE_COULDNT_CONNECT, http_failure::kConnectionRefused},
    {CURLE_COULDNT_RESOLVE_HOST, http_failure::kHostNotFound},
    {CURLE_OPERATION_TIMEDOUT, http_failure::kNoAnswerInTime},
    {CURLE_URL_MALFORMAT, http_failure::kRefusedBeforeSending},
    {CURLE_GOT_NOTHING, http_failure::kConnectionDropped},
    {CURLE_RECV_ERROR, http_failure::kConnectionDropped},
    {CURLE_SEND_ERROR, http_failure::kConnectionDropped},
    {CURLE_WEIRD_SERVER_REPLY, http_failure::kNotHttp},
};

const char* DescribeFailure(CURLcode result) {
  return http_failure::WordsFor(result, kFailureWords);
}

}  // namespace

struct HttpTransfer::State {
  enum class Phase { Idle, Running, Done };

  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* headerList = nullptr;
  bool attached = false;  // the easy handle is in the multi handle

  Phase phase = Phase::Idle;
  CURLcode result = CURLE_OK;
  // Why the last Send failed (empty: it did not).
  const char* failure = http_failure::kNone;
  bool headComplete = false;
  int32_t status = 0;
  uint32_t timeoutMs = kFallbackTimeoutMs;
  // Set from any thread; the thread driving the transfer sees it at its next
  // step (a wait in progress is woken).
  std::atomic<bool> aborted{false};
  // The connection is made (or an idle one was taken): from then on every
  // wait for answer bytes is bounded by the time-out on its own.
  bool connected = false;
  uint64_t lastProgressMs = 0;
  uint64_t requestDeadlineMs = 0;

  // Body bytes [begin, end) of `buffer`; the transfer pauses when full.
  std::vector<char> buffer;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool paused = false;

  std::size_t Buffered() const { return end - begin; }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<State*>(user);
    const std::size_t length = size * count;
    self->lastProgressMs = MonotonicMs();
    if (self->Buffered() == 0) {
      self->begin = self->end = 0;
    }
    if (self->Buffered() != 0 && self->buffer.size() - self->Buffered() < length) {
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;  // libcurl keeps this piece and stops reading
    }
    if (self->buffer.size() - self->end < length) {
      std::memmove(self->buffer.data(), self->buffer.data() + self->begin, self->Buffered());
      self->end -= self->begin;
      self->begin = 0;
    }
    if (self->buffer.size() - self->end < length) {
      // Only when the buffer is empty and libcurl hands over more than its
      // capacity at once (libcurl's own write size bounds this).
      self->buffer.resize(self->end + length);
    }
    std::memcpy(self->buffer.data() + self->end, data, length);
    self->end += length;
    return length;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<State*>(user);
    const std::size_t length = size * count;
    self->lastProgressMs = MonotonicMs();
    const bool blankLine =
        (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
    if (blankLine) {
      long code = 0;
      curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 200 || code < 100) {  // 1xx heads are interim: the real one follows
        self->status = static_cast<int32_t>(code);
        self->headComplete = true;
      }
    }
    return length;
  }

  // Called by libcurl once the connection is there, right before the request
  // goes out.
  static int OnConnected(void* user, char* /*serverIp*/, char* /*localIp*/, int /*serverPort*/,
                         int /*localPort*/) {
    auto* self = static_cast<State*>(user);
    self->connected = true;
    self->lastProgressMs = MonotonicMs();
    return CURL_PREREQFUNC_OK;
  }

  void CollectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        phase = Phase::Done;
        result = message->data.result;
      }
    }
  }

  void Perform() {
    int running = 0;
    curl_multi_perform(multi, &running);
    CollectFinished();
  }

  void Resume() {
    if (paused) {
      paused = false;
      curl_easy_pause(easy, CURLPAUSE_CONT);  // may hand the kept piece over at once
    }
  }

  // Waits until libcurl's sockets or timers need it, at most until the deadline.
  void WaitForActivity(uint64_t deadlineMs) {
    const uint64_t now = MonotonicMs();
    if (now >= deadlineMs) {
      return;
    }
    long waitMs = static_cast<long>(std::min<uint64_t>(deadlineMs - now, 1000));
    long curlWantsMs = -1;
    curl_multi_timeout(multi, &curlWantsMs);
    if (curlWantsMs >= 0 && curlWantsMs < waitMs) {
      waitMs = curlWantsMs;
    }
    if (waitMs > 0) {
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
  }

  // Drives the transfer until `ready` holds, the transfer ends, it is
  // aborted or the deadline passes. Returns `ready()` at the end.
  template <typename Ready, typename Deadline>
  bool PumpUntil(Deadline deadline, Ready ready) {
    for (;;) {
      Perform();
      if (ready() || phase != Phase::Running) {
        return ready();
      }
      const uint64_t until = deadline();
      if (aborted.load() || MonotonicMs() >= until) {
        return false;
      }
      WaitForActivity(until);
    }
  }

  // Until the connection is made, libcurl bounds the connect by the
  // time-out; after it, the answer head must keep coming: no wait for its
  // bytes lasts longer than the time-out.
  uint64_t HeadDeadline() const {
    return connected ? std::min(requestDeadlineMs, lastProgressMs + timeoutMs) : requestDeadlineMs;
  }

  // One wait for body bytes: the time-out, within what is left of the request.
  uint64_t BodyWaitDeadline() const {
    return std::min(requestDeadlineMs, MonotonicMs() + timeoutMs);
  }

  // With no body bytes buffered, waits one body wait for some. False when
  // the transfer failed meanwhile (ended now: nothing within the time-out,
  // or aborted); true when bytes came or the body ended.
  bool WaitForBodyBytes() {
    if (Buffered() != 0 || phase != Phase::Running) {
      return true;
    }
    Resume();
    const uint64_t until = BodyWaitDeadline();
    if (!PumpUntil([until] { return until; }, [this] { return Buffered() != 0; }) &&
        phase == Phase::Running) {
      Fail();
      return false;
    }
    return true;
  }

  // Reads and drops the rest of an unread body when it is short and its
  // length is known, waiting a little for it, so the connection stays fit
  // for the next request. A long or open-ended rest is left: the connection
  // is closed instead.
  void DrainShortRemainder() {
    if (phase != Phase::Running || !headComplete || aborted.load()) {
      return;
    }
    curl_off_t length = -1;
    curl_off_t received = 0;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (length < 0 || length - received > static_cast<curl_off_t>(kBodyBufferCapacity)) {
      return;
    }
    const uint64_t deadline = MonotonicMs() + std::min(timeoutMs, kDrainWaitMs);
    while (phase == Phase::Running) {
      begin = end = 0;
      Resume();
      Perform();
      if (phase != Phase::Running || MonotonicMs() >= deadline) {
        break;
      }
      WaitForActivity(deadline);
    }
  }

  void Detach() {
    if (attached) {
      // An unfinished transfer closes its connection here; a finished one
      // leaves it in the connection cache for the next request.
      curl_multi_remove_handle(multi, easy);
      attached = false;
    }
    phase = Phase::Idle;
    begin = end = 0;
    paused = false;
  }

  void Fail() {
    Detach();
    phase = Phase::Done;
    result = CURLE_OPERATION_TIMEDOUT;
  }

  bool Configure(const Request& request);
};

bool HttpTransfer::State::Configure(const Request& request) {
  // The host text has been checked (IsValidHttpHost); the URL API checks it
  // once more, so no host text can change the URL.
  const std::string port = std::to_string(request.port);
  if (curl_url_set(url, CURLUPART_SCHEME, "http", 0) != CURLUE_OK ||
      curl_url_set(url, CURLUPART_HOST, request.host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url, CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url, CURLUPART_PATH, "/", 0) != CURLUE_OK) {
    return false;
  }
  curl_slist_free_all(headerList);
  headerList = nullptr;
  for (const std::string& line : request.headers) {
    curl_slist* extended = curl_slist_append(headerList, line.c_str());
    if (extended == nullptr) {
      return false;
    }
    headerList = extended;
  }

  timeoutMs = request.timeoutMs != 0 ? request.timeoutMs : kFallbackTimeoutMs;
  bool ok = curl_easy_setopt(easy, CURLOPT_CURLU, url) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, request.target.c_str()) == CURLE_OK;
  if (request.verb == "GET") {
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr) == CURLE_OK;
  } else if (request.verb == "HEAD") {
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr) == CURLE_OK;
  } else {
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.verb.c_str()) == CURLE_OK;
  }
  ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList) == CURLE_OK;
  // Basic only: the credentials go out with the request, no 401 round trip.
  ok =
      ok && curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_USERNAME, request.userName.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str()) == CURLE_OK;
  ok = ok &&
       curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs)) == CURLE_OK;
  return ok;
}

HttpTransfer::HttpTransfer(uint32_t connectionLimit) : state_(std::make_unique<State>()) {
  if (!InitialiseCurlOnce()) {
    return;
  }
  State& s = *state_;
  s.buffer.resize(kBodyBufferCapacity);
  s.multi = curl_multi_init();
  s.easy = curl_easy_init();
  s.url = curl_url();
  if (s.multi == nullptr || s.easy == nullptr || s.url == nullptr) {
    return;
  }
  curl_multi_setopt(s.multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(connectionLimit));
  // Options that hold for every request of this object. No proxy and no
  // signals: the library reads no environment and must not disturb the host.
  curl_easy_setopt(s.easy, CURLOPT_PROXY, "");
  curl_easy_setopt(s.easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(s.easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(s.easy, CURLOPT_PROTOCOLS_STR, "http");
  // Destroying a request never waits for a host-name lookup still in progress.
  curl_easy_setopt(s.easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(s.easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(s.easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &State::OnBody);
  curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(s.easy, CURLOPT_HEADERFUNCTION, &State::OnHeader);
  curl_easy_setopt(s.easy, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(s.easy, CURLOPT_PREREQFUNCTION, &State::OnConnected);
  curl_easy_setopt(s.easy, CURLOPT_PREREQDATA, &s);
}

HttpTransfer::~HttpTransfer() {
  State& s = *state_;
  s.Detach();
  if (s.easy != nullptr) curl_easy_cleanup(s.easy);
  if (s.multi != nullptr) curl_multi_cleanup(s.multi);
  if (s.url != nullptr) curl_url_cleanup(s.url);
  curl_slist_free_all(s.headerList);
}

bool HttpTransfer::IsValid() const {
  return state_->multi != nullptr && state_->easy != nullptr && state_->url != nullptr;
}

void HttpTransfer::Abort() {
  State& s = *state_;
  s.aborted.store(true);
  if (s.multi != nullptr) {
    curl_multi_wakeup(s.multi);
  }
}

bool HttpTransfer::Send(const Request& request, int32_t& statusCode) {
  if (!IsValid()) {
    return false;
  }
  State& s = *state_;
  if (s.aborted.load()) {
    s.failure = http_failure::kAborted;
    return false;
  }
  s.DrainShortRemainder();
  s.Detach();
  s.phase = State::Phase::Done;
  s.result = CURLE_URL_MALFORMAT;
  s.failure = DescribeFailure(s.result);
  if (!IsSendable(request) || !s.Configure(request)) {
    return false;
  }
  s.failure = http_failure::kNone;

  s.headComplete = false;
  s.status = 0;
  s.result = CURLE_OK;
  s.connected = false;
  s.lastProgressMs = MonotonicMs();
  s.requestDeadlineMs = s.lastProgressMs + kRequestTimeouts * s.timeoutMs;
  if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) {
    s.failure = DescribeFailure(CURLE_FAILED_INIT);
    return false;
  }
  s.attached = true;
  s.phase = State::Phase::Running;
  if (!s.PumpUntil([&s] { return s.HeadDeadline(); }, [&s] { return s.headComplete; })) {
    const bool ended = s.phase == State::Phase::Done;
    s.failure = s.aborted.load()                ? http_failure::kAborted
                : ended && s.result != CURLE_OK ? DescribeFailure(s.result)
                                                : DescribeFailure(CURLE_OPERATION_TIMEDOUT);
    s.Fail();
    return false;
  }
  statusCode = s.status;
  return true;
}

const char* HttpTransfer::LastFailure() const {
  return state_ ? state_->failure : http_failure::kNone;
}

// libcurl hands a refusal of the credentials over as the 401 answer itself.
bool HttpTransfer::LastFailureWasLogin() const { return false; }

bool HttpTransfer::HasTransfer() const { return state_->phase != State::Phase::Idle; }

bool HttpTransfer::EndIfAborted() {
  State& s = *state_;
  if (!s.aborted.load()) {
    return false;
  }
  s.Fail();
  return true;
}

std::size_t HttpTransfer::WaitForBody() {
  State& s = *state_;
  s.WaitForBodyBytes();
  return s.Buffered();
}

bool HttpTransfer::TakeBody(char* buffer, std::size_t size, std::size_t& bytesRead) {
  State& s = *state_;
  if (!s.WaitForBodyBytes()) {
    return false;
  }
  if (s.Buffered() == 0) {
    return s.result == CURLE_OK;  // the end of the body, or the transfer failed
  }
  bytesRead = std::min(size, s.Buffered());
  std::memcpy(buffer, s.buffer.data() + s.begin, bytesRead);
  s.begin += bytesRead;
  if (s.Buffered() == 0 && s.phase == State::Phase::Running) {
    s.Resume();
  }
  return true;
}

}  // namespace platform
