#pragma once
// An adapter's configuration keywords: names compared without regard to
// letter case, values kept as the text the user or the applet wrote (the
// reader converts them to the type it asks for).

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class KeywordStore {
 public:
  void set(std::string_view name, std::string_view value) { values_[std::string(name)] = std::string(value); }
  void erase(std::string_view name) { values_.erase(std::string(name)); }
  std::optional<std::string> get(std::string_view name) const {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::map<std::string, std::string, NoCase> values_;
};

}  // namespace platform
