#pragma once
// HTTP download on the loop: one transfer at a time, its progress and its
// end reported from the loop, the body kept in memory up to a limit. A
// transfer that ends early (the server closed before the length it
// announced, an HTTP error status, a redirect nowhere, a server too slow)
// is a failure, never a short success.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/loop.h"

namespace platform {

struct DownloadProgress {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;  // when the server announced a length
};

struct DownloadResult {
  bool ok = false;
  std::string error;  // why not, in a few words
  long http_status = 0;
  std::string effective_url;  // after redirects
  std::vector<std::uint8_t> body;
};

struct DownloadLimits {
  std::size_t max_body = 16u << 20;
  int max_redirects = 5;
  std::chrono::seconds connect_timeout{10};
  // Slower than this many bytes a second for `stall_time`: given up.
  long min_rate = 1;
  std::chrono::seconds stall_time{15};
};

class HttpDownload {
 public:
  using Progress = std::function<void(const DownloadProgress&)>;
  using Done = std::function<void(DownloadResult)>;

  virtual ~HttpDownload() = default;
  // Starts fetching `url` (http or https only); `done` runs exactly once,
  // from the loop, unless the transfer is cancelled first. Starting again
  // cancels the transfer under way.
  virtual void start(const std::string& url, Progress progress, Done done) = 0;
  virtual void cancel() = 0;
  virtual bool busy() const = 0;
};

// libcurl's multi interface with its sockets and timers on the loop.
class CurlDownload final : public HttpDownload {
 public:
  explicit CurlDownload(Loop& loop, DownloadLimits limits = {});
  ~CurlDownload() override;
  CurlDownload(const CurlDownload&) = delete;
  CurlDownload& operator=(const CurlDownload&) = delete;

  void start(const std::string& url, Progress progress, Done done) override;
  void cancel() override;
  bool busy() const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
