// Several processes on one registry file: writers killed in the middle of a
// transaction, and writers running at the same time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace platform {
namespace {

constexpr auto HKLM = RegRoot::LocalMachine;
constexpr const char* kKey = "System\\CurrentControlSet\\Services\\KORALNDS\\Parameters";

// One generation of the writer: three values that belong together, the
// last a larger blob spread over several pages.
void write_generation(Registry& r, std::uint32_t gen) {
  r.transaction([&] {
    r.write(HKLM, kKey, "Generation", RegValue::dword(gen));
    r.write(HKLM, kKey, "SSID", RegValue::text("net-" + std::to_string(gen)));
    r.write(HKLM, kKey, "Blob", RegValue::binary(std::vector<std::uint8_t>(6000, static_cast<std::uint8_t>(gen))));
  });
}

std::uint32_t dword_of(const RegValue& v) { return v.as_dword().value(); }

using RegistryProcessTest = RegistryFileTest;

TEST_F(RegistryProcessTest, AWriterKilledMidTransactionLeavesTheLastCommittedGenerationWhole) {
  {
    Registry r(file());
    write_generation(r, 0);
  }
  std::mt19937 random(12345);
  std::uint32_t last_seen = 0;
  for (int round = 0; round < 40; ++round) {
    int ack[2];
    ASSERT_EQ(::pipe(ack), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ack[0]);
      try {
        Registry r(file());
        auto gen = dword_of(*r.read(HKLM, kKey, "Generation"));
        for (;;) {
          write_generation(r, ++gen);
          if (::write(ack[1], &gen, sizeof gen) != sizeof gen) ::_exit(3);
        }
      } catch (...) {
        ::_exit(4);
      }
    }
    ::close(ack[1]);
    // Kill it after a varying number of commits, while it is busy with the next.
    const int commits = 1 + static_cast<int>(random() % 20);
    std::uint32_t acknowledged = last_seen;
    for (int i = 0; i < commits; ++i) ASSERT_EQ(::read(ack[0], &acknowledged, sizeof acknowledged), 4);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ack[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer stopped by itself, status " << status;

    Registry r(file());
    const auto gen = dword_of(*r.read(HKLM, kKey, "Generation"));
    // Every acknowledged commit is there (the writer may have run ahead of
    // the acknowledgements read), and the generation found is whole.
    EXPECT_GE(gen, acknowledged) << "round " << round;
    EXPECT_EQ(r.read(HKLM, kKey, "SSID"), RegValue::text("net-" + std::to_string(gen))) << "round " << round;
    EXPECT_EQ(r.read(HKLM, kKey, "Blob"),
              RegValue::binary(std::vector<std::uint8_t>(6000, static_cast<std::uint8_t>(gen))))
        << "round " << round;
    last_seen = gen;
  }
}

TEST_F(RegistryProcessTest, WritersInSeveralProcessesAtOnceAllLand) {
  { Registry r(file()); }
  constexpr int kWriters = 3;
  constexpr int kValues = 150;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 0) ::_exit(5);  // starts when the pipe closes
      try {
        Registry r(file());
        for (int i = 0; i < kValues; ++i) {
          const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
          // Half of them share one key, the others go to a key of their own.
          r.write(HKLM, i % 2 ? "Shared" : "Own\\" + std::to_string(w), name, RegValue::dword(i));
          r.transaction([&] {
            const auto count = r.read(HKLM, "Counter", "n");
            r.write(HKLM, "Counter", "n", RegValue::dword(count ? dword_of(*count) + 1 : 1));
          });
        }
      } catch (const std::exception& e) {
        ::_exit(6);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  Registry r(file());
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      EXPECT_EQ(r.read(HKLM, i % 2 ? "Shared" : "Own\\" + std::to_string(w), name), RegValue::dword(i)) << name;
    }
  }
  // Read-modify-write inside a transaction loses no increment.
  EXPECT_EQ(r.read(HKLM, "Counter", "n"), RegValue::dword(kWriters * kValues));
}

}  // namespace
}  // namespace platform
