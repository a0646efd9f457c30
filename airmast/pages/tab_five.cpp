/*
 * Runs the firmware page's upgrade. start asks for the password; begin, called once it is given,
 * sends the start request and checks each second for the device's ready answer. Once ready, the
 * file comes from an HTTP download, which is checked, saved to a private folder and read back, or
 * from a local path; it is built into an image and sent block by block, each block awaiting its
 * acknowledgement under one moving deadline with limited resends. A final 0xFFFF acknowledgement
 * or a timeout ends it, and every end goes through to_idle and reports an outcome to the observer.
 */
#include "airmast/pages/tab_five.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "airmast/session/wording.h"

namespace airmast {

namespace {

using namespace std::chrono_literals;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBarBackground{255, 0, 255};

// Only the first %s is replaced; a pattern without one comes back unchanged.
std::string with_text(const char* pattern, const std::string& text) {
  std::string out(pattern);
  if (const auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, text);
  return out;
}

// The text is put in first and the number after, so the patterns give the text before the code.
std::string with_code(const char* pattern, const std::string& text, int code) {
  return format_message(with_text(pattern, text), code);
}

std::string with_version(const char* pattern, FirmwareVersion v) {
  // The major number is formatted first and the minor into the result.
  return format_message(format_message(pattern, v.major), v.minor);
}

void set_up_bar(GradientProgressCtrl& bar, Rgb from, Rgb to) {
  bar.set_show_percentage(true);
  bar.set_start_colour(from);
  bar.set_end_colour(to);
  bar.set_text_colour(kWhite);
  bar.set_background(kBarBackground);
}

// Writes the downloaded copy under our own name in a folder of our own, so
// that no server-chosen name can replace a settings or report file; a link
// planted in its place is not followed. Returns 0 or the cause code.
int write_download(const std::string& folder, const std::string& path, std::span<const std::uint8_t> bytes) {
  // An existing folder is used as it is; any other mkdir failure returns its errno.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  // O_TRUNC replaces the previous download in place; a newly created file is readable and writable
  // by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is tried again; a write of zero bytes counts as EIO, so the
    // loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      return code;
    }
    done += static_cast<std::size_t>(n);
  }
  // The error of close itself is returned too.
  return ::close(fd) == 0 ? 0 : errno;
}

// The file's bytes, or nothing with errno set; a file above `limit` bytes
// comes back cut to limit + 1.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t limit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  // The loop ends after the first read that takes the size past limit, so a larger file shows a
  // size above limit without being read whole.
  while (bytes.size() <= limit) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  const bool failed = std::ferror(f) != 0;
  // errno is saved before fclose, which may change it, and put back for the caller's message.
  const int error = errno;
  std::fclose(f);
  if (failed) {
    errno = error;
    return std::nullopt;
  }
  return bytes;
}

// What the page says of a file that failed a check, downloaded (`internet`)
// or local; `where` is the URL or the path.
std::string fault_message(ImageFault fault, bool internet, const std::string& where, FirmwareVersion version) {
  // The faults that only build finds have only local wording; a downloaded file meets them after
  // it is saved and read as a local file.
  switch (fault) {
    case ImageFault::kNone: break;
    case ImageFault::kEmpty:
      return with_text(internet ? "Internet firmware file size is zero.\n(%s)" : "Local firmware file size is zero.\n(%s)",
                       where);
    case ImageFault::kElfHeader:
      return with_text(internet ? "Internet firmware file ELF header format error.\n(%s)"
                                : "Local firmware file ELF header format error.\n(%s)",
                       where);
    case ImageFault::kProgramHeader2:
      return with_text(internet ? "Internet firmware file Program header format error.\n(%s)"
                                : "Local firmware file Program header 2 format error.\n(%s)",
                       where);
    case ImageFault::kVersionMissing:
      return with_text(internet ? "Internet firmware file format is invalid.\n(%s)"
                                : "Local firmware file format is invalid.\n(%s)",
                       where);
    case ImageFault::kVersionMagic:
      return with_text(internet ? "firmware file format is invalid.\n(%s)" : "Local firmware file format is invalid.\n(%s)",
                       where);
    case ImageFault::kSameVersion:
      return with_version(internet ? "firmware file version is same.\n(%d.%d)"
                                   : "Local firmware file version is same.\n(%d.%d)",
                          version);
    case ImageFault::kSegment2:
    case ImageFault::kSegment1: return with_text("error of local firmware file.\n(%s)", where);
    case ImageFault::kProgramHeader1: return with_text("Local firmware file Program header 1 format error.\n(%s)", where);
    case ImageFault::kTooLarge: return with_text("Local firmware file is too large.\n(%s)", where);
  }
  // kNone has no message.
  return {};
}

}  // namespace

std::string firmware_model_name(std::uint32_t ap_type) {
  switch (ap_type) {
    case 1: return "WLR-4200E";
    case 2:
    case 3: return "WLR-4200B";
    default: return {};  // a type the general page refuses names no model
  }
}

TabFive::TabFive(PageContext context, Ports ports) : context_(context), ports_(std::move(ports)) {
  set_up_bar(download_bar_, kRed, kYellow);
  set_up_bar(block_bar_, kYellow, kRed);
}

// Timers and a download under way hold callbacks into this page, so both are stopped before it
// goes.
TabFive::~TabFive() {
  cancel_timers();
  ports_.http.cancel();
}

void TabFive::load(const ApConfigRecord& record) {
  enable(true);
  model_ = firmware_model_name(record.ap_type);
  // The 16-bit version word holds major in its high byte: 0x0203 gives 2.3.
  device_version_ = {static_cast<std::uint8_t>(record.firmware_version >> 8),
                     static_cast<std::uint8_t>(record.firmware_version & 0xFF)};
  version_ = format_message(format_message(format_message("S/W(%d.%d) H/W(%d.0)", device_version_.major),
                                           device_version_.minor),
                            record.hardware_version);
  date_ = record.firmware_date;
  // Kept for default_url, which names this file on the server.
  announced_name_ = record.firmware_name.text;
}

void TabFive::enable(bool on) {
  cancel_timers();
  ports_.http.cancel();
  // Enabling also abandons any transfer under way; only disabling forgets the device's version and
  // announced name.
  image_.reset();
  state_ = on ? FirmwareState::Idle : FirmwareState::Disabled;
  stop_requested_ = false;
  model_.clear();
  version_.clear();
  date_.clear();
  file_text_.clear();
  if (!on) {
    device_version_ = {};
    announced_name_.clear();
  }
  enabled_ = on;
  start_enabled_ = on;
  stop_enabled_ = false;
  download_bar_.set_pos(0);
  block_bar_.set_pos(0);
}

void TabFive::choose_source(FirmwareSource source) {
  source_ = source;
  file_text_.clear();
}

void TabFive::default_url() {
  const std::string name = announced_name_.empty() ? "rom.elf" : announced_name_;
  set_file_text("http://" + ports_.firmware_server() + "/" + name);
}

void TabFive::set_file_text(std::string text) {
  // Text beyond kFileTextLimit is cut off.
  if (text.size() > kFileTextLimit) text.resize(kFileTextLimit);
  file_text_ = std::move(text);
}

void TabFive::start() {
  // Only an Idle page with Start enabled asks; the transfer itself starts in begin, once the
  // password has been given.
  if (state_ != FirmwareState::Idle || !start_enabled_) return;
  ports_.link.ask_password();
}

void TabFive::begin() {
  if (state_ != FirmwareState::Idle) return;
  // The text as entered is kept, because file_text_ is overwritten with progress messages and
  // to_idle puts this back.
  source_text_ = file_text_;
  if (!ports_.link.send_fw_start()) return;  // the socket showed why
  state_ = FirmwareState::WaitingReady;
  ready_ = false;
  ready_ticks_ = 0;
  // ready only sets a flag; this timer acts on it at its next tick, up to a second later.
  ready_timer_ = ports_.loop.add_periodic(1000ms, [this] { ready_tick(); });
  report();
}

void TabFive::ready() {
  if (state_ == FirmwareState::WaitingReady) ready_ = true;
}

void TabFive::ready_tick() {
  if (!ready_) {
    // Without an answer the page waits kReadyTicks ticks, about that many seconds, then fails.
    if (++ready_ticks_ < kReadyTicks) return;
    ports_.loop.cancel(*ready_timer_);
    ready_timer_.reset();
    ready_ticks_ = 0;
    fail(no_response_text());
    return;
  }
  ports_.loop.cancel(*ready_timer_);
  ready_timer_.reset();
  // A stop confirmed before the device was ready is forgotten here.
  stop_requested_ = false;
  stop_enabled_ = true;
  start_enabled_ = false;
  if (source_ == FirmwareSource::Internet) {
    run_download();
  } else {
    local_load();
  }
}

void TabFive::run_download() {
  // file_text_ still holds the URL at this point; it is replaced by progress text just below.
  const std::string url = file_text_;
  if (url.empty()) {
    fail("Firmware file name is empty");
    return;
  }
  state_ = FirmwareState::Downloading;
  file_text_ = "Please wait a minute.";
  downloaded_ = 0;
  download_total_.reset();
  // A range of 0..0 keeps the bar showing nothing until the server gives a length.
  download_bar_.set_range(0, 0);
  download_bar_.set_pos(0);
  report();
  ports_.http.start(
      url,
      [this](const platform::DownloadProgress& p) {
        // The total is taken from the first report that carries one and later totals are ignored;
        // the bar counts KiB, so 300000 bytes give a range of 0..292.
        if (p.total && !download_total_) {
          download_total_ = p.total;
          file_text_ = format_message("Downloading firmware from the internet.(%d Bytes)",
                                      static_cast<long long>(*p.total));
          download_bar_.set_range(0, static_cast<int>(*p.total / 1024));
        }
        downloaded_ = p.received;
        download_bar_.set_pos(static_cast<int>(p.received / 1024));
        report();
      },
      [this](platform::DownloadResult result) { downloaded(std::move(result)); });
}

void TabFive::downloaded(platform::DownloadResult result) {
  // source_text_ still holds the URL kept by begin.
  const std::string& url = source_text_;
  if (!result.ok) {
    fail(with_text("Firmware file not found or no reponse from the server.\n(%s)", url));
    return;
  }
  // Only the header and version are judged before the body is saved; the segments are checked once
  // the saved copy is read back.
  const VersionCheck checked = check_version(result.body, device_version_);
  if (checked.fault != ImageFault::kNone) {
    fail(fault_message(checked.fault, true, url, checked.version));
    return;
  }
  // The copy always goes to the same path in the program's own folder, replacing the previous one.
  const std::string folder = ports_.download_folder() + kDownloadFolder;
  const std::string path = folder + "/" + kDownloadName;
  if (const int code = write_download(folder, path, result.body); code != 0) {
    fail(with_code("Local firmware file creation is failed.\n(%s) : %d", path, code));
    return;
  }
  // The download bar is shown full while the saved copy is read.
  download_bar_.set_pos(download_bar_.upper());
  file_text_ = path;
  local_load();
}

void TabFive::local_load() {
  const std::string path = file_text_;
  // For a local file the path becomes the text to put back; for a download the URL stays until the
  // build passes.
  if (state_ != FirmwareState::Downloading) source_text_ = path;
  if (path.empty()) {
    fail("Firmware file name is empty");
    return;
  }
  file_text_ = "Please wait a minute.";
  // errno is cleared so the message shows read_file's own cause.
  errno = 0;
  const auto file = read_file(path, kMaxFileSize);
  if (!file) {
    fail(with_code("Local firmware file cannot open.\n(%s) : %d", path, errno));
    return;
  }
  // read_file stops past kMaxFileSize, so a size above it means the file is larger.
  if (file->size() > kMaxFileSize) {
    fail(with_text("Local firmware file is too large.\n(%s)", path));
    return;
  }
  FirmwareImage::Built built = FirmwareImage::build(*file, device_version_);
  if (built.fault != ImageFault::kNone) {
    fail(fault_message(built.fault, false, path, built.version));
    return;
  }
  image_ = std::move(built.image);
  source_text_ = path;
  block_bar_.set_range(0, image_->block_count());
  block_bar_.set_pos(0);
  file_text_ = format_message("Downloading firmware from the local disk.(%d Bytes)", image_->length());
  state_ = FirmwareState::Sending;
  retries_ = 0;
  refusals_ = 0;
  // Blocks are numbered from 1.
  send_block(1);
}

void TabFive::send_block(int k) {
  // A stop confirmed while blocks are sent takes effect here, at the next block to send.
  if (stop_requested_) {
    to_idle();
    context_.boxes.show(with_text("local firmware file download is stoped.\n(%s)", source_text_), kFailCaption,
                        platform::MessageIcon::kStop);
    outcome(FirmwareOutcome::Stopped);
    return;
  }
  const auto payload = image_->block(static_cast<std::uint16_t>(k)).emit();
  // A failed send ends the transfer as Failed with no box from this page.
  if (!ports_.link.send_fw_block(payload)) {
    to_idle();
    outcome(FirmwareOutcome::Failed);
    return;
  }
  block_bar_.set_pos(k);
  // Acknowledgements and resends refer to current_block_.
  current_block_ = k;
  arm_ack_timer();
  report();
}

void TabFive::arm_ack_timer() {
  // One timer serves the whole transfer: it is moved on by a new deadline,
  // and only re-armed when it fires before the deadline it has to keep.
  ack_deadline_ = ports_.loop.now() + 1000ms;
  // Only a missing timer is added; a running one keeps its callback and reads the new deadline
  // when it fires.
  if (!ack_timer_) ack_timer_ = ports_.loop.add_timer(1000ms, [this] { ack_tick(); });
}

void TabFive::ack_tick() {
  ack_timer_.reset();
  const auto now = ports_.loop.now();
  // A firing before the deadline waits for the rest: blocks sent at 0 ms and 700 ms make the timer
  // fire at 1000 ms and wait 700 ms more.
  if (now < ack_deadline_) {
    ack_timer_ = ports_.loop.add_timer(ack_deadline_ - now, [this] { ack_tick(); });
    return;
  }
  ack_timeout();
}

void TabFive::stop_ack_timer() {
  if (ack_timer_) ports_.loop.cancel(*ack_timer_);
  ack_timer_.reset();
}

void TabFive::ack_timeout() {
  // A firing after the transfer has ended does nothing.
  if (state_ != FirmwareState::Sending) return;
  // A block is sent once and resent up to kBlockRetries times before the page gives up.
  if (retries_ >= kBlockRetries) {
    fail(no_response_text());
    return;
  }
  ++retries_;
  send_block(current_block_);
}

void TabFive::acknowledged(std::int32_t status, std::uint16_t block) {
  // A negative status is a refusal; zero and above is acceptance.
  const bool ok = status >= 0;
  if (block == kFirmwareWritten && ok) {
    // The device wrote the image (the main dialog ends the session and
    // reconnects); an acknowledgement of the last block lost on the way
    // changes nothing about that.
    if (state_ == FirmwareState::Sending || state_ == FirmwareState::Finishing) {
      to_idle();
      outcome(FirmwareOutcome::Written);
    }
    return;
  }
  if (state_ != FirmwareState::Sending) return;
  const int n = image_->block_count();
  if (!ok) {
    // The device asks for the blocks from a + 1 on; it cannot ask for one
    // never sent.
    if (block >= current_block_ || block >= n) return;
    stop_ack_timer();
    // kRefusalsInARow refusals with no accepted block between them end the transfer.
    if (++refusals_ >= kRefusalsInARow) {
      fail(wording_for_device_type(device_type_at(ports_.device_type())) == Wording::Bridge
               ? "Firmware upgrade refused by the Bridge."
               : "Firmware upgrade refused by the Access Point.");
      return;
    }
    // A refusal naming block 4 resends from block 5 on, with a fresh retry count.
    retries_ = 0;
    send_block(block + 1);
    return;
  }
  // Only the block under way moves the transfer on: a repeated or late
  // acknowledgement of an earlier block, or one of a block never sent, is
  // not an answer to it.
  if (block != current_block_) return;
  retries_ = 0;
  refusals_ = 0;
  // With 3 blocks, the acknowledgement of block 3 leads to Finishing rather than to a block 4.
  if (block < n) {
    send_block(block + 1);
    return;
  }
  // All sent: the device writes the image and says so with 0xFFFF. That
  // answer may be lost too, so the wait for it has its limit.
  stop_ack_timer();
  state_ = FirmwareState::Finishing;
  stop_enabled_ = false;
  write_timer_ = ports_.loop.add_timer(kWriteWait, [this] { write_timeout(); });
  report();
}

void TabFive::write_timeout() {
  write_timer_.reset();
  // A firing after 0xFFFF has already ended the transfer does nothing.
  if (state_ != FirmwareState::Finishing) return;
  to_idle();
  context_.boxes.show(wording_for_device_type(device_type_at(ports_.device_type())) == Wording::Bridge ? kNotWrittenBridge
                                                                                        : kNotWrittenAccessPoint,
                      kFailCaption, platform::MessageIcon::kStop);
  outcome(FirmwareOutcome::NotConfirmed);
}

void TabFive::stop() {
  // A second press while the first is still being retried adds nothing.
  if (!stop_enabled_ || stop_timer_) return;
  stop_attempts_ = 0;
  stop_attempt();
}

void TabFive::stop_attempt() {
  stop_timer_.reset();
  // A stop request that was sent waits for stop_confirmed; only failed sends are tried again, once
  // a second, up to kStopRetries more times.
  if (ports_.link.send_fw_stop()) return;
  if (stop_attempts_++ < kStopRetries) {
    stop_timer_ = ports_.loop.add_timer(1000ms, [this] { stop_attempt(); });
    return;
  }
  context_.boxes.show("Invalid Client IP Setting (Debug Code 29)", ports_.caption(), platform::MessageIcon::kStop);
}

void TabFive::stop_confirmed() {
  stop_requested_ = true;
  // During a download the stop acts at once; while blocks are sent it waits for send_block; in
  // other states only the flag is set, and ready_tick clears it.
  if (state_ == FirmwareState::Downloading) {
    ports_.http.cancel();
    to_idle();
    context_.boxes.show(with_text("Internet firmware file download is stoped.\n(%s)", source_text_), kFailCaption,
                        platform::MessageIcon::kStop);
    outcome(FirmwareOutcome::Stopped);
  }
}

void TabFive::fail(const std::string& message) {
  to_idle();
  context_.boxes.show(message, kFailCaption, platform::MessageIcon::kStop);
  outcome(FirmwareOutcome::Failed);
}

void TabFive::to_idle() {
  cancel_timers();
  ports_.http.cancel();
  image_.reset();
  // A disabled page stays Disabled rather than Idle.
  state_ = enabled_ ? FirmwareState::Idle : FirmwareState::Disabled;
  // The field shows again what was entered, or the path that was read.
  file_text_ = source_text_;
  start_enabled_ = enabled_;
  stop_enabled_ = false;
  download_bar_.set_pos(0);
  block_bar_.set_pos(0);
  report();
}

void TabFive::cancel_timers() {
  // Each timer is cancelled only when armed, and every handle is cleared so later checks see it
  // gone.
  for (auto* timer : {&ready_timer_, &ack_timer_, &stop_timer_, &write_timer_}) {
    if (*timer) ports_.loop.cancel(**timer);
    timer->reset();
  }
}

std::string TabFive::no_response_text() const {
  return wording_for_device_type(device_type_at(ports_.device_type())) == Wording::Bridge
             ? "No Response from Bridge.\nCheck the Bridge."
             : "No Response from Access Point.\nCheck the Access Point.";
}

void TabFive::report() {
  // Without an observer nothing is reported; block count and length are 0 while no image is held.
  if (!observer_) return;
  FirmwareProgress p;
  p.state = state_;
  p.downloaded = downloaded_;
  p.download_total = download_total_;
  p.block = current_block_;
  p.block_count = image_ ? image_->block_count() : 0;
  p.image_length = image_ ? image_->length() : 0;
  observer_->firmware_progress(p);
}

void TabFive::outcome(FirmwareOutcome o) {
  if (observer_) observer_->firmware_outcome(o);
}

}  // namespace airmast
