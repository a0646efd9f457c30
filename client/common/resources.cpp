/*
 * Picks the resource table the programs read. It opens a shared library by name or path, asks its
 * exported KoralResTable function for a table, and keeps the library open while that table is in
 * use; otherwise it uses the table compiled into this module. Each Resources owns at most one
 * library handle, which it closes on destruction or move assignment. Lookups scan the chosen table
 * from the start and return the first entry with the id.
 */
#include "client/common/resources.h"

#include <dlfcn.h>

#include <cstdlib>
#include <utility>

namespace client {

Resources Resources::load() {
  const char* file = std::getenv("KORAL_RESOURCES");
  // An empty variable counts as unset, so the library is then looked up by its plain name.
  return load_from(file && *file ? file : kLibraryName);
}

Resources Resources::load_from(const std::string& library) {
  if (void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    using TableFunction = const ResTable* (*)();
    const auto function = reinterpret_cast<TableFunction>(::dlsym(handle, "KoralResTable"));
    const ResTable* table = function ? function() : nullptr;
    // A table of another version is not used: the handle is closed and the built-in table serves,
    // so callers only read a table laid out as this build expects.
    if (table && table->version == kResTableVersion) return Resources(handle, table, library);
    ::dlclose(handle);
  }
  // Also reached when dlopen fails; with no handle, from_library() reports false.
  return Resources(nullptr, &koral_resource_table(), "built-in");
}

Resources::Resources(Resources&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), table_(other.table_), origin_(std::move(other.origin_)) {}

Resources& Resources::operator=(Resources&& other) noexcept {
  if (this != &other) {
    // Closes this object's own library before taking the other's; table_ is replaced in the same
    // call.
    if (handle_) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    table_ = other.table_;
    origin_ = std::move(other.origin_);
  }
  return *this;
}

Resources::~Resources() {
  if (handle_) ::dlclose(handle_);
}

std::optional<std::string> Resources::text(std::uint32_t id) const {
  for (std::size_t i = 0; i < table_->text_count; ++i) {
    // The text is copied out. The pointers returned by dialog, menu and icon point into the table
    // and stay valid only while this object keeps its library open.
    if (table_->texts[i].id == id) return std::string(table_->texts[i].text);
  }
  return std::nullopt;
}

const ResDialog* Resources::dialog(std::uint32_t id) const {
  for (std::size_t i = 0; i < table_->dialog_count; ++i) {
    if (table_->dialogs[i].id == id) return &table_->dialogs[i];
  }
  return nullptr;
}

const ResMenu* Resources::menu(std::uint32_t id) const {
  for (std::size_t i = 0; i < table_->menu_count; ++i) {
    if (table_->menus[i].id == id) return &table_->menus[i];
  }
  return nullptr;
}

const ResIcon* Resources::icon(std::uint32_t id) const {
  for (std::size_t i = 0; i < table_->icon_count; ++i) {
    if (table_->icons[i].id == id) return &table_->icons[i];
  }
  return nullptr;
}

}  // namespace client
