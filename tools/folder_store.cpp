#include "folder_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

char* copy_text(const std::string& text) {
  char* bytes = static_cast<char*>(std::malloc(text.size() + 1));
  if (bytes == nullptr) return nullptr;
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\0';
  return bytes;
}

bool read_file(const std::filesystem::path& path, std::string* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

std::string text_of(const char* bytes, std::uint32_t length) {
  return bytes != nullptr ? std::string(bytes, length) : std::string();
}

}  // namespace

folder_store::folder_store(std::filesystem::path folder, std::string extension)
    : folder_(std::move(folder)), extension_(std::move(extension)) {}

std::uint32_t folder_store::stamp_of(const std::string& data) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : data) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash == 0 ? 1 : hash;
}

bool folder_store::is_plain_name(const std::string& luid) {
  if (luid.empty() || luid == "." || luid == ".." || luid[0] == '.') return false;
  return std::none_of(luid.begin(), luid.end(), [](char c) {
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
}

int folder_store::next_item(ws_db_item* item, bool first) {
  if (first) {
    names_.clear();
    position_ = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file(error) && is_plain_name(name)) names_.push_back(name);
    }
    if (error) return WS_DB_FAILED;
    std::sort(names_.begin(), names_.end());
  }
  while (position_ < names_.size()) {
    const std::string& name = names_[position_++];
    std::string data;
    if (!read_file(folder_ / name, &data)) continue;  // removed meanwhile
    char* data_copy = copy_text(data);
    char* luid_copy = copy_text(name);
    if (data_copy == nullptr || luid_copy == nullptr) {
      std::free(data_copy);
      std::free(luid_copy);
      return WS_DB_FAILED;
    }
    item->data = data_copy;
    item->data_length = static_cast<std::uint32_t>(data.size());
    item->luid = luid_copy;
    item->luid_length = static_cast<std::uint32_t>(name.size());
    item->stamp = stamp_of(data);
    item->owned = 1;
    return WS_DB_OK;
  }
  return WS_DB_NO_MORE_ITEMS;
}

bool folder_store::write_item(const std::string& name, const char* data, std::uint32_t length) {
  const std::filesystem::path target = folder_ / name;
  const std::filesystem::path temporary = folder_ / ("." + name + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (length > 0) out.write(data, length);
    out.flush();
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

std::string folder_store::new_name() {
  std::error_code error;
  for (;;) {
    const std::string name = "item-" + std::to_string(++created_) + extension_;
    if (!std::filesystem::exists(folder_ / name, error)) return name;
  }
}

int folder_store::add_item(ws_db_item* item) {
  std::string name = text_of(item->luid, item->luid_length);
  std::error_code error;
  if (!is_plain_name(name) || std::filesystem::exists(folder_ / name, error)) name = new_name();
  if (!write_item(name, item->data, item->data_length)) {
    item->status = 500;
    return WS_DB_FAILED;
  }
  char* luid_copy = copy_text(name);
  if (luid_copy == nullptr) {
    item->status = 500;
    return WS_DB_FAILED;
  }
  item->luid = luid_copy;
  item->luid_length = static_cast<std::uint32_t>(name.size());
  item->stamp = stamp_of(text_of(item->data, item->data_length));
  item->owned = 1;
  item->status = 201;
  return WS_DB_OK;
}

int folder_store::replace_item(ws_db_item* item) {
  const std::string name = text_of(item->luid, item->luid_length);
  if (!is_plain_name(name)) {
    item->status = 404;
    return WS_DB_REFUSED;
  }
  std::error_code error;
  const bool existed = std::filesystem::exists(folder_ / name, error);
  if (!write_item(name, item->data, item->data_length)) {
    item->status = 500;
    return WS_DB_FAILED;
  }
  item->stamp = stamp_of(text_of(item->data, item->data_length));
  item->status = existed ? 200 : 201;
  return WS_DB_OK;
}

int folder_store::delete_item(ws_db_item* item) {
  const std::string name = text_of(item->luid, item->luid_length);
  if (!is_plain_name(name)) {
    item->status = 211;
    return WS_DB_REFUSED;
  }
  std::error_code error;
  const bool removed = std::filesystem::remove(folder_ / name, error);
  if (error) {
    item->status = 500;
    return WS_DB_FAILED;
  }
  item->status = removed ? 200 : 211;
  return WS_DB_OK;
}
