// The driver host as a service on each Windows family: what it installs in
// the registry, where the driver's keywords come from, and KORALIOC served
// from it to a client in another process.
#include "apps/koralhost/driver_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/requests/mib_requests.h"
#include "drivers/core/requests/oids.h"
#include "platform/ioc/ioc_server.h"
#include "platform/ioc/koralioc.h"
#include "platform/ioc/tests/ioc_fixture.h"
#include "platform/ndis/stack_packet.h"
#include "platform/ndis/status_names.h"
#include "sim/air/ip_host.h"

namespace koralhost {
namespace {

using platform::RegRoot;
using platform::WindowsFamily;
constexpr auto HKLM = RegRoot::LocalMachine;

std::string family_name(WindowsFamily f) {
  switch (f) {
    case WindowsFamily::Win9x: return "Windows9x";
    case WindowsFamily::Nt4: return "Nt4";
    default: return "Windows2000Xp";
  }
}

// A request as KORALIOC and the upper edge both carry it.
struct Probe {
  NDIS_OID code;
  std::vector<std::uint8_t> buffer;
};

std::vector<std::uint8_t> mib_get(std::uint32_t object, std::size_t value_bytes) {
  std::vector<std::uint8_t> b(12 + value_bytes, 0);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(object >> (8 * i));
  return b;
}

const std::vector<Probe>& probes() {
  static const std::vector<Probe> list = {
      {OID_PRIV_FIRMWARE_IDENTITY, std::vector<std::uint8_t>(64, 0)},
      {OID_PRIV_FIRMWARE_VERSION, std::vector<std::uint8_t>(4, 0)},
      {OID_PRIV_DRIVER_DATE, std::vector<std::uint8_t>(11, 0)},
      {OID_PRIV_MIB, mib_get(core::mib::kDesiredSsid, 32)},
      {OID_PRIV_MIB, mib_get(core::mib::kDesiredSsid, 0)},  // too short: says what it needs
      {OID_PRIV_GET_WEP, std::vector<std::uint8_t>(1, 0xEE)},
      {0xFF0201EE, std::vector<std::uint8_t>(4, 0)},  // no such request
  };
  return list;
}

std::string line(std::uint32_t status, std::uint32_t done, const std::vector<std::uint8_t>& bytes) {
  std::ostringstream out;
  out << std::hex << status << " " << std::dec << done << " ";
  for (const auto b : bytes) out << std::hex << (b >> 4) << (b & 15);
  return out.str() + "\n";
}

class DriverServiceTest : public platform::ioc::IocFolderTest, public ::testing::WithParamInterface<WindowsFamily> {
 protected:
  static ServiceOptions options(int cards, std::vector<std::pair<std::string, std::string>> keywords,
                                std::vector<sim::AdapterBus> buses) {
    ServiceOptions o;
    o.cards = cards;
    o.keywords = std::move(keywords);
    o.buses = std::move(buses);
    return o;
  }
  void SetUp() override {
    IocFolderTest::SetUp();
    registry_.emplace(dir_ / "registry.db");
  }
  void start(ServiceOptions options = {}) {
    service_.emplace(loop_, *registry_, GetParam(), std::move(options), log_);
    ASSERT_TRUE(service_->start()) << log_.str();
    server_.emplace(loop_, *service_, socket_path());
  }
  std::string name() const { return service_->names().at(0); }
  std::string through_upper_edge() {
    std::string out;
    const auto id = *service_->adapter_id(name());
    for (auto p : probes()) {
      const auto r = service_->host().query_information(id, p.code, p.buffer.data(), static_cast<unsigned>(p.buffer.size()));
      // KORALIOC's count: bytes done, or needed when the driver failed the request.
      out += line(r.status, r.status == NDIS_STATUS_SUCCESS ? r.done : r.needed, p.buffer);
    }
    return out;
  }
  std::string through_koralioc(std::string adapter = {}) {
    if (adapter.empty()) adapter = name();
    return platform::ioc::in_child(loop_, [adapter] {
      std::uint32_t cookie = 0;
      const int handle = MacOpen(adapter.c_str(), &cookie);
      if (handle < 0) return "open failed " + std::to_string(MacGetLastError());
      std::string out;
      for (auto p : probes()) {
        std::uint32_t done = 0;
        const bool ok = MacIoctl(handle, p.code, p.buffer.data(), static_cast<std::uint32_t>(p.buffer.size()), &done);
        out += line(ok ? 0 : MacGetLastError(), done, p.buffer);
      }
      MacClose(adapter.c_str(), cookie, handle);
      return out;
    });
  }

  // Two adapters on `buses` in one IBSS, and a frame each way between them.
  void share_one_ibss(const std::vector<sim::AdapterBus>& buses);

  platform::RealLoop loop_;
  std::ostringstream log_;
  std::optional<platform::Registry> registry_;
  std::optional<DriverService> service_;
  std::optional<platform::ioc::Server> server_;
};

TEST_P(DriverServiceTest, InstallsItsAdapterAsTheFamilyDoesAndTheClientFindsIt) {
  start(options(2, {{"SSID", "office"}}, {sim::AdapterBus::PcCard}));
  client::RegistryHelpers helpers(*registry_, GetParam());
  const auto layout = client::AdapterLayout::for_version(platform::version_word(GetParam()));
  const auto candidates = client::candidate_list(helpers, layout, "PC Card");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].name, service_->names()[0]);
  EXPECT_EQ(candidates[1].name, service_->names()[1]);
  EXPECT_EQ(layout.parameters_key(candidates[0].name), service_->parameters_key(candidates[0].name));
  std::string ssid;
  ASSERT_TRUE(helpers.read_text(HKLM, service_->parameters_key(name()), "SSID", ssid));
  EXPECT_EQ(ssid, "office");
  long win9x = 0;
  EXPECT_EQ(helpers.read_number(HKLM, service_->parameters_key(name()), "RunningWin9X", win9x),
            GetParam() == WindowsFamily::Win9x);

  // The client's way in: discovery in the registry, then KORALIOC.
  const auto file = registry_->file();
  const auto family = GetParam();
  const std::string chosen = platform::ioc::in_child(loop_, [file, family] {
    platform::Registry registry(file);
    client::RegistryHelpers helpers(registry, family);
    const auto layout = client::AdapterLayout::for_version(platform::version_word(family));
    client::AdapterIdentity identity;
    const client::FindFirstMatchEx find = [](std::string& name, std::string& description, std::string& parameters) {
      char n[kMacNameBytes] = {}, d[kMacNameBytes] = {}, p[kMacNameBytes] = {};
      std::strncpy(n, name.c_str(), sizeof n - 1);
      std::strncpy(d, description.c_str(), sizeof d - 1);
      if (!MacFindFirstMatchEx(n, d, p, 0)) return false;
      name = n;
      description = d;
      parameters = p;
      return true;
    };
    const auto result = client::choose_adapter(helpers, layout, find, "", "", "", identity);
    return std::to_string(result) + "|" + identity.instance_key + "|" + identity.parameters_key + "|" +
           identity.description;
  });
  EXPECT_EQ(chosen, "0|" + layout.instance_key(name()) + "|" + service_->parameters_key(name()) + "|" +
                        kAdapterDescription);
}

// Each card's I/O base and interrupt are where the PC Card page reads them,
// through the same number helpers; values put there (by the page's Apply)
// place the card when the host next starts.
TEST_P(DriverServiceTest, EachCardsResourcesAreRecordedInItsParametersKey) {
  if (GetParam() == WindowsFamily::Win9x) GTEST_SKIP() << "no PC Card page on 95/98/ME";
  start(options(2, {}, {sim::AdapterBus::PcCard}));
  client::RegistryHelpers helpers(*registry_, GetParam());
  const auto resources = [&](const std::string& adapter) {
    long base = -1, irq = -1;
    helpers.read_hex_number(HKLM, service_->parameters_key(adapter), "IoBaseAddress", base);
    helpers.read_number(HKLM, service_->parameters_key(adapter), "InterruptNumber", irq);
    return std::pair{base, irq};
  };
  const auto names = service_->names();
  EXPECT_EQ(resources(names[0]), (std::pair{0x300L, 10L}));
  EXPECT_EQ(resources(names[1]), (std::pair{0x340L, 11L}));

  helpers.write_hex_number(HKLM, service_->parameters_key(names[0]), "IoBaseAddress", 0x380);
  helpers.write_number(HKLM, service_->parameters_key(names[0]), "InterruptNumber", 5);
  service_->stop();
  server_.reset();
  service_.reset();
  log_.str("");
  start(options(2, {}, {sim::AdapterBus::PcCard}));
  EXPECT_NE(log_.str().find("at I/O 0x380, interrupt 5"), std::string::npos) << log_.str();
  EXPECT_EQ(resources(names[0]), (std::pair{0x380L, 5L}));
  EXPECT_EQ(resources(names[1]), (std::pair{0x340L, 11L}));
}

TEST_P(DriverServiceTest, APrivateRequestThroughKoraliocIsAnsweredAsThroughTheUpperEdge) {
  start(options(1, {{"SSID", "office"}}, {sim::AdapterBus::PcCard}));
  const std::string remote = through_koralioc();
  EXPECT_EQ(remote, through_upper_edge());
  EXPECT_NE(remote.find("6f6666696365"), std::string::npos) << "the SSID came back:\n" << remote;
  EXPECT_EQ(server_->counts().requests, probes().size());
}

TEST_P(DriverServiceTest, KeywordsComeFromTheParametersKeyAtEveryInitialise) {
  start();
  const auto parameters = service_->parameters_key(name());
  client::RegistryHelpers helpers(*registry_, GetParam());
  // Numbers through the number helper: a DWORD on NT 4.0, text elsewhere.
  helpers.write_number(HKLM, parameters, "DSChannel", 11);
  helpers.write_text(HKLM, parameters, "SSID", "lab");
  auto adapter = [&] {
    return static_cast<const core::AdapterContext*>(service_->host().adapter_context(*service_->adapter_id(name())));
  };
  EXPECT_NE(adapter()->ssid, "lab") << "read at initialise, not before";
  ASSERT_TRUE(service_->restart(name())) << log_.str();
  EXPECT_EQ(adapter()->ssid, "lab");
  EXPECT_EQ(adapter()->channel, 11u);
  // What the user set stays when the host starts again.
  service_->stop();
  server_.reset();
  service_.reset();
  start();
  EXPECT_EQ(adapter()->ssid, "lab");
}

TEST_P(DriverServiceTest, StoppedAdaptersAreHaltedCleanlyAndNoLongerServed) {
  start();
  EXPECT_TRUE(service_->stop());
  EXPECT_NE(log_.str().find("halted, everything given back"), std::string::npos) << log_.str();
  const std::string adapter = name();
  EXPECT_EQ(platform::ioc::in_child(loop_, [adapter] {
              std::uint32_t cookie = 0;
              char match[kMacMatchBytes] = "";
              return std::to_string(MacOpen(adapter.c_str(), &cookie)) + " " +
                     std::to_string(MacFindFirstMatch(match));
            }),
            "-1 0");
}

// USB adapters under KORALUSB: a record read, which that driver pends until
// the adapter's answer comes back, reaches the client through KORALIOC all
// the same.
TEST_P(DriverServiceTest, UsbAdaptersAnswerThroughKoraliocWhatTheDriverPends) {
  start(options(1, {{"SSID", "office"}}, {sim::AdapterBus::Usb}));
  if (GetParam() == WindowsFamily::Nt4) {
    EXPECT_EQ(name(), "KORALUSB1");
  }
  ASSERT_EQ(service_->adapters().size(), 1u);
  EXPECT_EQ(service_->adapters()[0].description, kUsbAdapterDescription);
  // The driver's own name for it is the one installed with it.
  std::string installed;
  client::RegistryHelpers helpers(*registry_, GetParam());
  EXPECT_TRUE(helpers.read_text(HKLM, service_->parameters_key(name()), "VendorDesc", installed));
  EXPECT_EQ(installed, kUsbAdapterDescription);
  std::vector<std::uint8_t> vendor(80, 0);
  ASSERT_EQ(service_->host()
                .query_information(*service_->adapter_id(name()), OID_GEN_VENDOR_DESCRIPTION, vendor.data(),
                                   static_cast<unsigned>(vendor.size()))
                .status,
            NDIS_STATUS_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(vendor.data()), kUsbAdapterDescription);
  const std::string adapter = name();
  const std::string answer = platform::ioc::in_child(loop_, [adapter] {
    std::uint32_t cookie = 0;
    const int handle = MacOpen(adapter.c_str(), &cookie);
    if (handle < 0) return "open failed " + std::to_string(MacGetLastError());
    std::vector<std::uint8_t> buffer(16, 0);
    buffer[2] = 0x01;
    buffer[3] = 0xFC;  // the station address
    std::uint32_t done = 0;
    const bool ok = MacIoctl(handle, OID_PRIV_RECORD, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &done);
    MacClose(adapter.c_str(), cookie, handle);
    return line(ok ? 0 : MacGetLastError(), done, buffer);
  });
  EXPECT_EQ(answer, line(0, 10, {4, 0, 0x01, 0xFC, 0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(service_->stop());
}

// The service never waits inside a request: one the USB driver pends is
// answered from the loop once the driver completes it.
TEST_P(DriverServiceTest, ARequestTheDriverPendsIsAnsweredFromTheLoop) {
  if (GetParam() == WindowsFamily::Win9x) GTEST_SKIP() << "the request module has every answer before it returns";
  start(options(1, {}, {sim::AdapterBus::Usb}));
  std::vector<std::uint8_t> buffer(16, 0);
  buffer[2] = 0x01;
  buffer[3] = 0xFC;  // the station address
  std::optional<platform::ioc::Backend::Answer> answer;
  std::vector<std::uint8_t> returned;
  service_->start_request(name(), OID_PRIV_RECORD, buffer,
                          [&](const platform::ioc::Backend::Answer& a, std::vector<std::uint8_t> b) {
                            answer = a;
                            returned = std::move(b);
                          });
  EXPECT_FALSE(answer) << "answered inside the call";
  ASSERT_TRUE(loop_.run_until([&] { return answer.has_value(); }, std::chrono::seconds(5)));
  EXPECT_EQ(answer->status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(answer->done, 10u);
  EXPECT_EQ(returned, (std::vector<std::uint8_t>{4, 0, 0x01, 0xFC, 0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C, 0, 0, 0, 0, 0, 0}));
}

// Without its packet filter an adapter indicates nothing: a driver that
// refuses it fails the adapter's start, and the log says why.
TEST_P(DriverServiceTest, AnAdapterWhoseDriverRefusesThePacketFilterIsNotServed) {
  service_.emplace(loop_, *registry_, GetParam(), ServiceOptions{}, log_);
  service_->host().refuse_requests(OID_GEN_CURRENT_PACKET_FILTER, NDIS_STATUS_NOT_SUPPORTED);
  EXPECT_FALSE(service_->start());
  EXPECT_NE(log_.str().find("the driver refused the packet filter: " + platform::status_words(NDIS_STATUS_NOT_SUPPORTED)),
            std::string::npos)
      << log_.str();
  EXPECT_TRUE(service_->adapters().empty());
  EXPECT_TRUE(service_->stop()) << "nothing left running";
}

// Two adapters of one service are two stations of one air, with their own
// addresses, associated with its one access point: two PC Cards, or a PC
// Card and a USB adapter each under its own driver.
TEST_P(DriverServiceTest, AdaptersAreStationsOfOneAirWithOneAccessPoint) {
  using sim::AdapterBus;
  for (const auto& buses : {std::vector<AdapterBus>{AdapterBus::PcCard}, {AdapterBus::PcCard, AdapterBus::Usb}}) {
    SCOPED_TRACE(buses.size() == 1 ? "two PC Cards" : "a PC Card and a USB adapter");
    start(options(2, {{"SSID", "yard"}}, buses));
    ASSERT_EQ(service_->names().size(), 2u);
    sim::Air& air = service_->air();
    const auto both_associated = [&] { return air.associated_ap(0) && air.associated_ap(1); };
    const auto poll = loop_.add_periodic(std::chrono::milliseconds(5), [&] {
      if (both_associated()) loop_.quit();
    });
    const auto give_up = loop_.add_timer(std::chrono::seconds(3), [&] { loop_.quit(); });
    loop_.run();
    loop_.cancel(poll);
    loop_.cancel(give_up);
    EXPECT_EQ(air.associated_ap(0), std::optional<sim::Air::Id>(0));
    EXPECT_EQ(air.associated_ap(1), std::optional<sim::Air::Id>(0));
    EXPECT_EQ(air.access_point(0).ssid, "yard");
    std::vector<std::vector<std::uint8_t>> addresses;
    for (const auto& n : service_->names()) {
      std::vector<std::uint8_t> address(6, 0);
      const auto r =
          service_->host(n).query_information(*service_->adapter_id(n), OID_802_3_CURRENT_ADDRESS, address.data(), 6);
      EXPECT_EQ(r.status, NDIS_STATUS_SUCCESS);
      addresses.push_back(address);
    }
    EXPECT_NE(addresses[0], addresses[1]);
    // Each is listed under its own bus's name, and answers KORALIOC.
    const auto listed = service_->adapters();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].description, sim::adapter_description(buses.back()));
    EXPECT_NE(through_koralioc(service_->names().back()), "") << "the second adapter answers";
    EXPECT_TRUE(service_->stop());
    server_.reset();
    service_.reset();
    registry_.reset();
    std::filesystem::remove(dir_ / "registry.db");
    registry_.emplace(dir_ / "registry.db");
  }
}

// A PC Card and a USB adapter in one IBSS hear each other, whichever starts
// the cell. The USB adapter's driver reads its cell as its port comes up:
// second, it finds the cell the PC Card started; first, its own cell must be
// on the air before the PC Card looks for one, although its port came up on
// its bus's thread and the loop has not yet heard of it.
TEST_P(DriverServiceTest, APcCardAndAUsbAdapterShareOneIbss) {
  for (const auto& buses : {std::vector<sim::AdapterBus>{sim::AdapterBus::PcCard, sim::AdapterBus::Usb},
                            std::vector<sim::AdapterBus>{sim::AdapterBus::Usb, sim::AdapterBus::PcCard}}) {
    SCOPED_TRACE(buses[0] == sim::AdapterBus::PcCard ? "the PC Card starts the cell" : "the USB adapter starts it");
    share_one_ibss(buses);
    server_.reset();
    service_.reset();
    registry_.reset();
    std::filesystem::remove(dir_ / "registry.db");
    registry_.emplace(dir_ / "registry.db");
  }
}

void DriverServiceTest::share_one_ibss(const std::vector<sim::AdapterBus>& buses) {
  start(options(2, {{"SSID", "adhoc"}, {"NetworkType", "3"}, {"DSChannel", "3"}}, buses));
  const auto names = service_->names();
  ASSERT_EQ(names.size(), 2u);
  sim::Air& air = service_->air();
  const auto in_cells = [&] {
    return air.station_bssid(0) != sim::dot11::Address{} && air.station_bssid(1) != sim::dot11::Address{};
  };
  ASSERT_TRUE(loop_.run_until(in_cells, std::chrono::seconds(3)));
  EXPECT_EQ(air.station_bssid(0), air.station_bssid(1));
  for (int from = 0; from < 2; ++from) {
    const int to = 1 - from;
    auto& receiver = service_->host(names[to]);
    const auto id = *service_->adapter_id(names[to]);
    const auto before = receiver.reports(id).receive_indications.total();
    const auto frame = sim::arp_request({0x02, 0, 0, 0, 0, 0x09}, {10, 0, 0, 1}, {10, 0, 0, 2}).emit();
    platform::StackPacket packet(frame);
    service_->host(names[from]).send(*service_->adapter_id(names[from]), *packet.get());
    EXPECT_TRUE(loop_.run_until([&] { return receiver.reports(id).receive_indications.total() > before; },
                                std::chrono::seconds(3)))
        << names[from] << " to " << names[to];
  }
  EXPECT_TRUE(service_->stop());
}

INSTANTIATE_TEST_SUITE_P(Families, DriverServiceTest,
                         ::testing::Values(WindowsFamily::Win9x, WindowsFamily::Nt4, WindowsFamily::Win2000Xp),
                         [](const auto& info) { return family_name(info.param); });

class Windows9xServiceTest : public DriverServiceTest {};

TEST_P(Windows9xServiceTest, RequestsGoThroughTheDriversRegistrationWithTheRequestModule) {
  start();
  EXPECT_EQ(service_->request_module().registered(), 1u);
  EXPECT_EQ(through_koralioc(), through_upper_edge());

  // A driver told it is not on 95/98/ME does not register, and KORALIOC
  // has no way to it there, while the upper edge still reaches it.
  client::RegistryHelpers helpers(*registry_, GetParam());
  helpers.write_number(HKLM, service_->parameters_key(name()), "RunningWin9X", 0);
  ASSERT_TRUE(service_->restart(name()));
  EXPECT_EQ(service_->request_module().registered(), 0u);
  const std::string remote = through_koralioc();
  EXPECT_EQ(remote.substr(0, 9), "c0010011 ") << remote;  // NDIS_STATUS_ADAPTER_NOT_READY
  EXPECT_EQ(through_upper_edge().substr(0, 2), "0 ");
}

INSTANTIATE_TEST_SUITE_P(Windows9x, Windows9xServiceTest, ::testing::Values(WindowsFamily::Win9x),
                         [](const auto& info) { return family_name(info.param); });

}  // namespace
}  // namespace koralhost
