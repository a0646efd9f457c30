#pragma once
// The firmware page: the device's model and version, the source of a new
// image (a local file or a URL), and the upgrade itself: the device is asked
// to get ready, the image is downloaded when it comes from the network,
// checked and cut into blocks, and the blocks go one at a time, each
// waiting for its acknowledgement with a time limit and retries, until the
// device reports the image written.
//
// Everything runs on the loop: the ready wait, the acknowledgement timer,
// the stop request's retries and the download.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "airmast/pages/firmware_image.h"
#include "airmast/pages/gradient_progress.h"
#include "airmast/pages/page_context.h"
#include "airmast/session/wording.h"
#include "airmast/wire/ap_config_record.h"
#include "platform/http/http_download.h"
#include "platform/loop/loop.h"

namespace airmast {

// What the page sends through the main dialog's socket; each returns whether
// the request went out (the socket shows its own box for start and block).
class FirmwareLink {
 public:
  virtual ~FirmwareLink() = default;
  virtual bool send_fw_start() = 0;
  virtual bool send_fw_block(std::span<const std::uint8_t> payload) = 0;
  virtual bool send_fw_stop() = 0;
  // With the pending operation "2" stored: the login dialog, whose accepted
  // password calls the page's begin().
  virtual void ask_password() = 0;
};

enum class FirmwareSource { Internet = 0, LocalDisk = 1 };

enum class FirmwareState {
  Disabled,      // no record yet
  Idle,
  WaitingReady,  // the start request went out; the ready timer runs
  Downloading,
  Sending,       // blocks under way
  Finishing,     // every block acknowledged; waiting for the device to write
};

enum class FirmwareOutcome {
  Failed,   // with the page's message shown
  Stopped,  // the user's stop took effect
  Written,  // the device wrote the image (0xFFFF)
  // Every block was acknowledged, but the device never said it wrote the
  // image: it may have, or may still keep its old firmware.
  NotConfirmed,
};

// The model the firmware page names for a record's (1-based) AP type; empty
// for a type no page takes.
std::string firmware_model_name(std::uint32_t ap_type);

struct FirmwareProgress {
  FirmwareState state = FirmwareState::Idle;
  std::uint64_t downloaded = 0;  // bytes
  std::optional<std::uint64_t> download_total;
  int block = 0;                 // the block last sent
  int block_count = 0;
  std::uint32_t image_length = 0;
};

class FirmwareObserver {
 public:
  virtual ~FirmwareObserver() = default;
  virtual void firmware_progress(const FirmwareProgress&) {}
  virtual void firmware_outcome(FirmwareOutcome outcome) = 0;
};

class TabFive {
 public:
  static constexpr int kReadyTicks = 3;
  static constexpr int kBlockRetries = 3;
  static constexpr int kStopRetries = 3;
  static constexpr int kRefusalsInARow = 3;
  static constexpr std::size_t kFileTextLimit = 100;
  static constexpr std::size_t kMaxFileSize = 16u << 20;
  // How long the device may take to write the image once every block is
  // acknowledged.
  static constexpr platform::Duration kWriteWait = std::chrono::seconds(60);
  // Where a downloaded image is kept, inside the download folder.
  static constexpr const char* kDownloadFolder = "firmware";
  static constexpr const char* kDownloadName = "download.elf";
  static constexpr const char* kNotWrittenAccessPoint =
      "The Access Point did not report the firmware written.\nCheck the Access Point.";
  static constexpr const char* kNotWrittenBridge = "The Bridge did not report the firmware written.\nCheck the Bridge.";

  struct Ports {
    platform::Loop& loop;
    FirmwareLink& link;
    platform::HttpDownload& http;
    // "Default URL": http://<server>/<announced file name>.
    std::function<std::string()> firmware_server;
    // The folder (ending with a separator) that holds the page's own
    // folder for downloaded images.
    std::function<std::string()> download_folder;
    // The caption of the wording's boxes (stop retries' send failure).
    std::function<std::string_view()> caption;
    // The general page's type list row: picks the no-response wording.
    std::function<int()> device_type;
  };

  TabFive(PageContext context, Ports ports);
  ~TabFive();
  TabFive(const TabFive&) = delete;
  TabFive& operator=(const TabFive&) = delete;

  void set_observer(FirmwareObserver* observer) { observer_ = observer; }

  // A received record: model, version, date and the announced file name;
  // the page is enabled.
  void load(const ApConfigRecord& record);
  // Closes what is open, goes idle, empties the four texts and enables or
  // disables the controls ("Stop" always disabled).
  void enable(bool on);

  void choose_source(FirmwareSource source);
  void default_url();
  // Typing into the file box (cut at 100 characters), or "Browse"'s choice.
  void set_file_text(std::string text);

  // "Start": the password first.
  void start();
  // The password was accepted.
  void begin();
  // "Stop".
  void stop();

  // From the main dialog's dispatch.
  void ready();
  void acknowledged(std::int32_t status, std::uint16_t block);
  void stop_confirmed();

  // What the page shows.
  FirmwareState state() const { return state_; }
  const std::string& model_text() const { return model_; }
  const std::string& version_text() const { return version_; }
  const std::string& date_text() const { return date_; }
  const std::string& file_text() const { return file_text_; }
  FirmwareSource source() const { return source_; }
  bool enabled() const { return enabled_; }
  bool browse_visible() const { return enabled_ && source_ == FirmwareSource::LocalDisk; }
  bool default_url_visible() const { return enabled_ && source_ == FirmwareSource::Internet; }
  bool start_enabled() const { return start_enabled_; }
  bool stop_enabled() const { return stop_enabled_; }
  bool stop_requested() const { return stop_requested_; }
  const GradientProgressCtrl& download_bar() const { return download_bar_; }
  const GradientProgressCtrl& block_bar() const { return block_bar_; }
  FirmwareVersion device_version() const { return device_version_; }
  const std::string& announced_name() const { return announced_name_; }
  // The image being sent (after the local load).
  const std::optional<FirmwareImage>& image() const { return image_; }
  int current_block() const { return current_block_; }
  int retries() const { return retries_; }

  static constexpr const char* kFailCaption = "Firmware upgrade fail";

 private:
  void fail(const std::string& message);
  void to_idle();
  void ready_tick();
  void run_download();
  void downloaded(platform::DownloadResult result);
  void local_load();
  void send_block(int k);
  void ack_timeout();
  void write_timeout();
  void stop_attempt();
  void report();
  void outcome(FirmwareOutcome o);
  void arm_ack_timer();
  void ack_tick();
  void stop_ack_timer();
  void cancel_timers();
  std::string no_response_text() const;

  PageContext context_;
  Ports ports_;
  FirmwareObserver* observer_ = nullptr;

  std::string model_, version_, date_, file_text_;
  std::string source_text_;  // the URL or path the attempt started from
  FirmwareSource source_ = FirmwareSource::LocalDisk;
  bool enabled_ = false;
  bool start_enabled_ = false;
  bool stop_enabled_ = false;
  GradientProgressCtrl download_bar_, block_bar_;

  FirmwareVersion device_version_;
  std::string announced_name_;
  FirmwareState state_ = FirmwareState::Disabled;
  bool ready_ = false;
  int ready_ticks_ = 0;
  bool stop_requested_ = false;
  std::optional<FirmwareImage> image_;
  int current_block_ = 0;
  int retries_ = 0;
  int refusals_ = 0;
  int stop_attempts_ = 0;
  std::uint64_t downloaded_ = 0;
  std::optional<std::uint64_t> download_total_;
  std::optional<platform::TimerId> ready_timer_, ack_timer_, stop_timer_, write_timer_;
  platform::TimePoint ack_deadline_{};
};

}  // namespace airmast
