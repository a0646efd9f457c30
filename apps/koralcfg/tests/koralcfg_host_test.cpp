// koralcfg against a running driver host: the requests as the driver gets
// them, one by one; profiles saved, switched and applied changing what the
// driver reports; a failing request stopping the apply where it failed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <regex>
#include <sstream>

#include "apps/koralcfg/koralcfg_tool.h"
#include "apps/koralhost/driver_service.h"
#include "client/applet/site_survey.h"
#include "drivers/core/requests/oids.h"
#include "platform/ioc/ioc_server.h"
#include "platform/ioc/tests/ioc_fixture.h"

namespace {

using platform::WindowsFamily;

// One request as koralcfg sent it: the backend copies the buffer before the driver service fills
// it in, so `bytes` is what the tool wrote, not the answer.
struct Seen {
  std::uint32_t code;
  std::vector<std::uint8_t> bytes;
};

// The host's backend with a note of every request on its way to the driver,
// and a request code that a test makes fail.
class RecordingBackend final : public platform::ioc::Backend {
 public:
  explicit RecordingBackend(koralhost::DriverService& service) : service_(service) {}
  std::vector<platform::ioc::AdapterEntry> adapters() override { return service_.adapters(); }
  bool has_adapter(std::string_view name) override { return service_.has_adapter(name); }
  // Every request is noted first, so the one made to fail still shows in `seen`. A request whose
  // code equals `failing` is answered at once with a non-zero status and its own buffer, and it
  // never reaches the service.
  void start_request(std::string_view name, std::uint32_t code, std::vector<std::uint8_t> buffer, Done done) override {
    seen.push_back({code, buffer});
    if (code == failing) return done(Answer{0xC0000001, 0, 0}, std::move(buffer));
    service_.start_request(name, code, std::move(buffer), std::move(done));
  }
  std::vector<Seen> seen;
  std::uint32_t failing = 0;

 private:
  koralhost::DriverService& service_;
};

class KoralcfgHostTest : public platform::ioc::IocFolderTest {
 protected:
  // The order matters: the service needs the registry, the backend wraps the started service, and
  // the server, built last, is the only way koralcfg's requests come in. The members are declared
  // in this same order, so the server is destroyed first.
  void SetUp() override {
    IocFolderTest::SetUp();
    registry_.emplace(dir_ / "registry.db");
    service_.emplace(loop_, *registry_, WindowsFamily::Win2000Xp, service_options_, log_);
    ASSERT_TRUE(service_->start()) << log_.str();
    backend_.emplace(*service_);
    server_.emplace(loop_, *backend_, socket_path());
  }
  // koralcfg in a child process, as a shell runs it: its exit status and
  // what it wrote.
  std::pair<int, std::string> koralcfg(std::vector<std::string> args) {
    const auto file = registry_->file();
    // The lambda takes the registry file and the arguments by value because it runs in the child.
    // The child opens that file and its own KoralIoc itself, and returns the exit status on a
    // first line, ahead of everything written to out and then to err.
    const std::string out = platform::ioc::in_child(loop_, [file, args] {
      platform::Registry registry(file);
      client::RegistryHelpers helpers(registry, WindowsFamily::Win2000Xp);
      applet::KoralIoc device;
      platform::VirtualLoop loop;
      std::ostringstream out, err;
      const int status = koralcfg::run(args, helpers, device, loop, {out, err});
      return std::to_string(status) + "\n" + out.str() + err.str();
    });
    // Splits at the first newline, which the child always writes after the status:
    // "0\nLab\nHome\n" gives 0 and "Lab\nHome\n".
    const auto nl = out.find('\n');
    return {std::atoi(out.substr(0, nl).c_str()), out.substr(nl + 1)};
  }
  // A request straight to the service, its buffer filled in as the driver left it.
  std::uint32_t ask(std::uint32_t code, std::vector<std::uint8_t>& buffer) {
    std::optional<std::uint32_t> status;
    // Goes to the service directly rather than through the recording backend, so the test's own
    // checks never appear in `seen` and are never made to fail.
    service_->start_request(service_->names().at(0), code, buffer,
                            [&](const platform::ioc::Backend::Answer& a, std::vector<std::uint8_t> returned) {
                              status = a.status;
                              buffer = std::move(returned);
                            });
    loop_.run_until([&] { return status.has_value(); }, std::chrono::seconds(5));
    // Runs the loop for up to five seconds; no answer by then is taken as the same non-zero status
    // the failing backend gives.
    return status.value_or(0xC0000001);
  }
  std::string driver_ssid() {
    // Asks for the SSID record with room for 32 bytes. In the answer, bytes 8 to 11 hold the
    // length and the text starts at byte 12, so a length of 7 covers bytes 12 through 18; a
    // non-zero status returns "failed".
    std::vector<std::uint8_t> record = applet::mib_data_record(0x01010109, {}, 32, 0);
    if (ask(OID_PRIV_GET_MIB, record) != 0) return "failed";
    const auto length = applet::get_u32(std::span(record).subspan(8, 4));
    return std::string(record.begin() + 12, record.begin() + 12 + length);
  }
  // The codes seen from the first `code` on.
  std::vector<std::uint32_t> codes_from(std::uint32_t code) {
    std::vector<std::uint32_t> out;
    // Once the first `code` is met, every later code is kept whatever it is: seen A, B, A, C with
    // code B gives B, A, C, and a code never seen gives an empty list.
    for (const auto& s : backend_->seen)
      if (!out.empty() || s.code == code) out.push_back(s.code);
    return out;
  }

  // SetUp reads this when it builds the service, so a derived fixture can change it in its
  // constructor first.
  koralhost::ServiceOptions service_options_;
  platform::RealLoop loop_;
  std::ostringstream log_;
  std::optional<platform::Registry> registry_;
  std::optional<koralhost::DriverService> service_;
  std::optional<RecordingBackend> backend_;
  std::optional<platform::ioc::Server> server_;
};

TEST_F(KoralcfgHostTest, TheNetworkSequenceReachesTheDriverRequestByRequest) {
  const auto [status, out] = koralcfg({"set", "ssid=lab-net", "type=adhoc", "channel=3", "rate=11", "power-save=on"});
  ASSERT_EQ(status, 0) << out;
  // The network sequence must be the last six requests, in this order, ending with the reset;
  // anything koralcfg reads before it does not count.
  EXPECT_EQ(codes_from(OID_PRIV_SET_NETWORK_TYPE),
            (std::vector<std::uint32_t>{OID_PRIV_SET_NETWORK_TYPE, OID_PRIV_SET_TX_RATE, OID_PRIV_SET_MIB,
                                        OID_PRIV_SET_MIB, OID_PRIV_SET_MIB, OID_PRIV_RESET}));
  const auto& seen = backend_->seen;
  // Because codes_from found exactly six codes from the network type on, the sequence is the last
  // six entries of `seen`.
  const auto first = seen.size() - 6;
  // adhoc goes out as a single zero byte, rate=11 as the bytes 8, 0, channel 3 and power-save=on
  // as byte records, and the SSID as a 44-byte record.
  EXPECT_EQ(seen[first].bytes, std::vector<std::uint8_t>{0});
  EXPECT_EQ(seen[first + 1].bytes, (std::vector<std::uint8_t>{8, 0}));
  EXPECT_EQ(seen[first + 2].bytes, applet::mib_byte_record(0x04050101, 3));
  EXPECT_EQ(seen[first + 3].bytes, applet::mib_byte_record(0x01010108, 2));
  EXPECT_EQ(seen[first + 4].bytes.size(), 44u);
  EXPECT_EQ(driver_ssid(), "lab-net");
  // Starts at 9 so that reading back 0 can only come from the driver.
  std::vector<std::uint8_t> type(1, 9);
  ask(OID_PRIV_GET_NETWORK_TYPE, type);
  EXPECT_EQ(type[0], 0);
}

TEST_F(KoralcfgHostTest, AProfileSavedSwitchedAndAppliedChangesWhatTheDriverReports) {
  // Each set with a new profile name saves that profile, and the driver holds the SSID of the last
  // one set.
  ASSERT_EQ(koralcfg({"set", "profile=Home", "ssid=home-net"}).first, 0);
  ASSERT_EQ(koralcfg({"set", "profile=Lab", "ssid=lab-net"}).first, 0);
  EXPECT_EQ(driver_ssid(), "lab-net");
  const auto [listed, names] = koralcfg({"profiles"});
  EXPECT_EQ(names, "Lab\nHome\n");
  // The name matches in any case: "home" applies Home, which then heads the list, while a name
  // never saved exits with 1.
  const auto [status, out] = koralcfg({"apply", "home"});
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(driver_ssid(), "home-net");
  EXPECT_EQ(koralcfg({"profiles"}).second, "Home\nLab\n");
  EXPECT_EQ(koralcfg({"apply", "Office"}).first, 1) << "no such profile";
}

TEST_F(KoralcfgHostTest, AFailingRequestStopsTheApplyAndSaysWhichStep) {
  // With the rate request failing, the apply stops right there: no MIB write and no reset follow,
  // so the new SSID never reaches the driver, and the output names the step.
  backend_->failing = OID_PRIV_SET_TX_RATE;
  const auto [status, out] = koralcfg({"set", "ssid=never-sent"});
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Status 32."), std::string::npos) << out;
  EXPECT_EQ(codes_from(OID_PRIV_SET_NETWORK_TYPE),
            (std::vector<std::uint32_t>{OID_PRIV_SET_NETWORK_TYPE, OID_PRIV_SET_TX_RATE}));
  EXPECT_NE(driver_ssid(), "never-sent");
}

TEST_F(KoralcfgHostTest, BadValuesAreRefusedBeforeAnythingIsSent) {
  // Each of these is a usage error with exit status 2: a 33-character SSID, channel 14, rate 3, an
  // empty profile name, a 64-bit key that is too short or not hexadecimal, a 128-character phrase,
  // and an unknown command.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "ssid=" + std::string(33, 'x')}, {"set", "channel=14"}, {"set", "rate=3"},
        {"set", "profile="}, {"wep", "64", "key1=0102"}, {"wep", "64", "key1=01020304zz"},
        {"wep", "128", "phrase=" + std::string(128, 'p')}, {"frobnicate"}}) {
    // Only requests after `before` count, and reads are allowed; what must not appear is a MIB
    // write or a reset.
    const auto before = backend_->seen.size();
    const auto [status, out] = koralcfg(args);
    EXPECT_EQ(status, 2) << args[1] << ": " << out;
    for (std::size_t i = before; i < backend_->seen.size(); ++i)
      EXPECT_TRUE(backend_->seen[i].code != OID_PRIV_RESET && backend_->seen[i].code != OID_PRIV_SET_MIB) << args[1];
  }
}

TEST_F(KoralcfgHostTest, WepFromAPassPhraseIsSentAsItsKeys) {
  // The phrase is turned into keys before anything is sent: twelve requests run from the WEP
  // setting to the closing reset. Afterwards bit 2 of the driver's WEP flags is set and show
  // reports default key 2.
  const auto [status, out] = koralcfg({"wep", "64", "phrase=abc"});
  ASSERT_EQ(status, 0) << out;
  const auto codes = codes_from(OID_PRIV_SET_WEP);
  ASSERT_EQ(codes.size(), 12u);
  EXPECT_EQ(codes.back(), OID_PRIV_RESET);
  std::vector<std::uint8_t> wep(1);
  ask(OID_PRIV_GET_WEP, wep);
  EXPECT_EQ(wep[0] & 2, 2) << "WEP is on in the driver";
  EXPECT_NE(koralcfg({"show"}).second.find("wep-default-key: 2"), std::string::npos);
}

TEST_F(KoralcfgHostTest, SettingAStoredProfileLoadsItBeforeChangingIt) {
  // Home is saved with rate 2 and Lab with rate 11. The third set names an existing profile in
  // another case, so Home is loaded first and only power-save changes; its SSID and rate stay, and
  // Home moves to the front of the list.
  ASSERT_EQ(koralcfg({"set", "profile=Home", "ssid=home-net", "rate=2"}).first, 0);
  ASSERT_EQ(koralcfg({"set", "profile=Lab", "ssid=lab-net", "rate=11"}).first, 0);
  const auto [status, out] = koralcfg({"set", "profile=home", "power-save=on"});
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(driver_ssid(), "home-net");
  const auto shown = koralcfg({"show"}).second;
  EXPECT_NE(shown.find("ssid: home-net\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("rate: 2\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("power-save: on\n"), std::string::npos) << shown;
  EXPECT_EQ(koralcfg({"profiles"}).second, "Home\nLab\n");
}

TEST_F(KoralcfgHostTest, ShowNamesOnlyAProfileThatExists) {
  // Before any profile is saved, show prints "(none)" and the list is empty; a set that names a
  // profile makes show name it.
  auto [status, out] = koralcfg({"show"});
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("profile: (none)\n"), std::string::npos) << out;
  EXPECT_EQ(koralcfg({"profiles"}).second, "");
  ASSERT_EQ(koralcfg({"set", "profile=Office", "ssid=office"}).first, 0);
  EXPECT_NE(koralcfg({"show"}).second.find("profile: Office\n"), std::string::npos);
}

TEST_F(KoralcfgHostTest, ShowAndStatusAsJson) {
  // In JSON, no profile is null. --keys adds wep-keys with null for each key never set, which here
  // leaves only key 2.
  auto [status, out] = koralcfg({"show", "--json"});
  ASSERT_EQ(status, 0) << out;
  auto shown = nlohmann::json::parse(out);
  EXPECT_TRUE(shown["profile"].is_null());
  ASSERT_EQ(koralcfg({"set", "profile=Lab", "ssid=lab-net", "channel=3", "type=adhoc"}).first, 0);
  ASSERT_EQ(koralcfg({"wep", "64", "key2=0102030405"}).first, 0);
  std::tie(status, out) = koralcfg({"show", "--json", "--keys"});
  ASSERT_EQ(status, 0) << out;
  shown = nlohmann::json::parse(out);
  EXPECT_EQ(shown["profile"], "Lab");
  EXPECT_EQ(shown["ssid"], "lab-net");
  EXPECT_EQ(shown["channel"], 3);
  EXPECT_EQ(shown["type"], "adhoc");
  EXPECT_EQ(shown["power-save"], false);
  EXPECT_EQ(shown["wep"], "64");
  EXPECT_EQ(shown["wep-keys"], nlohmann::json::parse(R"([null, "0102030405", null, null])"));

  // With --count 2, status prints one JSON object per line, one for each refresh, and each object
  // carries a time string.
  std::tie(status, out) = koralcfg({"status", "--json", "--count", "2"});
  ASSERT_EQ(status, 0) << out;
  std::istringstream lines(out);
  std::string line;
  int objects = 0;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    EXPECT_TRUE(j["time"].is_string());
    EXPECT_EQ(j["status"], 0);
    EXPECT_EQ(j["channel"], 3);
    EXPECT_TRUE(j["radio"].get<bool>());
    ++objects;
  }
  EXPECT_EQ(objects, 2) << out;
}

TEST_F(KoralcfgHostTest, StatusShowsTheRateTheAdapterSendsAt) {
  // After rate=1 the driver reports a link speed of 10000 in units of 100 bit/s, and status prints
  // that as 1 Mb/s.
  ASSERT_EQ(koralcfg({"set", "rate=1"}).first, 0);
  std::vector<std::uint8_t> speed(4);
  ASSERT_EQ(ask(OID_GEN_LINK_SPEED, speed), 0u);
  EXPECT_EQ(applet::get_u32(speed), 10000u) << "1 Mb/s in 100 bit/s";
  const auto [status, out] = koralcfg({"status"});
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rate: 1 Mb/s\n"), std::string::npos) << out;
}

TEST_F(KoralcfgHostTest, StatusExitsWithFailureWhenARequestFails) {
  backend_->failing = OID_PRIV_GET_TX_RATE;
  const auto [status, out] = koralcfg({"status"});
  EXPECT_EQ(status, 1) << out;
}

TEST_F(KoralcfgHostTest, WatchedStatusCarriesTheTimeOfEachRefresh) {
  const auto [status, out] = koralcfg({"status", "--count", "3"});
  ASSERT_EQ(status, 0) << out;
  // Each refresh starts with a stamp of date, time and a four-digit offset, directly followed by
  // the link line; three refreshes must give three matches.
  const std::regex stamp(R"(time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}\nlink: )");
  EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), stamp), std::sregex_iterator()), 3) << out;
}

TEST_F(KoralcfgHostTest, AdaptersListsWhatTheSearchSees) {
  const auto [status, out] = koralcfg({"adapters"});
  ASSERT_EQ(status, 0) << out;
  // The one adapter the host offers is listed on exactly one line. Naming an adapter the search
  // cannot find exits with 1.
  EXPECT_EQ(out.rfind("* 0000\t[0000] ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_EQ(koralcfg({"--adapter", "No Such Card", "adapters"}).first, 1);
}

}  // namespace

namespace koralcfg {
namespace {

// A USB adapter on an air with three access points on three channels.
class KoralcfgSurveyTest : public KoralcfgHostTest {
 protected:
  // These are set in the constructor, before the base SetUp starts the service with them: a USB
  // adapter, its SSID keyword set to office, and two neighbour access points, making three in all.
  KoralcfgSurveyTest() {
    service_options_.buses = {sim::AdapterBus::Usb};
    service_options_.keywords = {{"SSID", "office"}};
    service_options_.neighbours = 2;
  }
};

TEST_F(KoralcfgSurveyTest, TheSiteSurveyListsTheAccessPointsStrongestFirst) {
  // The adapter's own scan, to its end (the command's wait is on its own
  // clock, which the host's does not follow).
  std::vector<std::uint8_t> none;
  // Starts the adapter's scan, then polls the list until its leading count reaches 3. The buffer
  // is zeroed before each ask so that a stale count cannot end the wait.
  ASSERT_EQ(ask(applet::kBssidListScanRequest, none), 0u);
  std::vector<std::uint8_t> list(4 + 104 * 8, 0);
  ASSERT_TRUE(loop_.run_until(
      [&] {
        list.assign(list.size(), 0);
        return ask(applet::kBssidListRequest, list) == 0 && applet::get_u32(list) >= 3;
      },
      std::chrono::seconds(5)));

  const auto [status, out] = koralcfg({"scan", "--json"});
  ASSERT_EQ(status, 0) << out;
  const auto networks = nlohmann::json::parse(out);
  ASSERT_EQ(networks.size(), 3u) << out;
  std::vector<std::pair<std::string, int>> seen;
  for (const auto& n : networks) seen.emplace_back(n["ssid"], n["channel"]);
  // Strongest first: office on channel 6, then neighbour-1 on channel 1 with WEP, then neighbour-2
  // on channel 11 without WEP.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"office", 6}, {"neighbour-1", 1}, {"neighbour-2", 11}}));
  EXPECT_GT(networks[0]["signal"].get<int>(), networks[1]["signal"].get<int>());
  EXPECT_EQ(networks[1]["wep"], true);
  EXPECT_EQ(networks[2]["wep"], false);
  EXPECT_EQ(networks[0]["type"], "infrastructure");

  const auto [text_status, text] = koralcfg({"scan"});
  ASSERT_EQ(text_status, 0) << text;
  EXPECT_NE(text.find("neighbour-2"), std::string::npos) << text;
  EXPECT_NE(text.find("02:00:5E:10:00:01"), std::string::npos) << text;
}

TEST_F(KoralcfgHostTest, ASurveyOnAPcCardSaysItListsNothing) {
  // Without the USB bus that the survey fixture sets, scan exits with 1 and says why.
  const auto [status, out] = koralcfg({"scan"});
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("only a USB adapter lists the networks it hears"), std::string::npos) << out;
}

}  // namespace
}  // namespace koralcfg
