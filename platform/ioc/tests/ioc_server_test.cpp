// KORALIOC against the host's end of the socket, with a backend of the
// test's own: what the calls carry, what they answer on every failure, and
// what the host does with peers and messages it must not trust.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <sstream>

#include "platform/ioc/ioc_server.h"
#include "platform/ioc/koralioc.h"
#include "platform/ioc/tests/ioc_fixture.h"

namespace platform::ioc {
namespace {

// FakeBackend fails only kFails and reverses the buffer for any other code, kReverse included.
constexpr std::uint32_t kReverse = 0xFF020101;  // the fake driver reverses the buffer
constexpr std::uint32_t kFails = 0xFF0201FF;    // the fake driver fails it
constexpr std::uint32_t kStatusFailure = 0xC0000001;

// Serves two adapters and answers at once through request(), so Backend's default start_request
// applies. It records each request's name, code and buffer as they arrived, before reversing the
// buffer in place.
struct FakeBackend : Backend {
  std::vector<AdapterEntry> list = {
      {"0000", "Corvane Quillon Wireless LAN PC Card", "System\\Class\\0000"},
      {"0001", "Corvane Quillon Wireless LAN USB Adapter", "System\\Class\\0001"}};
  struct Seen {
    std::string name;
    std::uint32_t code;
    std::vector<std::uint8_t> buffer;
  };
  std::vector<Seen> seen;

  std::vector<AdapterEntry> adapters() override { return list; }
  bool has_adapter(std::string_view name) override {
    for (const auto& a : list) {
      if (::strcasecmp(a.name.c_str(), std::string(name).c_str()) == 0) return true;
    }
    return false;
  }
  Answer request(std::string_view name, std::uint32_t code, std::vector<std::uint8_t>& buffer) override {
    seen.push_back({std::string(name), code, buffer});
    // Fails with needed 99, which MacIoctl hands back through done.
    if (code == kFails) return {kStatusFailure, 0, 99};
    std::reverse(buffer.begin(), buffer.end());
    return {0, static_cast<std::uint32_t>(buffer.size()), static_cast<std::uint32_t>(buffer.size())};
  }
};

// A backend whose driver pends every request, as the driver host's does for
// a USB adapter: each ends when the test has the driver finish it.
struct PendingBackend : FakeBackend {
  struct Pended {
    std::vector<std::uint8_t> buffer;
    Done done;
  };
  std::deque<Pended> pended;

  // Holds the buffer and completion instead of answering, so nothing reaches the client until the
  // test calls finish.
  void start_request(std::string_view, std::uint32_t, std::vector<std::uint8_t> buffer, Done done) override {
    pended.push_back({std::move(buffer), std::move(done)});
  }
  // The driver ends the oldest request, its buffer reversed.
  void finish() {
    ASSERT_FALSE(pended.empty());
    Pended p = std::move(pended.front());
    pended.pop_front();
    std::reverse(p.buffer.begin(), p.buffer.end());
    const auto n = static_cast<std::uint32_t>(p.buffer.size());
    // The completion runs from the test, not from a loop callback, and must cope with a connection
    // or server that has gone since.
    p.done({0, n, n}, std::move(p.buffer));
  }
};

// Two lowercase hex digits per byte, so {4,3,2,1} prints 04030201.
std::string hex(const void* data, std::size_t n) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const std::uint8_t*>(data)[i]);
    out += b;
  }
  return out;
}

class IocServerTest : public IocFolderTest {
 protected:
  // A connection of our own, speaking raw bytes.
  int raw_connect() {
    // Non-blocking; connect completes while the listener's backlog has room, before the loop has
    // accepted anything.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path().c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
  // What the server sent back after `loop` ran a little: the reply, or
  // "closed" when it hung up.
  std::string outcome(Loop& loop, int fd) {
    loop.run_for(std::chrono::milliseconds(10));
    std::vector<std::uint8_t> in(kReplyHeader + kMaxData);
    const ssize_t n = ::recv(fd, in.data(), in.size(), MSG_DONTWAIT);
    if (n == 0) return "closed";
    if (n < 0) return "nothing";
    const auto reply = parse_reply(std::span<const std::uint8_t>(in.data(), static_cast<std::size_t>(n)));
    return std::holds_alternative<Reply>(reply) ? "reply" : "garbage";
  }
  // The data of the reply the server sent after `loop` ran a little; empty
  // when none came.
  std::vector<std::uint8_t> reply_data(Loop& loop, int fd) {
    loop.run_for(std::chrono::milliseconds(10));
    std::vector<std::uint8_t> in(kReplyHeader + kMaxData);
    const ssize_t n = ::recv(fd, in.data(), in.size(), MSG_DONTWAIT);
    if (n <= 0) return {};
    auto reply = parse_reply(std::span<const std::uint8_t>(in.data(), static_cast<std::size_t>(n)));
    auto* r = std::get_if<Reply>(&reply);
    return r ? std::move(r->data) : std::vector<std::uint8_t>{};
  }
  void send_bytes(int fd, const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  FakeBackend backend;
};

TEST_F(IocServerTest, TheFiveOperationsCarryARequestUnchangedToTheNamedAdapter) {
  RealLoop loop;
  Server server(loop, backend, socket_path());
  const std::string log = in_child(loop, [] {
    std::ostringstream out;
    char match[kMacMatchBytes] = "";
    // An empty preset takes the first listed adapter, 0000.
    out << "any " << int{MacFindFirstMatch(match)} << " " << match << "\n";
    std::strcpy(match, "USB");
    out << "usb " << int{MacFindFirstMatch(match)} << " " << match << "\n";
    std::strcpy(match, "usb");
    // The description match counts case, so "usb" finds nothing and the error is 1168.
    out << "case " << int{MacFindFirstMatch(match)} << " " << MacGetLastError() << "\n";

    char name[kMacNameBytes] = "0001", description[kMacNameBytes] = "", parameters[kMacNameBytes] = "";
    out << "ex " << int{MacFindFirstMatchEx(name, description, parameters, 0)} << " " << name << "|" << description
        << "|" << parameters << "\n";
    std::strcpy(name, "0000");
    std::strcpy(description, "USB");
    // 0000 matches the name but its description lacks "USB", so the two presets together find
    // nothing.
    out << "ex-both " << int{MacFindFirstMatchEx(name, description, parameters, 0)} << "\n";

    std::uint32_t cookie = 0;
    const int handle = MacOpen("0001", &cookie);
    out << "open " << (handle >= 0) << "\n";
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    std::uint32_t done = 0;
    // The fake driver reverses 01020304, and done is the 4 bytes.
    out << "ioctl " << int{MacIoctl(handle, kReverse, buffer, sizeof buffer, &done)} << " " << done << " "
        << hex(buffer, 4) << "\n";
    out << "empty " << int{MacIoctl(handle, kReverse, nullptr, 0, &done)} << " " << done << "\n";
    // The driver's status becomes the last error, and done carries the 99 bytes it said it needs.
    out << "fails " << int{MacIoctl(handle, kFails, buffer, sizeof buffer, &done)} << " " << std::hex
        << MacGetLastError() << std::dec << " needs " << done << "\n";
    // The library refuses it with 87, and the server never sees it.
    out << "too-long " << int{MacIoctl(handle, kReverse, buffer, kMaxData + 1, &done)} << " " << MacGetLastError()
        << "\n";
    MacClose("0001", cookie, handle);
    // MacClose removed the handle, so the library answers 6 without touching a connection.
    out << "closed " << int{MacIoctl(handle, kReverse, buffer, sizeof buffer, &done)} << " " << MacGetLastError()
        << "\n";
    out << "absent " << MacOpen("0007", &cookie) << " " << MacGetLastError() << "\n";
    return out.str();
  });
  EXPECT_EQ(log,
            "any 1 0000\n"
            "usb 1 0001\n"
            "case 0 1168\n"
            "ex 1 0001|Corvane Quillon Wireless LAN USB Adapter|System\\Class\\0001\n"
            "ex-both 0\n"
            "open 1\n"
            "ioctl 1 4 04030201\n"
            "empty 1 0\n"
            "fails 0 c0000001 needs 99\n"
            "too-long 0 87\n"
            "closed 0 6\n"
            "absent -1 1168\n");
  // The three driver calls are the 4-byte, the empty and the failing request; the last carries 04
  // 03 02 01 because the first call reversed the caller's buffer in place.
  ASSERT_EQ(backend.seen.size(), 3u) << "the refused calls never reached the driver";
  EXPECT_EQ(backend.seen[0].name, "0001");
  EXPECT_EQ(backend.seen[0].code, kReverse);
  EXPECT_EQ(backend.seen[0].buffer, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(backend.seen[1].buffer.empty());
  EXPECT_EQ(backend.seen[2].buffer, (std::vector<std::uint8_t>{4, 3, 2, 1}));
}

// Nothing listens at the fixture's path yet, so connect fails and each call reports 2; the
// never-opened handle is refused as 6 before any connection is tried.
TEST_F(IocServerTest, WithoutAHostOrWithASilentOneEveryCallFailsInsteadOfHanging) {
  char match[kMacMatchBytes] = "";
  EXPECT_EQ(MacFindFirstMatch(match), 0);
  EXPECT_EQ(MacGetLastError(), 2u);
  std::uint32_t cookie = 0;
  EXPECT_EQ(MacOpen("0000", &cookie), -1);
  EXPECT_EQ(MacGetLastError(), 2u);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(MacIoctl(12345, kReverse, buffer, 4, nullptr), 0) << "a handle never opened";
  EXPECT_EQ(MacGetLastError(), 6u);

  // Something listens but never answers: the time limit ends the wait.
  ::setenv("KORAL_IOC_TIMEOUT_MS", "100", 1);
  const int silent = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket_path().c_str());
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  // connect succeeds through the backlog and the peer check passes, since the listener is this
  // process; the receive limit then ends the wait with 1460.
  EXPECT_EQ(MacFindFirstMatch(match), 0);
  EXPECT_EQ(MacGetLastError(), 1460u);
  ::close(silent);
}

TEST_F(IocServerTest, MalformedMessagesAndVanishingClientsCostOnlyTheirOwnConnection) {
  VirtualLoop loop;
  Server server(loop, backend, socket_path());
  const auto open_message = emit(Request{Kind::kOpen, 0, {'0', '0', '0', '0'}});
  const auto list_message = emit(Request{Kind::kList, 0, {}});
  auto request_message = emit(Request{Kind::kRequest, kReverse, {1, 2}});

  const struct {
    const char* what;
    std::vector<std::vector<std::uint8_t>> messages;
  } cases[] = {
      {"garbage", {{'h', 'e', 'l', 'l', 'o'}}},
      {"a cut header", {std::vector<std::uint8_t>(list_message.begin(), list_message.end() - 4)}},
      {"a request before any open", {request_message}},
      {"a second open", {open_message, open_message}},
      {"a length beyond any buffer", {std::vector<std::uint8_t>(kRequestHeader + kMaxData + 64, 0x4B)}},
      {"an open of an overlong name", {emit(Request{Kind::kOpen, 0, std::vector<std::uint8_t>(300, 'x')})}},
  };
  std::uint64_t refused = 0;
  // Each case ends in a closed connection and adds exactly one to refused_messages; any earlier
  // message in a case must still get a reply, as the first open does in the second-open case.
  for (const auto& c : cases) {
    const int fd = raw_connect();
    for (std::size_t i = 0; i + 1 < c.messages.size(); ++i) {
      send_bytes(fd, c.messages[i]);
      EXPECT_EQ(outcome(loop, fd), "reply") << c.what;
    }
    send_bytes(fd, c.messages.back());
    EXPECT_EQ(outcome(loop, fd), "closed") << c.what;
    EXPECT_EQ(server.counts().refused_messages, ++refused) << c.what;
    ::close(fd);
  }

  // A client that goes away before its answer.
  const int gone = raw_connect();
  send_bytes(gone, open_message);
  EXPECT_EQ(outcome(loop, gone), "reply");
  // The client closes before the loop runs again, which leaves the server a request from a peer
  // that is gone.
  send_bytes(gone, request_message);
  ::close(gone);
  loop.run_for(std::chrono::milliseconds(10));

  // The host goes on serving.
  EXPECT_EQ(server.connections(), 0u);
  const int fd = raw_connect();
  send_bytes(fd, open_message);
  EXPECT_EQ(outcome(loop, fd), "reply");
  send_bytes(fd, request_message);
  EXPECT_EQ(outcome(loop, fd), "reply");
  ::close(fd);
}

TEST_F(IocServerTest, SilentAndSurplusConnectionsAreClosed) {
  VirtualLoop loop;
  // At most two connections, each closed after 60 s without a message.
  Server server(loop, backend, socket_path(), Server::Limits{2, std::chrono::seconds(60)});
  const int a = raw_connect();
  const int b = raw_connect();
  const int c = raw_connect();
  // The third connection is closed on accept, which leaves two.
  EXPECT_EQ(outcome(loop, c), "closed") << "over the limit";
  EXPECT_EQ(server.connections(), 2u);
  loop.run_for(std::chrono::seconds(30));
  send_bytes(b, emit(Request{Kind::kList, 0, {}}));
  EXPECT_EQ(outcome(loop, b), "reply");
  // By the loop's clock a has now been silent 61 s and is closed; b's timer restarted with its
  // list message at 30 s, so b still has 29 s.
  loop.run_for(std::chrono::seconds(31));
  EXPECT_EQ(outcome(loop, a), "closed") << "silent for 60 s";
  EXPECT_EQ(outcome(loop, b), "nothing") << "its last message was 31 s ago";
  for (const int fd : {a, b, c}) ::close(fd);
}

TEST_F(IocServerTest, APeerOfAnotherUserIsRefusedByItsCredentials) {
  VirtualLoop loop;
  Server server(loop, backend, socket_path());
  uid_t asked = 12345;
  // The check refuses everyone and records the uid it was given, which shows that the server
  // passes it the peer's user.
  server.set_peer_check([&](uid_t uid) {
    asked = uid;
    return false;
  });
  const int fd = raw_connect();
  EXPECT_EQ(outcome(loop, fd), "closed");
  // The peer is this test process, so the server read this process's effective user.
  EXPECT_EQ(asked, ::geteuid());
  EXPECT_EQ(server.counts().refused_peers, 1u);
  // A refused peer never counts as accepted.
  EXPECT_EQ(server.counts().accepted, 0u);
  ::close(fd);
}

TEST_F(IocServerTest, ASecondUserReachesNeitherTheSocketNorTheHost) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a second user";
  RealLoop loop;
  Server server(loop, backend, socket_path());
  auto as_second_user = [&] {
    return in_child(loop, [] {
      // The group is changed first, since once setuid drops root, setgid would be refused.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("setuid failed");
      char match[kMacMatchBytes] = "";
      const int found = MacFindFirstMatch(match);
      return std::to_string(found) + " " + std::to_string(MacGetLastError());
    });
  };
  // The 0700 folder makes connect fail, and the library reports any such failure as no host, 2.
  EXPECT_EQ(as_second_user(), "0 2") << "the folder keeps it out";
  // With the folder and the socket opened up, the credential checks still
  // refuse: the client's (the host is not its user) and the host's.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(socket_path().c_str(), 0666), 0);
  // Now connect works, but the host's user is root and not the client's, so the library refuses
  // with 5; the server's own check also counts the peer.
  EXPECT_EQ(as_second_user(), "0 5");
  EXPECT_TRUE(loop.run_until([&] { return server.counts().refused_peers == 1; }, std::chrono::seconds(5)));
  EXPECT_TRUE(backend.seen.empty());
}

TEST_F(IocServerTest, TheHostRefusesAFolderOpenToOthersAndASecondHost) {
  VirtualLoop loop;
  {
    Server first(loop, backend, socket_path());
    try {
      // The first server holds the socket, so the second must throw rather than take over the
      // path.
      Server second(loop, backend, socket_path());
      ADD_FAILURE() << "a second host took the socket";
    } catch (const ServerError& e) {
      EXPECT_EQ(std::string(e.what()), "another driver host already serves at " + socket_path().string());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(socket_path())) << "the host removes its socket";
  // The socket is gone; this time the folder is opened to others before a fresh start.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  try {
    Server open(loop, backend, socket_path());
    ADD_FAILURE() << "served from a folder open to others";
  } catch (const ServerError& e) {
    EXPECT_NE(std::string(e.what()).find("is open to other users"), std::string::npos) << e.what();
  }
}

// While the driver holds a request the host serves everyone else. Its answer
// reaches the connection that asked if that is still there, and never a
// later connection that took its descriptor meanwhile.
TEST_F(IocServerTest, AnAnswerTheDriverPendsReachesOnlyTheConnectionThatAsked) {
  VirtualLoop loop;
  PendingBackend pending;
  // Held in an optional so the test can destroy the server while the backend still holds a pended
  // completion.
  std::optional<Server> server;
  server.emplace(loop, pending, socket_path());
  const auto open_message = emit(Request{Kind::kOpen, 0, {'0', '0', '0', '0'}});
  const auto request_message = emit(Request{Kind::kRequest, kReverse, {1, 2, 3}});
  const std::vector<std::uint8_t> reversed = {3, 2, 1};

  const int a = raw_connect();
  send_bytes(a, open_message);
  EXPECT_EQ(outcome(loop, a), "reply");
  send_bytes(a, request_message);
  EXPECT_EQ(outcome(loop, a), "nothing") << "the driver has it";
  const int other = raw_connect();
  send_bytes(other, emit(Request{Kind::kList, 0, {}}));
  EXPECT_EQ(outcome(loop, other), "reply") << "served meanwhile";
  ::close(other);
  // Ends a's request, and the reply reaches a with the data reversed.
  pending.finish();
  EXPECT_EQ(reply_data(loop, a), reversed);

  // Gone before its answer, and a new client connects.
  send_bytes(a, request_message);
  loop.run_for(std::chrono::milliseconds(10));
  ::close(a);
  loop.run_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server->connections(), 0u);
  // b may be given the descriptor a had; only the connection serial tells them apart when the old
  // answer arrives.
  const int b = raw_connect();
  send_bytes(b, open_message);
  EXPECT_EQ(outcome(loop, b), "reply");
  // Ends a's old request: b gets nothing and the server counts one late answer.
  pending.finish();
  EXPECT_EQ(outcome(loop, b), "nothing") << "another client's answer";
  EXPECT_EQ(server->counts().late_answers, 1u);
  send_bytes(b, request_message);
  loop.run_for(std::chrono::milliseconds(10));
  // Ends b's own request, and its reply does reach b.
  pending.finish();
  EXPECT_EQ(reply_data(loop, b), reversed);

  // A client asks one thing at a time: a second request before the answer
  // to the first breaks the protocol, and that answer then finds nobody.
  send_bytes(b, request_message);
  send_bytes(b, request_message);
  // The second request arrived while the first was still with the driver, so the connection is
  // closed.
  EXPECT_EQ(outcome(loop, b), "closed");
  EXPECT_EQ(server->counts().refused_messages, 1u);
  pending.finish();
  EXPECT_EQ(server->counts().late_answers, 2u);
  ::close(b);

  // An answer that comes after the host stopped goes nowhere.
  server.reset();
  {
    // A new server on the same path pends one more request; its client goes away, and then the
    // server does too.
    Server later(loop, pending, socket_path());
    const int c = raw_connect();
    send_bytes(c, open_message);
    EXPECT_EQ(outcome(loop, c), "reply");
    send_bytes(c, request_message);
    loop.run_for(std::chrono::milliseconds(10));
    ::close(c);
  }
  // Only that request is still pended, since every earlier one was finished; its answer runs after
  // its server was destroyed.
  ASSERT_EQ(pending.pended.size(), 1u);
  pending.finish();
}

}  // namespace
}  // namespace platform::ioc
