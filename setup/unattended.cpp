#include "unattended.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "deployment.h"
#include "install_state.h"
#include "setup_texts.h"
#include "shortcuts.h"
#include "win32/message_box.h"

namespace qm::setup {

namespace {

std::string utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class console_observer : public deployment_observer {
 public:
  explicit console_observer(int wait_seconds) : wait_left_(wait_seconds) {}
  void step(const std::u16string& text, int position) override {
    std::printf("[%3d%%] %s\n", position, utf8(text).c_str());
    std::fflush(stdout);
  }
  int ask(const std::u16string& text, const std::u16string&, UINT type) override {
    std::fprintf(stderr, "Setup: %s\n", utf8(text).c_str());
    if ((type & MB_TYPEMASK) != MB_ABORTRETRYIGNORE) return IDOK;
    // The mail client is running: wait for it to end, then give up.
    if (wait_left_-- <= 0) return IDABORT;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return IDRETRY;
  }

 private:
  int wait_left_;
};

}  // namespace

unattended_request parse_arguments(const std::vector<std::string>& args) {
  unattended_request request;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--unattended") request.unattended = true;
    else if (args[i] == "--uninstall") request.uninstall = true;
    else if (args[i] == "--target" && i + 1 < args.size()) request.target = args[++i];
    else request.valid = false;
  }
  if ((request.uninstall || !request.target.empty()) && !request.unattended) request.valid = false;
  if (request.uninstall && !request.target.empty()) request.valid = false;
  return request;
}

int run_unattended(const unattended_request& request, int mail_client_wait_seconds) {
  write_startup_shortcuts();
  deployment_options options;
  if (request.uninstall) {
    options.mode = setup_mode::uninstall;
    const std::optional<std::string> folder = installed_path();
    if (!folder) {
      std::fprintf(stderr, "Setup: the product is not installed.\n");
      return 1;
    }
    options.folder = *folder;
  } else {
    options.mode = setup_mode::install;
    std::string target = request.target.empty() ? default_folder() : request.target;
    if (target.front() != '/') target = (std::filesystem::current_path() / target).lexically_normal().string();
    options.folder = target;
  }
  console_observer observer(mail_client_wait_seconds);
  deployment worker(options, observer);
  worker.start();
  worker.join();
  if (!worker.succeeded()) {
    std::fprintf(stderr, "Setup: %s failed.\n", request.uninstall ? "removal" : "installation");
    return 1;
  }
  std::printf("[100%%] %s\n", utf8(std::u16string(request.uninstall ? kUninstallDone : kInstallDone)).c_str());
  return 0;
}

}  // namespace qm::setup
