/*
 * Runs one HTTP transfer at a time through libcurl's multi interface, with every socket and
 * timeout curl asks for put on the loop. `start` sets up an easy handle on the shared State. curl
 * then calls `on_socket` and `on_timer` to ask for watches and a timer. When those fire, `act`
 * drives curl and looks for the transfer's end. Meanwhile `on_body` collects the body and reports
 * progress. `finish` builds the result, tears everything down through `stop` and posts `done` to
 * the loop. `cancel` has to tell apart a call made from inside `on_body` from any other call.
 */
#include "platform/http/http_download.h"

#include <curl/curl.h>

#include <map>
#include <mutex>

namespace platform {

namespace {

// `call_once` makes sure `curl_global_init` runs a single time, even when State objects are made
// from several threads.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// All the per-transfer state, kept behind a pointer so that its address stays fixed: curl holds
// `this` as user data for the socket, timer and write callbacks.
struct CurlDownload::State {
  Loop& loop;
  DownloadLimits limits;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  // Maps each socket curl asked about to its loop watch, so that a later request for the same
  // socket can replace the watch.
  std::map<curl_socket_t, WatchId> watches;
  std::optional<TimerId> timer;
  Progress progress;
  Done done;
  DownloadResult result;
  bool too_large = false;
  bool in_body = false;
  // Set by `cancel` while `in_body` is true: the handle cannot be removed while curl is inside the
  // write callback, so `on_body` refuses the data instead.
  bool aborted = false;
  char error[CURL_ERROR_SIZE] = {};

  State(Loop& l, DownloadLimits lim) : loop(l), limits(lim) {
    global_init();
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &State::on_socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &State::on_timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
  }
  // `stop` removes the easy handle while the multi handle still exists; only after that can the
  // multi handle be cleaned up.
  ~State() {
    stop();
    curl_multi_cleanup(multi);
  }

  // Can be called more than once: a second call finds no handle, no watches and no timer. It drops
  // the transfer without reporting anything.
  void stop() {
    if (easy) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    for (auto& [fd, id] : watches) loop.unwatch(id);
    watches.clear();
    if (timer) loop.cancel(*timer);
    timer.reset();
  }

  // Each call first drops the socket's old watch and then, unless curl said CURL_POLL_REMOVE, adds
  // a new one. For example, CURL_POLL_INOUT becomes kReadable|kWritable, and a loop wake-up with
  // only kReadable set is passed to curl as CURL_CSELECT_IN.
  static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
    auto* self = static_cast<State*>(user);
    if (auto it = self->watches.find(fd); it != self->watches.end()) {
      self->loop.unwatch(it->second);
      self->watches.erase(it);
    }
    if (what == CURL_POLL_REMOVE) return 0;
    unsigned events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= kReadable;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= kWritable;
    self->watches[fd] = self->loop.watch_fd(fd, events, [self, fd](unsigned ready) {
      int flags = 0;
      if (ready & kReadable) flags |= CURL_CSELECT_IN;
      if (ready & kWritable) flags |= CURL_CSELECT_OUT;
      self->act(fd, flags);
    });
    return 0;
  }

  // curl keeps at most one timer, and a negative timeout means none. The firing timer clears
  // `timer` before calling `act`, so that an `on_timer` call made inside `act` does not cancel the
  // timer that is running.
  static int on_timer(CURLM*, long timeout_ms, void* user) {
    auto* self = static_cast<State*>(user);
    if (self->timer) self->loop.cancel(*self->timer);
    self->timer.reset();
    if (timeout_ms < 0) return 0;
    self->timer = self->loop.add_timer(std::chrono::milliseconds(timeout_ms), [self] {
      self->timer.reset();
      self->act(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  }

  // Returning anything other than `n` makes curl end the transfer with a write error. The limit is
  // checked before appending: with `max_body` 4096 and 4000 bytes held, a 200-byte piece gives
  // 4200 and is refused.
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<State*>(user);
    const std::size_t n = size * count;
    if (self->result.body.size() + n > self->limits.max_body) {
      self->too_large = true;
      return 0;  // aborts the transfer
    }
    self->result.body.insert(self->result.body.end(), data, data + n);
    if (self->progress) {
      DownloadProgress p;
      p.received = self->result.body.size();
      curl_off_t length = -1;
      // curl reports -1 when the length is unknown; `total` then stays empty.
      if (curl_easy_getinfo(self->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        p.total = static_cast<std::uint64_t>(length);
      }
      self->in_body = true;
      self->progress(p);
      self->in_body = false;
      // Cancelled from the progress callback: the handle goes once curl
      // has returned.
      if (self->aborted) return 0;
    }
    return n;
  }

  // Passes one socket event or timeout to curl, then reads finished-transfer messages, ignoring
  // any that are not for the current handle. It returns right after `finish`, because `finish` has
  // already removed the handle.
  void act(curl_socket_t fd, int flags) {
    int running = 0;
    curl_multi_socket_action(multi, fd, flags, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE || message->easy_handle != easy) continue;
      finish(message->data.result);
      return;
    }
  }

  // The error text is chosen in order: the size limit first (curl sees that only as a write
  // error), then an HTTP status of 400 or more (turned into an error by FAILONERROR), then curl's
  // own message, and curl's generic text when the buffer is empty. `done` is moved out before
  // `stop`, so the call is posted from the loop and not from inside curl.
  void finish(CURLcode code) {
    DownloadResult out = std::move(result);
    result = {};
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.http_status);
    if (char* url = nullptr; curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
      out.effective_url = url;
    }
    out.ok = code == CURLE_OK;
    if (too_large) {
      out.error = "more than " + std::to_string(limits.max_body) + " bytes";
    } else if (code == CURLE_HTTP_RETURNED_ERROR) {
      out.error = "HTTP status " + std::to_string(out.http_status);
    } else if (code != CURLE_OK) {
      out.error = error[0] ? error : curl_easy_strerror(code);
    }
    // A failure never carries the part of the body that did arrive.
    if (!out.ok) out.body.clear();
    Done callback = std::move(done);
    stop();
    // After the handles are gone: the callback may start the next transfer.
    if (callback) loop.post([callback = std::move(callback), out = std::move(out)]() mutable { callback(std::move(out)); });
  }
};

CurlDownload::CurlDownload(Loop& loop, DownloadLimits limits) : state_(std::make_unique<State>(loop, limits)) {}

CurlDownload::~CurlDownload() = default;

// Any earlier transfer is stopped without its `done` being called. The flags and the error buffer
// are cleared so that nothing from that transfer leaks into this one's result.
void CurlDownload::start(const std::string& url, Progress progress, Done done) {
  State& s = *state_;
  s.stop();
  s.result = {};
  s.too_large = false;
  s.aborted = false;
  s.error[0] = 0;
  s.progress = std::move(progress);
  s.done = std::move(done);
  s.easy = curl_easy_init();
  CURL* e = s.easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(s.limits.max_redirects));
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.limits.connect_timeout.count()));
  // With the defaults, a transfer below 1 byte a second for 15 seconds is given up.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, s.limits.min_rate);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.limits.stall_time.count()));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &State::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.error);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Airmast");
  // curl's own size check is only set when `max_body` fits well inside `curl_off_t`. With it set,
  // a body whose announced length is too large is refused before it arrives.
  if (s.limits.max_body < (std::size_t{1} << 62)) {
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.limits.max_body));
  }
  // Even this immediate failure goes through `finish`, so `done` still runs from the loop.
  if (curl_multi_add_handle(s.multi, e) != CURLM_OK) {
    s.finish(CURLE_FAILED_INIT);
  }
}

// Outside `on_body` the transfer is stopped at once. Inside it, `aborted` makes `on_body` return
// 0, and curl's later completion reaches `finish` with `done` already cleared, so nothing is
// reported.
void CurlDownload::cancel() {
  if (state_->in_body) {
    state_->aborted = true;
  } else {
    state_->stop();
  }
  state_->done = nullptr;
  state_->progress = nullptr;
  if (!state_->in_body) state_->result = {};
}

// True from `start` until `finish` or `stop` clears the easy handle.
bool CurlDownload::busy() const { return state_->easy != nullptr; }

}  // namespace platform
