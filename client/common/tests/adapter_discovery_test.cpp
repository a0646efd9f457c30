/*
 * Runs the adapter discovery tests once for each Windows family, against a registry kept in a
 * file. Each test installs adapters with install_adapter in that family's layout. It then checks
 * candidate_list and choose_adapter against the expected keys, the marker rules and the query to
 * the driver. The fixture numbers NT 4.0 NetworkCards entries itself and builds the display text
 * each candidate should carry.
 */
#include "client/common/adapter_discovery.h"

#include <gtest/gtest.h>

#include "platform/registry/tests/registry_fixture.h"

namespace client {
namespace {

using platform::RegRoot;
using platform::WindowsFamily;
constexpr auto HKLM = RegRoot::LocalMachine;

// One row for each family: the family, the layout kind its version word must map to, and the
// instance names used by the tests.
struct FamilyCase {
  WindowsFamily family;
  AdapterLayout::Kind kind;
  // Instance names of the first and second adapter, and of a letter-named subkey.
  const char* first;
  const char* second;
  const char* lettered;
};

const FamilyCase kFamilies[] = {
    {WindowsFamily::Win9x, AdapterLayout::Kind::Class9x, "0000", "0003", "Ndi"},
    {WindowsFamily::Win2000Xp, AdapterLayout::Kind::Class2000Xp, "0007", "0011", "Properties"},
    {WindowsFamily::Nt4, AdapterLayout::Kind::NetworkCards, "KORALNDS1", "KORALNDS2", "Xcard"},
};

class AdapterDiscoveryTest : public platform::RegistryFileTest, public ::testing::WithParamInterface<FamilyCase> {
 protected:
  void SetUp() override {
    RegistryFileTest::SetUp();
    registry_.emplace(file());
    // helpers_ is built over registry_, so registry_ has to be emplaced first.
    helpers_.emplace(*registry_, GetParam().family);
    // The layout is chosen from the version word, as the programs do, rather than straight from
    // the family; the first test checks that mapping.
    layout_ = AdapterLayout::for_version(platform::version_word(GetParam().family));
  }
  bool nt4() const { return GetParam().family == WindowsFamily::Nt4; }
  // An installed adapter; NT 4.0 numbers its NetworkCards entries by order.
  std::string install(const std::string& name, const std::string& description, std::string card = {}) {
    // An empty card takes the next number, 1, 2, 3 and so on in install order. A card passed in,
    // such as the lettered one, leaves cards_ unchanged.
    if (card.empty()) card = std::to_string(++cards_);
    return install_adapter(*helpers_, layout_, name, card, description);
  }
  std::vector<AdapterCandidate> candidates(std::string_view wanted = {}) {
    return candidate_list(*helpers_, layout_, wanted);
  }
  std::string display(const std::string& name, const std::string& description) {
    // On 9x and 2000/XP a candidate reads as "[0000] Corvane Quillon Wireless LAN PC Card"; on NT
    // 4.0 it is the description alone.
    return nt4() ? description : "[" + name + "] " + description;
  }

  std::optional<platform::Registry> registry_;
  std::optional<RegistryHelpers> helpers_;
  AdapterLayout layout_{};
  int cards_ = 0;
};

TEST_P(AdapterDiscoveryTest, TheVersionWordPicksTheFamilysLayout) {
  EXPECT_EQ(layout_.kind, GetParam().kind);
  const auto parameters = install(GetParam().first, "Corvane Quillon Wireless LAN PC Card");
  const std::string expected[] = {
      "System\\CurrentControlSet\\Services\\Class\\Net\\" + std::string(GetParam().first),
      "System\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-08002be10318}\\" +
          std::string(GetParam().first),
      "System\\CurrentControlSet\\Services\\" + std::string(GetParam().first) + "\\Parameters"};
  // expected[] is indexed by the kind's numeric value, so its three paths follow the order of
  // AdapterLayout::Kind: Class9x, Class2000Xp, NetworkCards.
  EXPECT_EQ(parameters, expected[static_cast<int>(GetParam().kind)]);
  // The marker is written with the number helper: a DWORD only on NT 4.0.
  EXPECT_EQ(registry_->read(HKLM, parameters, "KORALIOC")->type, nt4() ? platform::REG_DWORD : platform::REG_SZ);
}

TEST_P(AdapterDiscoveryTest, OnlyDigitNamedKeysWithANonZeroMarkerAndAMatchingDescriptionAreCandidates) {
  const std::string first = GetParam().first, second = GetParam().second;
  // On NT 4.0 the NetworkCards entry is the one named with a letter.
  if (nt4()) {
    // The service name is ordinary here; the card entry is "Xcard", which the digit rule must
    // skip.
    install("KORALNDS9", "Corvane Quillon lettered", GetParam().lettered);
  } else {
    install(GetParam().lettered, "Corvane Quillon lettered");
  }
  install(first, "Corvane Quillon Wireless LAN PC Card");
  // Distinct names are derived from first; "0000" gives "9000", then "8000" and "7000" below.
  const auto unmarked = install("9" + first.substr(1), "Corvane Quillon unmarked");
  registry_->delete_value(HKLM, unmarked, "KORALIOC");
  const auto zero = install("8" + first.substr(1), "Corvane Quillon zero");
  helpers_->write_number(HKLM, zero, "KORALIOC", 0);
  // Marked, but with an empty description, so it must not be listed.
  install("7" + first.substr(1), "");
  // A class subkey name too long for the enumeration does not end the scan.
  install("1234567890123456", "Corvane Quillon long name");
  install(second, "Corvane Quillon Wireless LAN USB Adapter");

  const std::vector<AdapterCandidate> both = {
      {first, display(first, "Corvane Quillon Wireless LAN PC Card")},
      {second, display(second, "Corvane Quillon Wireless LAN USB Adapter")}};
  if (nt4()) {
    // NetworkCards names may be long: the service with the long name counts.
    auto with_long = both;
    // NT 4.0 lists candidates in card order. first is card 1, the long-named service is card 5 and
    // second is card 6, so the long one sits between the two.
    with_long.insert(with_long.begin() + 1, {"1234567890123456", "Corvane Quillon long name"});
    EXPECT_EQ(candidates(), with_long);
  } else {
    EXPECT_EQ(candidates(), both);
  }
  // wanted keeps only candidates whose description contains it.
  EXPECT_EQ(candidates("USB"), std::vector<AdapterCandidate>{both[1]});
  EXPECT_TRUE(candidates("usb").empty()) << "the description match is case-sensitive";
}

TEST_P(AdapterDiscoveryTest, ChoosingTakesTheFirstOrTheNamedAdapterAndThenAsksTheDriver) {
  const std::string first = GetParam().first, second = GetParam().second;
  const auto first_parameters = install(first, "Corvane Quillon Wireless LAN PC Card");
  const auto second_parameters = install(second, "Corvane Quillon Wireless LAN PC Card");
  helpers_->write_dword(HKLM, second_parameters, "SilentInstall", 1);

  std::vector<std::pair<std::string, std::string>> asked;
  bool reachable = true;
  // The fake driver records each name and description it is asked about. When the name is empty it
  // answers with the first adapter, and it fails once reachable is cleared.
  const FindFirstMatchEx find = [&](std::string& name, std::string& description, std::string& parameters) {
    asked.emplace_back(name, description);
    if (!reachable) return false;
    if (name.empty()) name = first;
    description = "from the driver";
    parameters = layout_.parameters_key(name);
    return true;
  };

  AdapterIdentity identity;
  // 0 means success; a nonzero result is the text id of the error.
  ASSERT_EQ(choose_adapter(*helpers_, layout_, find, "", "", "", identity), 0u);
  EXPECT_EQ(identity.instance_key, layout_.instance_key(first));
  EXPECT_EQ(identity.parameters_key, first_parameters);
  EXPECT_EQ(identity.description, "from the driver");
  EXPECT_FALSE(identity.silent_install);
  // With no name and no description given, the driver is asked with both empty.
  EXPECT_EQ(asked.back(), (std::pair<std::string, std::string>{"", ""}));

  std::string upper = second;
  // This lowercases the instance name: "KORALNDS2" becomes "koralnds2", and digit names stay the
  // same. The match ignores case, and the keys keep the spelling passed in.
  for (auto& c : upper) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(choose_adapter(*helpers_, layout_, find, "PC Card", upper, "", identity), 0u);
  EXPECT_EQ(identity.parameters_key, layout_.parameters_key(upper));
  // Taken from the SilentInstall value written under second's parameters key.
  EXPECT_TRUE(identity.silent_install);
  EXPECT_EQ(asked.back(), (std::pair<std::string, std::string>{upper, "PC Card"}));

  asked.clear();
  EXPECT_EQ(choose_adapter(*helpers_, layout_, find, "", "5555", "", identity), IDS_NO_ADAPTER);
  EXPECT_EQ(choose_adapter(*helpers_, layout_, find, "USB", "", "", identity), IDS_NO_ADAPTER);
  // Both failures come from the registry scan, before find is called.
  EXPECT_TRUE(asked.empty()) << "the driver is not asked when no adapter is found";
  reachable = false;
  // An adapter is found, but the driver does not answer.
  EXPECT_EQ(choose_adapter(*helpers_, layout_, find, "", "", "", identity), IDS_DRIVER_NOT_REACHABLE);
}

TEST_P(AdapterDiscoveryTest, AnAdapterWithoutTheMarkerIsNeverChosen) {
  const std::string first = GetParam().first;
  const auto parameters = install(first, "Corvane Quillon Wireless LAN PC Card");
  const FindFirstMatchEx find = [](std::string&, std::string&, std::string&) { return true; };
  AdapterIdentity identity;
  registry_->delete_value(HKLM, parameters, "KORALIOC");
  // The marker is deleted, then set to zero, then written in the wrong type; all three are
  // rejected.
  EXPECT_EQ(choose_adapter(*helpers_, layout_, find, "PC Card", first, "", identity), IDS_NO_ADAPTER);
  helpers_->write_number(HKLM, parameters, "KORALIOC", 0);
  EXPECT_EQ(choose_adapter(*helpers_, layout_, find, "PC Card", first, "", identity), IDS_NO_ADAPTER);
  // The marker in the other family's type is no marker either.
  if (nt4()) {
    helpers_->write_text(HKLM, parameters, "KORALIOC", "1");
  } else {
    helpers_->write_dword(HKLM, parameters, "KORALIOC", 1);
  }
  EXPECT_EQ(choose_adapter(*helpers_, layout_, find, "PC Card", first, "", identity), IDS_NO_ADAPTER);
}

INSTANTIATE_TEST_SUITE_P(Families, AdapterDiscoveryTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) {
                           // Names the instances by family; the default branch covers Win2000Xp.
                           switch (info.param.family) {
                             case WindowsFamily::Win9x: return std::string("Windows9x");
                             case WindowsFamily::Nt4: return std::string("Nt4");
                             default: return std::string("Windows2000Xp");
                           }
                         });

TEST(AdapterIdentityTest, EmptyFieldsReadAsTheDefaults) {
  AdapterIdentity identity;
  EXPECT_EQ(identity.description_or_default(), "Corvane Quillon Wireless LAN PC Card");
  // An empty identity reads as the built-in defaults until its fields are set.
  EXPECT_EQ(identity.instance_key_or_default(), "Net\\0001");
  identity.description = "x";
  identity.instance_key = "y";
  EXPECT_EQ(identity.description_or_default(), "x");
  EXPECT_EQ(identity.instance_key_or_default(), "y");
}

}  // namespace
}  // namespace client
