#include "airmast/session/settings.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace airmast {

namespace {
constexpr const char* kComm = "COMMUNICATION";
constexpr const char* kPasswd = "PASSWD";
constexpr const char* kDefaultFirmwareServer = "firmware.koral-wireless.com";
constexpr const char* kLocalConn = "LOCALCONN";

std::string entry_key(int i) { return "IP" + std::to_string(i); }

// A hand-edited count above ten is honoured, but one in the millions would
// have every list operation read and rewrite the file that many times.
constexpr int kMostEntriesWalked = 100;
int walked(int count) { return std::min(count, kMostEntriesWalked); }
}  // namespace

AirmastSettings::AirmastSettings(std::filesystem::path folder)
    : folder_(std::move(folder)), profile_(folder_ / "airmast.INI"), rur_(folder_ / "RUR.INI") {}

std::filesystem::path AirmastSettings::default_folder() {
  if (const char* home = std::getenv("AIRMAST_HOME"); home && *home) return home;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "airmast";
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config" / "airmast";
  return std::filesystem::current_path();
}

int AirmastSettings::address_count() const {
  const long n = profile_.read_int(kComm, "IPCNT", 0);
  return static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}

std::vector<std::string> AirmastSettings::remembered_addresses() const {
  std::vector<std::string> out;
  const int n = walked(address_count());
  for (int i = 1; i <= n; ++i) out.push_back(profile_.read_string(kComm, entry_key(i)));
  return out;
}

std::string AirmastSettings::current_address() const {
  return current_address_ ? *current_address_ : profile_.read_string(kComm, "IP");
}

bool AirmastSettings::set_current_address(const std::string& address) {
  current_address_ = address;
  return profile_.write_string(kComm, "IP", address);
}

AirmastSettings::Entries AirmastSettings::front_entries(const std::string& address) const {
  int n = address_count();
  Entries entries;
  for (int i = walked(n); i >= 1; --i) {
    // Entry 10 has nowhere to go: entry 9 overwrites it.
    if (i == kMaxAddresses) continue;
    entries.emplace_back(entry_key(i + 1), profile_.read_string(kComm, entry_key(i)));
  }
  if (n < kMaxAddresses) ++n;
  entries.emplace_back("IPCNT", std::to_string(n));
  entries.emplace_back(entry_key(1), address);
  return entries;
}

bool AirmastSettings::remember(const std::string& address, bool known) {
  // The shifted list and "IP" go to the file in one write, so a crash can
  // never leave the list half moved on.
  Entries entries = known ? Entries{} : front_entries(address);
  entries.emplace_back("IP", address);
  current_address_ = address;
  return profile_.write_strings(kComm, entries);
}

bool AirmastSettings::remember_from_connect_dialog(const std::string& address) {
  bool known = false;
  for (const std::string& entry : remembered_addresses()) {
    if (entry.size() == address.size() && ::strcasecmp(entry.c_str(), address.c_str()) == 0) known = true;
  }
  return remember(address, known);
}

bool AirmastSettings::remember_from_local_conn(const std::string& address) {
  const int n = address_count();
  bool known = false;
  for (int i = 1; i <= n && i <= kMaxAddresses - 1; ++i) {
    if (profile_.read_string(kComm, entry_key(i)) == address) known = true;
  }
  return remember(address, known);
}

bool AirmastSettings::remember_at_startup(const std::string& address) { return remember(address, false); }

std::string AirmastSettings::startup_address() const { return rur_.read_string(kComm, "QTV", "", 19); }

std::optional<PendingOperation> AirmastSettings::pending_operation() const {
  if (pending_) return pending_;
  const std::string v = profile_.read_string(kPasswd, "TYPE");
  if (v == "1") return PendingOperation::ApplyConfig;
  if (v == "2") return PendingOperation::FirmwareUpgrade;
  if (v == "4") return PendingOperation::SetDefaults;
  if (v == "5") return PendingOperation::Reset;
  if (v == "6") return PendingOperation::ReadConfig;
  return std::nullopt;
}

bool AirmastSettings::set_pending_operation(PendingOperation op) {
  pending_ = op;
  return profile_.write_string(kPasswd, "TYPE", std::to_string(static_cast<int>(op)));
}

std::string AirmastSettings::firmware_server() const {
  return profile_.read_string("FIRMWARE", "SERVER", kDefaultFirmwareServer);
}

bool AirmastSettings::set_firmware_server(const std::string& host) {
  return profile_.write_string("FIRMWARE", "SERVER", host);
}

LocalConnChoice AirmastSettings::local_conn_choice() const {
  return {profile_.read_string(kLocalConn, "SSID"), profile_.read_string(kLocalConn, "DEFCHANNEL"),
          profile_.read_string(kLocalConn, "SUBNETMASK")};
}

bool AirmastSettings::set_local_conn_choice(const LocalConnChoice& choice) {
  return profile_.write_strings(
      kLocalConn, {{"SSID", choice.ssid}, {"DEFCHANNEL", choice.channel}, {"SUBNETMASK", choice.subnet_mask}});
}

std::string program_directory() {
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  if (ec) dir = ".";
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace airmast
