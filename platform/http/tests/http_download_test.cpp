// Downloads from a tiny HTTP server of the test's own on loopback: whole
// bodies arrive with their progress, and every way a transfer can go wrong
// ends in a failure without a body.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/http/http_download.h"
#include "platform/testing/tiny_http_server.h"

namespace {

using namespace std::chrono_literals;
using koral_testing::TinyServer;

// A port nobody listens on: bound, then closed again.
std::uint16_t closed_port() {
  // Binds a loopback port and closes the socket again, so that connecting to that port is refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const std::uint16_t port = koral_testing::bind_loopback(fd);
  ::close(fd);
  return port;
}

// Sets up one loop and one downloader per fetch. It records every progress report and the single
// result.
struct Fetch {
  platform::RealLoop loop;
  platform::CurlDownload download{loop};
  std::vector<platform::DownloadProgress> progress;
  std::optional<platform::DownloadResult> result;

  platform::DownloadResult get(const std::string& url) {
    download.start(
        url, [this](const platform::DownloadProgress& p) { progress.push_back(p); },
        [this](platform::DownloadResult r) { result = std::move(r); });
    // Runs the loop for up to 20 seconds, until the result arrives.
    EXPECT_TRUE(loop.run_until([this] { return result.has_value(); }, 20s));
    // On a timeout this returns a default result with `ok` false, so the checks that follow fail
    // instead of reading an empty optional.
    return result.value_or(platform::DownloadResult{});
  }
};

TEST(HttpDownload, AWholeBodyArrivesWithItsProgressAgainstTheAnnouncedLength) {
  std::string body(200000, '\0');
  // Adding i/251 to i*7 keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
  // 256 is 1792+1=1793, which is 1 as a char. A shifted or repeated block therefore shows up as a
  // difference.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
  TinyServer server({koral_testing::http_ok(body)});
  Fetch f;
  const auto r = f.get(server.url("/fw/rom.elf"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.http_status, 200);
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), body);
  ASSERT_FALSE(f.progress.empty());
  EXPECT_EQ(f.progress.back().received, body.size());
  EXPECT_EQ(f.progress.back().total, body.size());
  // Each progress report must hold strictly more bytes than the one before it.
  for (std::size_t i = 1; i < f.progress.size(); ++i) EXPECT_GT(f.progress[i].received, f.progress[i - 1].received);
  EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /fw/rom.elf HTTP/1.1"});
  EXPECT_FALSE(f.download.busy());
}

TEST(HttpDownload, FailuresEndWithoutABody) {
  // Points a redirect at a port where nobody listens, so that following it fails.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_port()) + "/gone.elf";
  struct Case {
    const char* name;
    std::vector<std::string> responses;
  };
  const std::vector<Case> cases = {
      {"not found", {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot here."}},
      {"server error", {"HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}},
      // The server drops the connection 300 bytes into 1000 announced.
      {"dropped mid-body",
       {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + std::string(300, 'x')}},
      {"dropped mid-chunk",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n100\r\n" + std::string(40, 'y')}},
      {"redirect to nowhere",
       {"HTTP/1.1 302 Found\r\nLocation: " + nowhere + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}},
      {"not HTTP at all", {"hello\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server and downloader, so no state carries over from one case to the
    // next.
    TinyServer server(c.responses);
    Fetch f;
    const auto r = f.get(server.url("/rom.elf"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.body.empty());
  }
}

TEST(HttpDownload, OnlyHttpIsFetchedAndABodyAboveTheLimitIsRefused) {
  Fetch f;
  // Refused before any connection is made, because only http and https are allowed.
  auto r = f.get("file:///etc/hostname");
  EXPECT_FALSE(r.ok);

  // 5000 bytes against a 4096 limit: the transfer is refused either by curl's size check or by the
  // running count in `on_body`. Either way the result fails and has no body.
  TinyServer server({koral_testing::http_ok(std::string(5000, 'z'))});
  platform::RealLoop loop;
  platform::DownloadLimits limits;
  limits.max_body = 4096;
  platform::CurlDownload small(loop, limits);
  std::optional<platform::DownloadResult> result;
  small.start(server.url("/big.elf"), nullptr, [&](platform::DownloadResult x) { result = std::move(x); });
  ASSERT_TRUE(loop.run_until([&] { return result.has_value(); }, 20s));
  EXPECT_FALSE(result->ok);
  EXPECT_TRUE(result->body.empty());
}

TEST(HttpDownload, ACancelledTransferNeverReports) {
  // The server never answers: the request is cancelled while it waits.
  TinyServer silent({});
  Fetch f;
  bool reported = false;
  f.download.start(silent.url("/x"), nullptr,
                   [&](platform::DownloadResult) { reported = true; });
  // Busy as soon as `start` returns, because the easy handle exists from then on.
  EXPECT_TRUE(f.download.busy());
  // Lets the loop run long enough for the connection and request to get under way.
  f.loop.run_for(50ms);
  f.download.cancel();
  // `cancel` outside the body callback stops the transfer at once, so it is no longer busy.
  EXPECT_FALSE(f.download.busy());
  // More loop time, to show that no completion was left posted.
  f.loop.run_for(50ms);
  EXPECT_FALSE(reported);
}

}  // namespace
