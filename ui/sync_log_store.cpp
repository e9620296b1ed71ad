/*
 * Resolves the log's path, reads the file into memory once and hands out records by a current
 * index that newest, older and newer move and get clamps. After loading, the file is touched again
 * only to re-read it on reload and to delete it on clear.
 */
#include "sync_log_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "qumo_register.h"

namespace qm::ui {

namespace {

constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool is_folder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Each branch returns a non-empty string, which sync_log_file_path relies on when it reads
// folder.back().
std::string documents_folder() {
  qumo_register shell_folders;
  std::string personal;
  if (shell_folders.open(kShellFoldersKey) && shell_folders.read_text("Personal", personal) && !personal.empty())
    return personal;
  const std::string xdg_documents = qm::platform::DocumentsFolder();
  if (!xdg_documents.empty() && is_folder(xdg_documents)) return xdg_documents;
  const char* home = std::getenv("HOME");
  return home && *home ? home : ".";
}

}  // namespace

std::string sync_log_file_path() {
  std::string folder = documents_folder();
  if (folder.back() != '/') folder += '/';
  folder += "Qumo_Sync";
  std::error_code ignored;
  // A failure to create the folder is ignored; load then finds no file and loads no records.
  std::filesystem::create_directories(folder, ignored);
  return folder + "/sync.log";
}

sync_log_store::sync_log_store(std::string path) : path_(std::move(path)) { load(); }

sync_log_store& sync_log_store::instance() {
  // A function-local static: built and loaded on the first call, and the same object on every
  // later call.
  static sync_log_store store(sync_log_file_path());
  return store;
}

void sync_log_store::load() {
  std::ifstream file(path_, std::ios::binary | std::ios::ate);
  if (!file) return;
  const std::streamoff length = file.tellg();
  if (length <= 0) return;
  // A 300-byte file holds 2 whole records (296 bytes) and a 4-byte tail, which is truncated away.
  const auto whole = static_cast<std::size_t>(length) / kLogRecordSize;
  if (static_cast<std::size_t>(length) % kLogRecordSize != 0) {
    // A record cut short (the writer was interrupted): keep the whole
    // records and drop the partial tail, so the next append lines up.
    file.close();
    // If truncation fails, no records are loaded.
    if (truncate(path_.c_str(), static_cast<off_t>(whole * kLogRecordSize)) != 0) return;
    file.open(path_, std::ios::binary);
    if (!file) return;
  }
  file.seekg(0);
  // At most kMaxRecords are kept, and they are the first, oldest ones in the file.
  const std::size_t wanted = std::min<std::size_t>(whole, kMaxRecords);
  records_.resize(wanted);
  file.read(reinterpret_cast<char*>(records_.data()), static_cast<std::streamsize>(wanted * kLogRecordSize));
  // A short read keeps only the records read in full.
  records_.resize(static_cast<std::size_t>(file.gcount()) / kLogRecordSize);
}

const log_record* sync_log_store::get(int index) {
  // newest on an empty log sets current to -1; get then takes the below-zero branch and resets it
  // to 0.
  if (index >= count()) {
    current_ = count() - 1;
    return nullptr;
  }
  if (index < 0) {
    current_ = 0;
    return nullptr;
  }
  return &records_[static_cast<std::size_t>(index)];
}

const log_record* sync_log_store::newest() {
  current_ = count() - 1;
  return get(current_);
}

const log_record* sync_log_store::older() {
  current_ -= 1;
  return get(current_);
}

const log_record* sync_log_store::newer() {
  current_ += 1;
  return get(current_);
}

void sync_log_store::reload() {
  free_all();
  load();
}

void sync_log_store::free_all() {
  records_.clear();
  records_.shrink_to_fit();
}

void sync_log_store::clear() {
  free_all();
  std::remove(path_.c_str());
}

}  // namespace qm::ui
