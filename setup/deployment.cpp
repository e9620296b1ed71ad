#include "deployment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "embedded_files.h"
#include "file_writing.h"
#include "install_state.h"
#include "registry_tables.h"
#include "registry_value.h"
#include "setup_texts.h"
#include "win32/file.h"
#include "win32/message_box.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/thread.h"

namespace qm::setup {

namespace fs = std::filesystem;

namespace {

constexpr int kLastStepPosition = 95;

std::string in_folder(const std::string& folder, const char* name) { return folder + "/" + name; }

bool equals_ignoring_case(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return a[i] == '\0' && i == b.size();
}

std::string this_program() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

// The registration tool beside this program, else on PATH.
std::string find_regsvr32() {
  std::error_code error;
  const fs::path beside = fs::path(this_program()).parent_path() / "regsvr32";
  if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  if (const char* path = std::getenv("PATH")) {
    std::string list(path);
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::string candidate = list.substr(start, end - start) + "/regsvr32";
      if (end > start && candidate.front() == '/' && ::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return {};
}

// The installation note: "#", the local time in ctime form and the note.
void write_note(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  char when[64] = "";
  std::tm local {};
  if (::localtime_r(&now, &local)) std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y\n", &local);
  write_file_replacing(path, std::string("#") + when + to_ansi(kInstallNote), false);
}

// Removes a file the installer wrote; a link is removed itself, never what
// it points at.
void remove_entry(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return;
  if (fs::is_directory(status)) fs::remove_all(path, error);  // does not follow links inside
  else fs::remove(path, error);
}

}  // namespace

bool is_program_running(const std::string& name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 entry {};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
    found = equals_ignoring_case(entry.szExeFile, name);
  CloseHandle(snapshot);
  return found;
}

bool is_removable_folder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return false;
  const fs::path normal = fs::path(folder).lexically_normal();
  if (normal == normal.root_path()) return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode);
}

deployment::deployment(deployment_options options, deployment_observer& observer)
    : options_(std::move(options)), observer_(observer) {
  while (options_.folder.size() > 1 && options_.folder.back() == '/') options_.folder.pop_back();
}

deployment::~deployment() { cancel(); }

void deployment::start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void deployment::cancel() {
  cancelled_.store(true);
  join();
}

void deployment::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool deployment::step(std::u16string_view text) {
  if (cancelled_.load()) return false;
  observer_.step(std::u16string(text), progress_);
  if (progress_ < kLastStepPosition) progress_ += 5;
  do {
    std::this_thread::sleep_for(options_.step_pause);
    if (cancelled_.load()) return false;
  } while (paused_.load());
  return true;
}

void deployment::fail(std::u16string_view text, std::u16string_view caption) {
  failed_.store(true, std::memory_order_release);
  observer_.ask(std::u16string(text), std::u16string(caption), MB_OK | MB_ICONERROR);
}

void deployment::finish() { done_.store(true, std::memory_order_release); }

bool deployment::mail_client_check() {
  while (is_program_running(options_.mail_client)) {
    const int answer = observer_.ask(std::u16string(kMailClientRunning), std::u16string(kErrorCaption),
                                     MB_ABORTRETRYIGNORE | MB_ICONERROR);
    if (answer == IDABORT) {
      aborted_.store(true, std::memory_order_release);
      return false;
    }
    if (answer == IDIGNORE) break;
    if (cancelled_.load()) return false;
  }
  return true;
}

void deployment::run() {
  if (step(kStepPrepare) && mail_client_check()) {
    if (options_.mode == setup_mode::uninstall) uninstall();
    else install();
  }
  finish();
}

bool deployment::write_product_file(int resource, const char* name) {
  const std::string path = in_folder(options_.folder, name);
  if (write_resource(resource, path, resource != kHelpResource)) return true;
  fail(std::u16string(kFileWriteError) + from_utf8(path), kErrorCaption);
  return false;
}

void deployment::install() {
  const std::string& folder = options_.folder;
  if (!step(kStepCopySetup)) return;
  const std::string uninstaller = in_folder(folder, kSetupFile);
  const std::string source = options_.setup_program.empty() ? this_program() : options_.setup_program;
  if (folder.empty() || folder.front() != '/' || !qm::platform::CreateFolderPath(folder) ||
      !copy_file_replacing(source, uninstaller, true)) {
    fail(std::u16string(kFileWriteError) + from_utf8(uninstaller), kErrorCaption);
    return;
  }

  if (!step(kStepCreateFiles)) return;
  const std::pair<int, const char*> product_files[] = {
      {kAddinResource, kAddinFile}, {kFormResource, kFormFile},
      {kLanguageResource, kLanguageFile}, {kHelpResource, kHelpFile}};
  for (const auto& [resource, name] : product_files) {
    if (!step(kStepCreateFiles)) return;
    if (!write_product_file(resource, name)) return;
  }
  if (const std::optional<std::string> favorites = favorites_folder())
    write_resource(kShortcutResource, *favorites + "/" + kFavoriteShortcut, false);

  if (!step(kStepRegisterAddin)) return;
  RegDeleteTreeA(HKEY_CURRENT_USER, kEarlierUninstallKey);
  RegDeleteKeyA(HKEY_CURRENT_USER, kEarlierUninstallKey);
  remove_addin_registration();

  if (!step(kStepWriteRegistry)) return;
  if (!write_options(folder)) {
    fail(kRegistryError, kRegistryErrorCaption);
    return;
  }
  if (!step(kStepWriteRegistry)) return;
  if (!write_uninstall_entry(folder)) {
    fail(kRegistryError, kRegistryErrorCaption);
    return;
  }
  write_addin_registration(folder);

  if (!step(kStepWriteNote)) return;
  write_note(in_folder(folder, kNoteFile));
  step(kStepCleanUp);
}

void deployment::uninstall() {
  const std::string& folder = options_.folder;
  // Removal deletes only inside an absolute folder that is neither the root
  // nor a link; anything else is refused before anything changes.
  if (!is_removable_folder(folder)) {
    fail(kInvalidPath, kErrorCaption);
    return;
  }
  if (!step(kStepUnregister)) return;
  const std::string regsvr32 = options_.regsvr32.empty() ? find_regsvr32() : options_.regsvr32;
  for (const char* module : {kEarlierAddinFile, kAddinFile}) {
    const std::string path = in_folder(folder, module);
    struct stat st {};
    if (regsvr32.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    qm::platform::RunProcess(regsvr32, {"/s", "/u", path}, options_.registration_bound);
  }
  remove_addin_registration();

  if (!step(kStepRegistry1)) return;
  {
    pcsync::registry_key key;
    if (!key.open(HKEY_CURRENT_USER, pcsync::kOptionsKey, KEY_ALL_ACCESS)) return;
    if (!step(kStepRegistry2)) return;
    pcsync::write_dword(key.get(), "Used", 0);
  }
  for (const char* key : {kUninstallKey, kEarlierUninstallKey}) {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
  }

  if (!step(kStepDeleteFiles)) return;
  for (const char* name : {kSetupFile, kAddinFile, kFormFile, kLanguageFile, kHelpFile, kNoteFile, kUserFolder}) {
    if (!step(kStepDeleteFiles)) return;
    remove_entry(fs::path(folder) / name);
  }
  std::error_code error;
  fs::remove(folder, error);  // only when nothing else is left in it
  step(kStepCleanUp);
}

}  // namespace qm::setup
