#pragma once
// A download that answers when the test says so: the test calls `progress`
// and `done` itself.

#include <string>

#include "platform/http/http_download.h"

namespace airmast::testing {

class ScriptedHttp final : public platform::HttpDownload {
 public:
  void start(const std::string& url, Progress progress, Done done) override {
    this->url = url;
    this->progress = std::move(progress);
    this->done = std::move(done);
  }
  void cancel() override {
    progress = nullptr;
    done = nullptr;
  }
  bool busy() const override { return static_cast<bool>(done); }

  std::string url;
  Progress progress;
  Done done;
};

}  // namespace airmast::testing
