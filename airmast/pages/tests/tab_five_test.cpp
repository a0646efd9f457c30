// The firmware page on the virtual clock, against a link that records what
// the page sends: the ready wait, the block-by-block transfer with its time
// limits, retries and stale acknowledgements, Stop, and the download from a
// local HTTP server of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "airmast/pages/tab_five.h"
#include "airmast/pages/prog_dlg.h"
#include "airmast/pages/tests/elf_bytes.h"
#include "airmast/pages/tests/scripted_http.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/tiny_http_server.h"

namespace airmast::testing {
namespace {

using namespace std::chrono_literals;

// Each fw block is parsed back so tests can check block numbers and data. A payload that does not
// parse fails the test. Starts, stops and password requests are counted, and start_ok / block_ok
// set what the sends return.
class FakeLink final : public FirmwareLink {
 public:
  bool send_fw_start() override {
    ++starts;
    return start_ok;
  }
  bool send_fw_block(std::span<const std::uint8_t> payload) override {
    const auto block = FirmwareBlockRequest::parse(payload);
    EXPECT_TRUE(block);
    if (block) blocks.push_back(*block);
    return block_ok;
  }
  bool send_fw_stop() override {
    ++stops;
    // Each stop send uses up one planned failure. Once stop_failures reaches zero, stops succeed.
    if (stop_failures > 0) {
      --stop_failures;
      return false;
    }
    return true;
  }
  void ask_password() override { ++passwords; }

  // Gives the number of the most recent block sent, resends included, or 0 before any block.
  int last() const { return blocks.empty() ? 0 : blocks.back().block_number; }

  std::vector<FirmwareBlockRequest> blocks;
  int starts = 0, stops = 0, passwords = 0, stop_failures = 0;
  bool start_ok = true, block_ok = true;
};

// Keeps every progress report and outcome in the order the page delivers them.
class Outcomes final : public FirmwareObserver {
 public:
  void firmware_progress(const FirmwareProgress& p) override { progress.push_back(p); }
  void firmware_outcome(FirmwareOutcome o) override { outcomes.push_back(o); }
  std::vector<FirmwareProgress> progress;
  std::vector<FirmwareOutcome> outcomes;
};

// The template parameter chooses the virtual or the real event loop. The page reads the server,
// scratch path, caption and device type through lambdas, so a test can change `server` or
// `device_type` after construction and the page sees the change. Members start in declaration
// order, so `page`, declared last, is built after every member its ports refer to.
template <typename Loop>
struct PageRig {
  // Without a download of the test's own: libcurl on the rig's loop.
  explicit PageRig(platform::HttpDownload* http)
      : curl(http ? nullptr : std::make_unique<platform::CurlDownload>(loop)),
        page(PageContext{boxes, [] { return std::string_view("Airmast"); }},
             TabFive::Ports{loop, link, http ? *http : *curl, [this] { return server; }, [this] { return scratch.path().string() + "/"; },
                            [] { return std::string_view("Airmast"); }, [this] { return static_cast<int>(device_type); }}) {
    page.set_observer(&observer);
  }

  // Version 0x0204 and hardware version 2 produce "S/W(2.4) H/W(2.0)". A non-empty `announced`
  // name replaces the default file in the default URL.
  void load(std::uint16_t version = 0x0204, const std::string& announced = "") {
    ApConfigRecord record;
    // The record's type is 1-based: 1 access point, 2 and 3 bridges.
    record.ap_type = static_cast<std::uint32_t>(type_list_row(device_type) + 1);
    record.firmware_version = version;
    record.hardware_version = 2;
    record.firmware_date = "2003/05/14";
    record.firmware_name = LengthText::of(announced);
    page.load(record);
  }
  // Writes the bytes into the scratch directory and returns the full path for the file box.
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = (scratch / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Start, the password accepted, the device ready at the first tick.
  void start_with(FirmwareSource source, const std::string& text) {
    page.choose_source(source);
    page.set_file_text(text);
    // start asks the link for the password exactly once. begin, standing for the accepted
    // password, sends one firmware start.
    page.start();
    EXPECT_EQ(link.passwords, 1);
    page.begin();
    EXPECT_EQ(link.starts, 1);
    page.ready();
    // The device reports ready, and one second of loop time lets the first ready tick fire, which
    // sends block 1.
    loop.run_for(1000ms);
  }
  std::vector<std::string> texts() const { return boxes.texts(); }

  koral_testing::ScratchDir scratch;
  Loop loop;
  platform::RecordingMessageBox boxes;
  FakeLink link;
  Outcomes observer;
  std::string server = "127.0.0.1:8080";
  DeviceType device_type = DeviceType::NormalAp;
  // Left null when a test supplies its own download; otherwise libcurl runs on this rig's loop.
  std::unique_ptr<platform::CurlDownload> curl;
  TabFive page;
};

struct TabFiveTest : ::testing::Test {
  ScriptedHttp http;
  PageRig<platform::VirtualLoop> r{&http};
  // This is the file whose image every TabFiveTest sends. SetUp writes it as new.elf.
  HandElf elf = hand_elf(3, 1, 1000, 1201);  // 2457 bytes: blocks 1..6, the last of 57
  std::string path;

  void SetUp() override {
    r.load();
    path = r.write("new.elf", elf.file);
  }
  // Acknowledges every block as it is sent, until all are.
  void acknowledge_all() {
    while (r.page.state() == FirmwareState::Sending) r.page.acknowledged(0, static_cast<std::uint16_t>(r.link.last()));
  }
  // Joins the data of every block sent. A resent block appears twice, so the result equals the
  // image only when nothing was resent.
  Bytes sent_image() const {
    Bytes out;
    for (const auto& b : r.link.blocks) out.insert(out.end(), b.data.begin(), b.data.end());
    return out;
  }
};

// With the Internet source and no announced name, the default URL names rom.elf on the configured
// server. After loading a bridge record that announces ap42.elf, it names that file instead.
TEST_F(TabFiveTest, TheRecordFillsThePageAndDefaultUrlNamesTheAnnouncedFile) {
  EXPECT_EQ(r.page.model_text(), "WLR-4200E");
  EXPECT_EQ(r.page.version_text(), "S/W(2.4) H/W(2.0)");
  EXPECT_EQ(r.page.date_text(), "2003/05/14");
  EXPECT_TRUE(r.page.start_enabled());
  EXPECT_FALSE(r.page.stop_enabled());
  r.page.choose_source(FirmwareSource::Internet);
  EXPECT_TRUE(r.page.default_url_visible());
  EXPECT_FALSE(r.page.browse_visible());
  r.page.default_url();
  EXPECT_EQ(r.page.file_text(), "http://127.0.0.1:8080/rom.elf");
  r.device_type = DeviceType::MasterBridge;
  r.load(0x0204, "ap42.elf");
  EXPECT_EQ(r.page.model_text(), "WLR-4200B");
  r.page.default_url();
  EXPECT_EQ(r.page.file_text(), "http://127.0.0.1:8080/ap42.elf");
  r.page.choose_source(FirmwareSource::LocalDisk);
  // Switching to the local disk clears the file box. A 150-character path is cut to 100
  // characters.
  EXPECT_EQ(r.page.file_text(), "");
  EXPECT_TRUE(r.page.browse_visible());
  r.page.set_file_text(std::string(150, 'a'));
  EXPECT_EQ(r.page.file_text().size(), 100u);
  // Disabling the page turns off Start and blanks the version text.
  r.page.enable(false);
  EXPECT_FALSE(r.page.start_enabled());
  EXPECT_EQ(r.page.version_text(), "");
}

// AP types 2 and 3 both show the bridge model. Types 0 and 4 show no model.
TEST_F(TabFiveTest, TheModelFollowsTheRecordsApType) {
  const struct {
    std::uint32_t ap_type;
    const char* model;
  } cases[] = {{1, "WLR-4200E"}, {2, "WLR-4200B"}, {3, "WLR-4200B"}, {0, ""}, {4, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ap_type);
    ApConfigRecord record;
    record.ap_type = c.ap_type;
    r.page.load(record);
    EXPECT_EQ(r.page.model_text(), c.model);
  }
}

TEST_F(TabFiveTest, ALocalImageGoesBlockByBlockAndEndsWhenTheDeviceWroteIt) {
  r.start_with(FirmwareSource::LocalDisk, path);
  ASSERT_EQ(r.page.state(), FirmwareState::Sending);
  EXPECT_TRUE(r.page.stop_enabled());
  EXPECT_FALSE(r.page.start_enabled());
  // 2457 bytes in blocks of up to 480 give six blocks, five full and a last of 57. The block bar's
  // upper limit is 6.
  EXPECT_EQ(r.page.file_text(), "Downloading firmware from the local disk.(2457 Bytes)");
  EXPECT_EQ(r.page.block_bar().upper(), 6);
  acknowledge_all();
  ASSERT_EQ(r.link.blocks.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(r.link.blocks[i].block_number, i + 1);
  EXPECT_EQ(r.link.blocks.back().data.size(), 57u);
  // The image is built from the file with the device's current version 2.4. Since every block was
  // acknowledged once, the sent bytes must equal it exactly.
  const auto built = FirmwareImage::build(elf.file, {2, 4});
  EXPECT_EQ(sent_image(), built.image.bytes());
  EXPECT_EQ(r.page.state(), FirmwareState::Finishing);
  // While the device writes, the page waits for its answer and does not resend.
  r.loop.run_for(10s);  // no retries while the device writes
  EXPECT_EQ(r.link.blocks.size(), 6u);
  r.page.acknowledged(0, kFirmwareWritten);
  EXPECT_EQ(r.observer.outcomes, std::vector<FirmwareOutcome>{FirmwareOutcome::Written});
  EXPECT_EQ(r.page.state(), FirmwareState::Idle);
  EXPECT_TRUE(r.texts().empty());
}

// One second before kWriteWait nothing has happened. At kWriteWait the page gives up with
// NotConfirmed and the access point message, and Start is enabled again.
TEST_F(TabFiveTest, ALostWrittenAnswerEndsTheWaitWithItsMessage) {
  r.start_with(FirmwareSource::LocalDisk, path);
  acknowledge_all();
  ASSERT_EQ(r.page.state(), FirmwareState::Finishing);
  r.loop.run_for(TabFive::kWriteWait - 1s);
  EXPECT_EQ(r.page.state(), FirmwareState::Finishing);
  EXPECT_TRUE(r.observer.outcomes.empty());
  r.loop.run_for(1s);
  EXPECT_EQ(r.observer.outcomes, std::vector<FirmwareOutcome>{FirmwareOutcome::NotConfirmed});
  EXPECT_EQ(r.texts(), std::vector<std::string>{TabFive::kNotWrittenAccessPoint});
  EXPECT_EQ(r.page.state(), FirmwareState::Idle);
  EXPECT_TRUE(r.page.start_enabled());
  // A late answer after the wait changes nothing.
  r.page.acknowledged(0, kFirmwareWritten);
  EXPECT_EQ(r.observer.outcomes.size(), 1u);
}

// Block 1 went out at the first tick; 2.5 s more brings two timeouts, so it is sent three times
// and the retry count is 2. An acknowledgement sends block 2 and resets the count.
TEST_F(TabFiveTest, TimeoutsResendTheBlockThreeTimesThenGiveUp) {
  r.start_with(FirmwareSource::LocalDisk, path);
  r.loop.run_for(2500ms);  // two timeouts: block 1 three times in all
  ASSERT_EQ(r.link.blocks.size(), 3u);
  EXPECT_EQ(r.page.retries(), 2);
  r.page.acknowledged(0, 1);  // an answer resets the count
  EXPECT_EQ(r.page.retries(), 0);
  EXPECT_EQ(r.link.last(), 2);
  // Three seconds give block 2 three resends, four sends in all, for 7 blocks. At the next timeout
  // nothing more is sent: the page fails with its message and caption, puts the path back in the
  // file box and reports Failed.
  r.loop.run_for(3000ms);
  EXPECT_EQ(r.link.blocks.size(), 7u);  // block 2 four times
  EXPECT_EQ(r.page.state(), FirmwareState::Sending);
  r.loop.run_for(1000ms);
  EXPECT_EQ(r.link.blocks.size(), 7u);
  EXPECT_EQ(r.page.state(), FirmwareState::Idle);
  EXPECT_EQ(r.texts(), std::vector<std::string>{"No Response from Access Point.\nCheck the Access Point."});
  EXPECT_EQ(r.boxes.shown()[0].caption, "Firmware upgrade fail");
  EXPECT_EQ(r.page.file_text(), path);
  EXPECT_EQ(r.observer.outcomes, std::vector<FirmwareOutcome>{FirmwareOutcome::Failed});
}

// After blocks 1 and 2 are acknowledged, block 3 is outstanding. Acknowledgements for blocks
// already acknowledged, not yet sent, or past block 6 send nothing and leave the timer running, so
// block 3 is resent a second later.
TEST_F(TabFiveTest, StaleDuplicatedAndNeverSentAcknowledgementsDoNotMoveTheTransfer) {
  r.start_with(FirmwareSource::LocalDisk, path);
  r.page.acknowledged(0, 1);
  r.page.acknowledged(0, 2);
  ASSERT_EQ(r.link.last(), 3);
  r.page.acknowledged(0, 2);  // duplicated
  r.page.acknowledged(0, 1);  // late
  r.page.acknowledged(0, 5);  // never sent
  r.page.acknowledged(0, 9);  // beyond the image
  EXPECT_EQ(r.link.blocks.size(), 3u);
  // None of them stopped the timer: block 3 goes again.
  r.loop.run_for(1000ms);
  EXPECT_EQ(r.link.blocks.size(), 4u);
  EXPECT_EQ(r.link.last(), 3);
  acknowledge_all();
  // The rest of the acknowledgements send blocks 4 to 6, for 7 sends in all, including the resent
  // block 3.
  EXPECT_EQ(r.link.blocks.size(), 7u);
  EXPECT_EQ(r.page.state(), FirmwareState::Finishing);
}

// A negative acknowledgement for block n resends block n + 1: here block 3, though 4 was already
// out. One for block 5, beyond the last block sent, is ignored, so the count stays at 5.
TEST_F(TabFiveTest, ANegativeAcknowledgementAsksForTheBlockAfterItsNumber) {
  r.start_with(FirmwareSource::LocalDisk, path);
  for (std::uint16_t k = 1; k <= 3; ++k) r.page.acknowledged(0, k);
  ASSERT_EQ(r.link.last(), 4);
  r.page.acknowledged(-1, 2);  // the device has blocks up to 2
  EXPECT_EQ(r.link.last(), 3);
  r.page.acknowledged(-1, 5);  // cannot ask for more than was sent
  EXPECT_EQ(r.link.blocks.size(), 5u);
  acknowledge_all();
  EXPECT_EQ(r.page.state(), FirmwareState::Finishing);
  EXPECT_TRUE(r.texts().empty());
}

// Two refusals each resend block 1. The third ends the upgrade with the refusal message and sends
// nothing, so 4 blocks go out in all.
TEST_F(TabFiveTest, ADeviceThatRefusesEveryBlockEndsTheUpgrade) {
  r.start_with(FirmwareSource::LocalDisk, path);
  r.page.acknowledged(0, 1);
  for (int i = 0; i < 3; ++i) r.page.acknowledged(-1, 0);
  EXPECT_EQ(r.page.state(), FirmwareState::Idle);
  EXPECT_EQ(r.texts(), std::vector<std::string>{"Firmware upgrade refused by the Access Point."});
  EXPECT_EQ(r.link.blocks.size(), 4u);  // 1, 2, then 1 twice
}

// Stop sends one stop request, but the transfer continues until the device confirms it: the
// acknowledgement already on its way still sends block 3. Once stop_confirmed arrives, the next
// acknowledgement sends nothing and ends with Stopped. Five idle seconds bring no resend, so the
// timer is gone too.
TEST_F(TabFiveTest, StopTakesEffectAtTheNextBlock) {
  r.start_with(FirmwareSource::LocalDisk, path);
  r.page.acknowledged(0, 1);
  r.page.stop();
  EXPECT_EQ(r.link.stops, 1);
  r.page.acknowledged(0, 2);  // in flight before the stop arrived
  EXPECT_EQ(r.link.last(), 3);
  r.page.stop_confirmed();
  r.page.acknowledged(0, 3);
  EXPECT_EQ(r.link.blocks.size(), 3u);
  EXPECT_EQ(r.page.state(), FirmwareState::Idle);
  EXPECT_EQ(r.texts(), std::vector<std::string>{"local firmware file download is stoped.\n(" + path + ")"});
  EXPECT_EQ(r.observer.outcomes, std::vector<FirmwareOutcome>{FirmwareOutcome::Stopped});
  r.loop.run_for(5s);
  EXPECT_EQ(r.link.blocks.size(), 3u);
}

// The failed stop is retried one second later, not at 999 ms. Acknowledgements in between keep the
// block timeout from ending the transfer first. After three retries, four sends in all, the page
// shows the message under the app's caption.
TEST_F(TabFiveTest, AStopThatCannotBeSentIsTriedThreeMoreTimesASecondApart) {
  r.start_with(FirmwareSource::LocalDisk, path);
  r.link.stop_failures = 10;
  r.page.stop();
  EXPECT_EQ(r.link.stops, 1);
  r.page.acknowledged(0, 1);  // keeps the transfer alive meanwhile
  r.loop.run_for(999ms);
  EXPECT_EQ(r.link.stops, 1);
  r.page.acknowledged(0, 2);
  r.loop.run_for(1ms);
  EXPECT_EQ(r.link.stops, 2);
  for (std::uint16_t k = 3; k <= 4; ++k) {
    r.page.acknowledged(0, k);
    r.loop.run_for(1000ms);
  }
  EXPECT_EQ(r.link.stops, 4);
  EXPECT_EQ(r.texts(), std::vector<std::string>{"Invalid Client IP Setting (Debug Code 29)"});
  EXPECT_EQ(r.boxes.shown()[0].caption, "Airmast");
}

// For a slave bridge that never reports ready, nothing is shown through two ticks. At the third
// tick the page gives up with the bridge wording and sends no block.
TEST_F(TabFiveTest, ADeviceThatNeverGetsReadyIsGivenUpAfterThreeTicks) {
  r.device_type = DeviceType::SlaveBridge;
  r.load();
  r.page.choose_source(FirmwareSource::LocalDisk);
  r.page.set_file_text(path);
  r.page.begin();
  r.loop.run_for(2000ms);
  EXPECT_TRUE(r.texts().empty());
  r.loop.run_for(1000ms);
  EXPECT_EQ(r.texts(), std::vector<std::string>{"No Response from Bridge.\nCheck the Bridge."});
  EXPECT_TRUE(r.link.blocks.empty());
  // A start request that cannot go out shows the socket's box, not ours.
  r.link.start_ok = false;
  r.page.begin();
  EXPECT_EQ(r.page.state(), FirmwareState::Idle);
}

TEST_F(TabFiveTest, BadLocalFilesAreRefusedWithTheirMessageAndNothingIsSent) {
  // The big-endian field at offset 44 is set to 1, so the file announces one program header and
  // the page reports the second as faulty.
  const HandElf one_header = [&] {
    HandElf e = hand_elf(3, 1, 600, 300);
    be16(e.file, 44, 1);
    return e;
  }();
  struct Case {
    std::string name;
    std::optional<Bytes> bytes;  // nothing: no such file
    std::string message;         // %s stands for the path
  };
  // Each bad file has its own message. A version equal to the device's shows the version in place
  // of the path, and a missing file's message ends with a code after the path.
  const std::vector<Case> cases = {
      {"empty.elf", Bytes{}, "Local firmware file size is zero.\n(%s)"},
      {"text.elf", Bytes{'h', 'e', 'l', 'l', 'o'}, "Local firmware file ELF header format error.\n(%s)"},
      {"one.elf", one_header.file, "Local firmware file Program header 2 format error.\n(%s)"},
      {"same.elf", hand_elf(2, 4, 600, 300).file, "Local firmware file version is same.\n(2.4)"},
      {"cut.elf", Bytes(elf.file.begin(), elf.file.end() - 1), "error of local firmware file.\n(%s)"},
      {"missing.elf", std::nullopt, "Local firmware file cannot open.\n(%s) : 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.boxes.clear();
    // A fresh link for each case, so `blocks` being empty shows that this case sent nothing.
    r.link = FakeLink{};
    const std::string file = c.bytes ? r.write(c.name, *c.bytes) : (r.scratch / c.name).string();
    r.start_with(FirmwareSource::LocalDisk, file);
    std::string expected = c.message;
    // The first "%s" becomes the actual path before the texts are compared.
    if (const auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, file);
    EXPECT_EQ(r.texts(), std::vector<std::string>{expected});
    EXPECT_TRUE(r.link.blocks.empty());
    EXPECT_EQ(r.page.state(), FirmwareState::Idle);
    EXPECT_EQ(r.page.file_text(), file);
  }
  r.boxes.clear();
  r.link = FakeLink{};
  // An empty file name is refused before any file is read.
  r.start_with(FirmwareSource::LocalDisk, "");
  EXPECT_EQ(r.texts(), std::vector<std::string>{"Firmware file name is empty"});
}

// The download bar counts whole KiB: 1024 of 2457 bytes gives position 1 of upper limit 2. When
// the body arrives, a copy is saved as firmware/download.elf in the scratch directory, and that
// copy's image is what gets sent.
TEST_F(TabFiveTest, ADownloadShowsKibibytesOnTheFirstBarThenSendsTheLocalCopy) {
  const std::string url = "http://127.0.0.1:8080/fw/new.elf";
  r.start_with(FirmwareSource::Internet, url);
  ASSERT_EQ(r.page.state(), FirmwareState::Downloading);
  EXPECT_EQ(http.url, url);
  EXPECT_EQ(r.page.file_text(), "Please wait a minute.");
  http.progress({1024, elf.file.size()});
  EXPECT_EQ(r.page.file_text(), "Downloading firmware from the internet.(2317 Bytes)");
  EXPECT_EQ(r.page.download_bar().upper(), 2);
  EXPECT_EQ(r.page.download_bar().pos(), 1);
  platform::DownloadResult done;
  done.ok = true;
  done.body = elf.file;
  done.effective_url = url;
  http.done(done);
  const std::string copy = (r.scratch / "firmware" / "download.elf").string();
  EXPECT_EQ(r.page.state(), FirmwareState::Sending);
  acknowledge_all();
  EXPECT_EQ(sent_image(), FirmwareImage::build(elf.file, {2, 4}).image.bytes());
  EXPECT_TRUE(r.texts().empty());
  std::ifstream kept(copy, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(kept), {}), elf.file);
}

// Neither the URL's "../" nor the reported final URL changes where the copy goes. The settings
// file next to the firmware directory stays as it was.
TEST_F(TabFiveTest, TheDownloadedCopyNeverTakesTheServersNameNorFollowsALink) {
  // A server (or a redirect) that names a file the program keeps.
  const std::string settings = (r.scratch / "airmast.INI").string();
  std::ofstream(settings) << "[COMMUNICATION]\n";
  const std::string report = (r.scratch / "RUR.INI").string();
  std::ofstream(report) << "kept\n";
  const auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  platform::DownloadResult done;
  done.ok = true;
  done.body = elf.file;
  done.effective_url = "http://127.0.0.1:8080/airmast.INI";
  r.start_with(FirmwareSource::Internet, "http://127.0.0.1:8080/../airmast.INI");
  http.done(done);
  EXPECT_EQ(r.page.state(), FirmwareState::Sending);
  EXPECT_EQ(contents(settings), "[COMMUNICATION]\n");
  EXPECT_EQ(contents((r.scratch / "firmware" / "download.elf").string()).size(), elf.file.size());
  // Stop, its confirmation, and the acknowledgement of the outstanding block end this transfer so
  // the next start can begin.
  r.page.stop();
  r.page.stop_confirmed();
  r.page.acknowledged(0, static_cast<std::uint16_t>(r.link.last()));

  // A link planted where the copy goes is not followed.
  std::filesystem::remove(r.scratch / "firmware" / "download.elf");
  std::filesystem::create_symlink(report, r.scratch / "firmware" / "download.elf");
  r.boxes.clear();
  r.link = FakeLink{};
  r.start_with(FirmwareSource::Internet, "http://127.0.0.1:8080/RUR.INI");
  http.done(done);
  EXPECT_EQ(contents(report), "kept\n");
  ASSERT_EQ(r.texts().size(), 1u);
  EXPECT_EQ(r.texts()[0].rfind("Local firmware file creation is failed.\n(" +
                                   (r.scratch / "firmware" / "download.elf").string() + ") : ",
                               0),
            0u);
  EXPECT_TRUE(r.link.blocks.empty());
}

TEST_F(TabFiveTest, AFailedOrBadDownloadIsRefusedWithItsMessage) {
  const std::string url = "http://127.0.0.1:8080/rom.elf";
  struct Case {
    const char* name;
    bool ok;
    Bytes body;
    std::string message;
  };
  // Zeroing one byte inside the second segment leaves the file valid ELF but fails the version
  // magic check.
  Bytes bad_magic = elf.file;
  bad_magic[elf.seg2_offset + 9] = 0;
  const std::vector<Case> cases = {
      {"failed", false, {}, "Firmware file not found or no reponse from the server.\n(" + url + ")"},
      {"empty", true, {}, "Internet firmware file size is zero.\n(" + url + ")"},
      {"not ELF", true, Bytes(60, 'x'), "Internet firmware file ELF header format error.\n(" + url + ")"},
      {"no version magic", true, bad_magic, "firmware file format is invalid.\n(" + url + ")"},
      {"same version", true, hand_elf(2, 4, 600, 300).file, "firmware file version is same.\n(2.4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.boxes.clear();
    r.link = FakeLink{};
    r.start_with(FirmwareSource::Internet, url);
    platform::DownloadResult done;
    done.ok = c.ok;
    done.body = c.body;
    // Every refusal names the URL, or the same version 2.4, and puts the URL back in the file box.
    http.done(done);
    EXPECT_EQ(r.texts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(r.link.blocks.empty());
    EXPECT_EQ(r.page.file_text(), url);
  }
}

TEST_F(TabFiveTest, StopDuringADownloadEndsIt) {
  const std::string url = "http://127.0.0.1:8080/rom.elf";
  r.start_with(FirmwareSource::Internet, url);
  // Stopping mid-download cancels the request, so the scripted download is no longer busy. No
  // block goes out.
  http.progress({2048, 100000});
  r.page.stop();
  r.page.stop_confirmed();
  EXPECT_FALSE(http.busy());
  EXPECT_EQ(r.texts(), std::vector<std::string>{"Internet firmware file download is stoped.\n(" + url + ")"});
  EXPECT_EQ(r.page.state(), FirmwareState::Idle);
  EXPECT_TRUE(r.link.blocks.empty());
}

// Through a real HTTP server on loopback, in real time (the ready tick is
// one real second).
TEST(TabFiveHttp, AnImageFromALocalServerIsSentAndOneCutShortNeverIs) {
  // The server answers twice. The first reply carries the whole file. The second announces the
  // full length but closes after 4000 bytes.
  const HandElf elf = hand_elf(3, 1, 5000, 3000);
  koral_testing::TinyServer server(
      {koral_testing::http_ok(std::string(elf.file.begin(), elf.file.end())),
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(elf.file.size()) + "\r\nConnection: close\r\n\r\n" +
           std::string(elf.file.begin(), elf.file.begin() + 4000)});
  PageRig<platform::RealLoop> r(nullptr);
  r.load();
  TabFive& page = r.page;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    r.link = FakeLink{};
    page.choose_source(FirmwareSource::Internet);
    page.set_file_text(server.url("/images/ap.elf"));
    page.begin();
    page.ready();
    // Waits up to 20 real seconds for the ready tick and the download to finish, whatever way they
    // end.
    ASSERT_TRUE(r.loop.run_until([&] { return page.state() != FirmwareState::WaitingReady &&
                                              page.state() != FirmwareState::Downloading; },
                                 20s));
    if (attempt == 0) {
      ASSERT_EQ(page.state(), FirmwareState::Sending) << ::testing::PrintToString(r.boxes.texts());
      // With the whole body received, the bar sits at its upper limit, which is the size in whole
      // KiB.
      EXPECT_EQ(page.download_bar().upper(), static_cast<int>(elf.file.size() / 1024));
      EXPECT_EQ(page.download_bar().pos(), page.download_bar().upper());
      while (page.state() == FirmwareState::Sending) page.acknowledged(0, static_cast<std::uint16_t>(r.link.last()));
      Bytes sent;
      for (const auto& b : r.link.blocks) sent.insert(sent.end(), b.data.begin(), b.data.end());
      EXPECT_EQ(sent, FirmwareImage::build(elf.file, {2, 4}).image.bytes());
      EXPECT_TRUE(r.boxes.texts().empty());
      // The written answer returns the page to Idle so the second attempt can begin.
      page.acknowledged(0, kFirmwareWritten);
    } else {
      // The short body is treated like a failed download: same message, nothing sent.
      EXPECT_EQ(page.state(), FirmwareState::Idle);
      EXPECT_TRUE(r.link.blocks.empty());
      EXPECT_EQ(r.boxes.texts(), std::vector<std::string>{"Firmware file not found or no reponse from the server.\n(" +
                                                           server.url("/images/ap.elf") + ")"});
    }
  }
}

// The clip loader gets the clip's file name and reports whether it loaded. With a clip the dialog
// animates while shown, and hide stops it. The title goes in both the caption and the lower text,
// and the message in the upper text.
TEST(ProgDlg, ShowsItsTitleAndMessageAndAnimatesOnlyWithItsClip) {
  std::string asked;
  ProgDlg with([&](const std::string& name) {
    asked = name;
    return true;
  });
  with.create();
  with.show("Connecting Access Point...", "10.0.0.2 Connecting...\nPlease wait a minute.");
  EXPECT_EQ(asked, "findfile.avi");
  EXPECT_TRUE(with.visible());
  EXPECT_TRUE(with.animating());
  EXPECT_EQ(with.caption(), "Connecting Access Point...");
  EXPECT_EQ(with.lower_text(), "Connecting Access Point...");
  EXPECT_EQ(with.upper_text(), "10.0.0.2 Connecting...\nPlease wait a minute.");
  with.hide();
  EXPECT_FALSE(with.visible());
  EXPECT_FALSE(with.animating());

  // Without a clip the dialog still shows, but it does not animate.
  ProgDlg without([](const std::string&) { return false; });
  without.create();
  without.show("Searching Access Point...", "Local Access Point Searching...\nPlease wait a minute.");
  EXPECT_TRUE(without.visible());
  EXPECT_FALSE(without.animating());
}

}  // namespace
}  // namespace airmast::testing
