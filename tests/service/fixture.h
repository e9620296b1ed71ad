#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service_process.h"
#include "store.h"
#include "syncml_test_client.h"
#include "temp_dir.h"

namespace qm::service::test {

// A running service with one account, 10000001 / "secret1".
class ServiceFixture : public ::testing::Test {
 protected:
  static constexpr const char* kAccount = "10000001";
  static constexpr const char* kPassword = "secret1";

  void SetUp() override { start({}); }

  // (Re)starts the service with extra options on the same store.
  void start(std::vector<std::string> args) {
    service_.reset();
    if (!account_created_) {
      ASSERT_EQ(run_service_command(dir_.path(), {"account", "create", kAccount, kPassword}), 0);
      account_created_ = true;
    }
    service_ = std::make_unique<ServiceProcess>(dir_.path(), std::move(args));
    ASSERT_TRUE(service_->started()) << service_->log();
  }

  void TearDown() override {
    if (service_) {
      EXPECT_TRUE(service_->alive()) << "the service ended by itself:\n" << service_->log();
      if (HasFailure()) std::cerr << "service log:\n" << service_->log();
      service_->stop();
    }
  }

  TestClient client(const std::string& device, AuthScheme scheme = AuthScheme::kMd5,
                    WireFormat format = WireFormat::kWbxml) {
    return TestClient(service_->port(), device, kAccount, kPassword, scheme, format);
  }

  // The items the store holds for a database of the account.
  std::vector<ItemRecord> server_items(const std::string& db) {
    std::string error;
    std::unique_ptr<Store> store = Store::open(dir_.path(), error);
    EXPECT_TRUE(store) << error;
    if (!store) return {};
    std::optional<Account> account = store->find_account(kAccount);
    std::optional<DatabaseInfo> info = store->find_database(account->id, db);
    return store->items(info->id);
  }

  bool set_faults(const std::string& rules) {
    HttpClient http(service_->port());
    auto answer = http.post("/control/faults", "text/plain", rules);
    return answer && answer->status == 200;
  }

  qm::test::TempDir dir_;
  std::unique_ptr<ServiceProcess> service_;
  bool account_created_ = false;
};

}  // namespace qm::service::test
