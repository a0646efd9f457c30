#pragma once
// Named mutexes between the package's programs, as lock files: creating one
// "owned" takes the file's lock, and tells whether another holder had it
// already. The lock goes with the object, or with the process when it dies.

#include <string>
#include <string_view>

namespace platform {

class NamedMutex {
 public:
  // Creates the mutex `name` and tries to own it. Throws std::runtime_error
  // when the lock file cannot be made at all.
  explicit NamedMutex(std::string_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Another holder had it: this one owns nothing.
  bool already_existed() const { return !owned_; }
  bool owned() const { return owned_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace platform
