#pragma once

// qm_sync_dir against qm_sync_service: the service on a free loopback port
// with a temporary store and one account, runs of the tool for named
// devices (each with its own change-file folder), the service's fault rules
// and the items it holds.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "http_client.h"
#include "service_process.h"
#include "store.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace qm::integration {

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The texts of every file of a folder, sorted.
inline std::vector<std::string> FileTexts(const std::filesystem::path& folder) {
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    texts.push_back(Slurp(entry.path()));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

inline bool Contains(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

inline bool Printed(const std::string& printed, const std::string& line) {
  return printed.find(line) != std::string::npos;
}

// A loopback port on which nothing listens (taken and given back at once).
inline int UnusedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

class SyncDirFixture : public ::testing::Test {
 protected:
  static constexpr const char* kAccount = "10000001";
  static constexpr const char* kPassword = "secret1";

  void SetUp() override {
    ASSERT_EQ(service::test::run_service_command(dir_ / "service",
                                                 {"account", "create", kAccount, kPassword}),
              0);
    service_ = std::make_unique<service::test::ServiceProcess>(dir_ / "service");
    ASSERT_TRUE(service_->started()) << service_->log();
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "service log:\n" << service_->log();
  }

  struct RunOptions {
    std::string mode = "200";
    std::string url;  // default: the service's synchronisation URL
    std::string password = kPassword;
    std::filesystem::path changes;  // default: "<device>-changes" in the test's folder
  };

  std::filesystem::path ChangesOf(const std::string& device) const {
    return dir_ / (device + "-changes");
  }

  // One run of the tool for a device; its output in *printed.
  int Sync(const std::string& device, const std::filesystem::path& cards, std::string* printed,
           const RunOptions& options) {
    const std::filesystem::path out = dir_ / (device + ".out");
    const std::string url = options.url.empty() ? service_->base_url() + "/sync" : options.url;
    const std::filesystem::path changes =
        options.changes.empty() ? ChangesOf(device) : options.changes;
    const int status = qm::test::run_program(
        (qm::test::BinDir() / "qm_sync_dir").string(),
        {"--url", url, "--user", kAccount, "--password", options.password, "--device-id", device,
         "--changes", changes.string(), "--store", "contacts=" + cards.string(), "--mode",
         options.mode},
        out.string());
    *printed = Slurp(out);
    return status;
  }
  int Sync(const std::string& device, const std::filesystem::path& cards, std::string* printed,
           const std::string& mode = "200") {
    RunOptions options;
    options.mode = mode;
    return Sync(device, cards, printed, options);
  }

  // Replaces the service's fault rules ("" clears them).
  bool SetFaults(const std::string& rules) {
    service::test::HttpClient http(service_->port());
    auto answer = http.post("/control/faults", "text/plain", rules);
    return answer && answer->status == 200;
  }

  // The texts of the account's contacts on the service, sorted.
  std::vector<std::string> ServiceContacts() {
    std::string error;
    std::unique_ptr<service::Store> store = service::Store::open(dir_ / "service", error);
    EXPECT_TRUE(store) << error;
    if (!store) return {};
    const int64_t account = store->find_account(kAccount)->id;
    std::vector<std::string> texts;
    const int64_t contacts = store->find_database(account, "cont")->id;
    for (const service::ItemRecord& item : store->items(contacts)) texts.push_back(item.data);
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  qm::test::TempDir dir_;
  std::unique_ptr<service::test::ServiceProcess> service_;
};

}  // namespace qm::integration
