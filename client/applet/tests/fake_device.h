#pragma once
// A driver behind the applet's device port for model tests: it keeps every
// request in order, answers reads from what a test sets, and fails the
// requests a test names.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/applet/device_access.h"

namespace applet::testing {

struct SentRequest {
  std::uint32_t code;
  std::vector<std::uint8_t> bytes;  // the buffer as sent
  bool operator==(const SentRequest&) const = default;
};

class FakeDevice final : public DeviceAccess {
 public:
  bool present = true;
  std::string name = "0001";
  std::string description = "[0001] Corvane Quillon Wireless LAN PC Card";
  std::string parameters;
  // Answers: the bytes copied into the buffer of a request with that code
  // (a MIB request is answered by object).
  std::map<std::uint32_t, std::vector<std::uint8_t>> answers;
  std::map<std::uint32_t, std::vector<std::uint8_t>> mib_answers;
  // Requests that fail: by code, or by their number in sent (0-based).
  std::set<std::uint32_t> failing_codes;
  std::set<std::size_t> failing_numbers;
  // What a failing request leaves in the buffer (by code); else the buffer stays.
  std::map<std::uint32_t, std::vector<std::uint8_t>> failure_answers;
  std::uint32_t error = 31;
  std::vector<SentRequest> sent;
  int opens = 0;
  int finds = 0;

  std::optional<std::string> find_first_match(std::string_view) override {
    ++finds;
    if (!present) return std::nullopt;
    return name;
  }
  bool find_first_match_ex(std::string& n, std::string& d, std::string& p) override {
    ++finds;
    if (!present) return false;
    n = name;
    d = description;
    p = parameters;
    return true;
  }
  int open(const std::string&, std::uint32_t& cookie) override {
    cookie = 7;
    if (!present) return -1;
    ++opens;
    return 3;
  }
  bool ioctl(int, std::uint32_t code, std::span<std::uint8_t> buffer) override {
    const std::size_t number = sent.size();
    sent.push_back({code, {buffer.begin(), buffer.end()}});
    if (failing_codes.count(code) || failing_numbers.count(number)) {
      if (auto f = failure_answers.find(code); f != failure_answers.end())
        std::copy_n(f->second.begin(), std::min(f->second.size(), buffer.size()), buffer.begin());
      return false;
    }
    const std::vector<std::uint8_t>* answer = nullptr;
    if (auto a = answers.find(code); a != answers.end()) answer = &a->second;
    if (buffer.size() >= 12 && (code == 0xFF030007 || code == 0xFF020191)) {
      if (auto m = mib_answers.find(get_u32(buffer)); m != mib_answers.end()) {
        std::copy_n(m->second.begin(), std::min(m->second.size(), buffer.size() - 12), buffer.begin() + 12);
        return true;
      }
    }
    if (answer) std::copy_n(answer->begin(), std::min(answer->size(), buffer.size()), buffer.begin());
    return true;
  }
  void close(const std::string&, std::uint32_t, int) override {}
  std::uint32_t last_error() const override { return error; }

  std::vector<std::uint32_t> codes() const {
    std::vector<std::uint32_t> out;
    for (const auto& r : sent) out.push_back(r.code);
    return out;
  }
};

}  // namespace applet::testing
