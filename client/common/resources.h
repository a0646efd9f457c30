#pragma once
// Where the applet and the tray take their texts, dialog templates, menus and
// icons from: KORALRES, loaded by that name when the program starts, or,
// when it cannot be loaded, the program's own built-in copy.

#include <cstdint>
#include <optional>
#include <string>

#include "client/common/resource_table.h"

namespace client {

class Resources {
 public:
  // The library's name as the loader finds it.
  static constexpr const char* kLibraryName = "libKORALRES.so";

  // $KORAL_RESOURCES (a library file) when set, else KORALRES by name.
  static Resources load();
  // From `library` (a path, or a name the loader searches for); the
  // built-in resources when it cannot be loaded or holds no usable table.
  static Resources load_from(const std::string& library);
  // A table the caller keeps alive, as a test builds one with pieces missing.
  static Resources from_table(const ResTable& table) { return Resources(nullptr, &table, "table"); }

  Resources(Resources&& other) noexcept;
  Resources& operator=(Resources&& other) noexcept;
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;
  ~Resources();

  bool from_library() const { return handle_ != nullptr; }
  // The library file, or "built-in".
  const std::string& origin() const { return origin_; }

  std::optional<std::string> text(std::uint32_t id) const;
  const ResDialog* dialog(std::uint32_t id) const;
  const ResMenu* menu(std::uint32_t id) const;
  const ResIcon* icon(std::uint32_t id) const;

 private:
  Resources(void* handle, const ResTable* table, std::string origin)
      : handle_(handle), table_(table), origin_(std::move(origin)) {}

  void* handle_ = nullptr;
  const ResTable* table_ = nullptr;
  std::string origin_;
};

}  // namespace client
