#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::service::test {

// Whether the resident memory of the service says how much it holds: under
// AddressSanitizer freed memory stays in quarantine, so limits on growth
// are checked in the other builds only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMemoryMeasurable = false;
#else
inline constexpr bool kMemoryMeasurable = true;
#endif
#else
inline constexpr bool kMemoryMeasurable = true;
#endif

// The qm_sync_service program running in a child process on a free loopback
// port with its own store folder; stopped by its process id when the object
// goes. Its standard error goes to "service.log" in the store folder.
class ServiceProcess {
 public:
  explicit ServiceProcess(std::filesystem::path data_dir, std::vector<std::string> extra_args = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  bool started() const { return port_ != 0; }
  // The process has not ended (by itself or by a crash).
  bool alive();
  uint16_t port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  pid_t pid() const { return pid_; }
  std::string log() const;
  // Memory of the process from /proc: "VmRSS" now, "VmHWM" its peak (KiB).
  size_t memory_kib(const char* field = "VmRSS") const;
  // Stops it (SIGTERM) and returns its exit status (-1 when it did not end normally).
  int stop();

 private:
  std::filesystem::path data_dir_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  int exit_status_ = -1;
};

// Runs one administration command of the program on a store folder.
int run_service_command(const std::filesystem::path& data_dir, const std::vector<std::string>& args,
                        std::string* out = nullptr, std::string* err = nullptr);

}  // namespace qm::service::test
