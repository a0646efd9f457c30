/*
 * Tests the one-shot host's command line and its report text. parse_options builds the parser over
 * a fresh Options and gives it the words through koral_cli::refusal. It returns either the filled
 * Options or the refusal's text, and error_of narrows that result to the message alone. The tests
 * cover keyword files merged with command-line keywords, the exact wording of each refusal,
 * keyword names in any case, the USB bus, and how firmware versions and error logs are spelled
 * out.
 */
#include "apps/koralhost/host_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "apps/common/tests/refusal.h"
#include "apps/koralhost/adapter_report.h"

namespace {

using koralhost::Options;

// The one-shot run's options from a command line's words, or why they were refused.
std::variant<Options, std::string> parse_options(const std::vector<std::string>& args) {
  // The parser writes into this Options as it reads, so the Options is returned only after refusal
  // reports no problem.
  Options options;
  const auto app = koralhost::command_line(options);
  if (auto problem = koral_cli::refusal(*app, args)) return *problem;
  return options;
}

// An accepted command line gives "<accepted>", so a test expecting a message fails and shows that
// text instead of an empty string.
std::string error_of(const std::vector<std::string>& args) {
  auto parsed = parse_options(args);
  auto* error = std::get_if<std::string>(&parsed);
  return error ? *error : "<accepted>";
}

TEST(KoralhostOptions, KeywordsFromFileAndCommandLineTheLineLast) {
  const std::string path = ::testing::TempDir() + "koralhost_keywords.txt";
  {
    std::ofstream file(path);
    // Lines starting with ';' or '#', the blank line and the CRLF ending are all skipped or
    // trimmed, and spaces around '=' are dropped.
    file << "; office settings\n\nSSID = office\r\n# radio\nDSChannel=6\n";
  }
  // DSChannel=3 comes first on the line but ends up last: keywords from the file come before the
  // line's own, and both DSChannel entries are kept.
  auto parsed = parse_options({"DSChannel=3", "-f", path, "--seconds", "1", "--io-base", "3e0"});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
  const auto& o = std::get<Options>(parsed);
  EXPECT_EQ(o.keywords, (std::vector<std::pair<std::string, std::string>>{
                            {"SSID", "office"}, {"DSChannel", "6"}, {"DSChannel", "3"}}));
  EXPECT_EQ(o.seconds, 1);
  // "3e0" is read as hexadecimal without a 0x prefix.
  EXPECT_EQ(o.io_base, 0x3E0u);
  std::remove(path.c_str());
}

TEST(KoralhostOptions, BadInputIsNamedWhereItIs) {
  const std::string path = ::testing::TempDir() + "koralhost_bad.txt";
  {
    std::ofstream file(path);
    file << "SSID=office\nthis is no keyword\n";
  }
  EXPECT_EQ(error_of({"-f", path}), path + ":2: expected Keyword=Value, found 'this is no keyword'");
  std::remove(path.c_str());

  // The keywords' own checks, word for word; the options' values as the
  // parser words them, naming the option.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"Colour=blue"}, "unknown keyword 'Colour'"},
      {{"DSChannel=six"}, "DSChannel wants a decimal number, not 'six'"},
      {{"IoBaseAddress=zz"}, "IoBaseAddress wants a hexadecimal number, not 'zz'"},
      {{"NetworkAddress=02-00"}, "NetworkAddress wants 12 hexadecimal digits, not '02-00'"},
      {{"NumAllocTxBufs=many"}, "NumAllocTxBufs wants a decimal number, not 'many'"},
      {{"-f", "/nonexistent/keywords"}, "cannot read keyword file '/nonexistent/keywords': No such file or directory"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(error_of(args), message);
  const std::vector<std::string> refused[] = {
      {"--frobnicate"},    {"--seconds"},         {"--seconds", "3601"}, {"--irq", "x"},
      {"--io-base", "-1"}, {"--io-base", "300x"}, {"--bus", "pci"},      {"--bus"},
  };
  // A refused option only has to be named somewhere in its message, by the spelling given as its
  // first word.
  for (const auto& args : refused) EXPECT_NE(error_of(args).find(args[0]), std::string::npos) << error_of(args);
}

TEST(KoralhostOptions, KeywordNamesAnyCase) {
  // With no --bus given, the bus is PcCard.
  auto parsed = parse_options({"enableradio=0", "networkaddress=02:00:00:00:00:01"});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<Options>(parsed).keywords.size(), 2u);
  EXPECT_EQ(std::get<Options>(parsed).bus, sim::AdapterBus::PcCard);
}

// The USB adapter's own keywords are known too, whichever bus is named.
TEST(KoralhostOptions, TheUsbBusAndItsKeywords) {
  // These USB keywords are accepted both before and after --bus usb, in either case.
  auto parsed = parse_options({"NumAllocRxBufs=2", "--bus", "usb", "numalloctxbufs=4"});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<Options>(parsed).bus, sim::AdapterBus::Usb);
  EXPECT_EQ(std::get<Options>(parsed).keywords.size(), 2u);
}

TEST(KoralhostReport, FirmwareVersionAndErrorLogAreSpelledOut) {
  // 0x02010703 reads as build 02 followed by 1.7.3.
  EXPECT_EQ(koralhost::format_firmware_version(0x02010703), "1.7.3 build 2 (0x02010703)");
  // Codes are written as eight uppercase hex digits and values as unpadded lowercase hex; an empty
  // log prints "none".
  EXPECT_EQ(koralhost::describe_error_log({{0xC000138A, {0, 0x8, 9, 1}}}),
            "  0xC000138A  values 0x0 0x8 0x9 0x1\n");
  EXPECT_EQ(koralhost::describe_error_log({}), "  none\n");
}

}  // namespace
