#include "store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "item_match.h"
#include "sqlite_db.h"
#include "temp_dir.h"

namespace qm::service {
namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    store_ = Store::open(dir_.path() / "data", error);
    ASSERT_TRUE(store_) << error;
    account_.number = "10000001";
    account_.password = "pw";
    ASSERT_EQ(store_->create_account(account_), Store::CreateResult::kCreated);
    db_ = store_->find_database(account_.id, "cont")->id;
  }

  ItemRecord item(const std::string& data) {
    ItemRecord r;
    r.id = store_->reserve_item_id();
    r.database_id = db_;
    r.content_type = "text/x-vcard";
    r.data = data;
    r.match_key = match_key_of(normalise_item(data));
    return r;
  }

  qm::test::TempDir dir_;
  std::unique_ptr<Store> store_;
  Account account_;
  int64_t db_ = 0;
};

TEST_F(StoreTest, AccountsComeWithThreeDatabasesAndAreCheckedOnCreation) {
  std::vector<DatabaseInfo> dbs = store_->databases(account_.id);
  ASSERT_EQ(dbs.size(), 3u);
  EXPECT_EQ(dbs[0].name, "cont");
  EXPECT_EQ(dbs[1].name, "cal");
  EXPECT_EQ(dbs[2].name, "task");
  Account again = account_;
  EXPECT_EQ(store_->create_account(again), Store::CreateResult::kExists);
  for (const char* number : {"", "12a", "1234567890123456789012345678901234"}) {
    Account bad;
    bad.number = number;
    bad.password = "pw";
    EXPECT_EQ(store_->create_account(bad), Store::CreateResult::kInvalid) << number;
  }
  Account no_password;
  no_password.number = "5";
  EXPECT_EQ(store_->create_account(no_password), Store::CreateResult::kInvalid);
  EXPECT_EQ(store_->next_account_number(), "10000002");
  EXPECT_TRUE(store_->set_account_enabled("10000001", false));
  EXPECT_FALSE(store_->find_account("10000001")->enabled);
  EXPECT_FALSE(store_->set_account_enabled("999", false));
  // Owner-only files: the store holds passwords and personal data.
  struct stat st {};
  ASSERT_EQ(stat((dir_.path() / "data" / Store::kFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(StoreTest, WritesRecordChangesAndReDeliveriesConcernOneDevice) {
  int64_t before = store_->max_seq();
  ItemRecord a = item("BEGIN:VCARD\r\nN:A\r\nEND:VCARD");
  ItemRecord b = item("BEGIN:VCARD\r\nN:B\r\nEND:VCARD");
  {
    Store::Transaction tx(*store_);
    ASSERT_GT(store_->put_item(a, true, std::string("dev-1")), 0);
    ASSERT_GT(store_->put_item(b, true, std::nullopt), 0);
    ASSERT_GT(store_->delete_item(db_, a.id, std::string("dev-2")), 0);
    ASSERT_GT(store_->add_redelivery(db_, b.id, "dev-3"), 0);
    ASSERT_TRUE(tx.commit());
  }
  EXPECT_EQ(store_->item_count(db_), 1);
  std::vector<ChangeRecord> for_dev3 = store_->changes(db_, before, store_->max_seq(), "dev-3");
  std::vector<ChangeRecord> for_dev4 = store_->changes(db_, before, store_->max_seq(), "dev-4");
  EXPECT_EQ(for_dev3.size(), 4u);
  EXPECT_EQ(for_dev4.size(), 3u) << "a re-delivery is for its device only";
  EXPECT_EQ(for_dev4[2].op, "delete");
  EXPECT_EQ(*for_dev4[2].origin_device, "dev-2");
  std::optional<ChangeRecord> latest = store_->latest_change(db_, b.id);
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->op, "add") << "re-deliveries are not changes of the item";
  EXPECT_FALSE(latest->origin_device);

  // A transaction that is not committed leaves nothing behind.
  {
    Store::Transaction tx(*store_);
    store_->put_item(item("BEGIN:VCARD\r\nN:C\r\nEND:VCARD"), true, std::nullopt);
  }
  EXPECT_EQ(store_->item_count(db_), 1);

  ASSERT_TRUE(store_->reset_account(account_.id));
  EXPECT_EQ(store_->item_count(db_), 0);
  EXPECT_TRUE(store_->changes(db_, 0, store_->max_seq(), "dev-1").empty());
}

TEST_F(StoreTest, StaleMatchKeysAreComputedAgainOnOpen) {
  ItemRecord a = item("BEGIN:VCARD\r\nN:A\r\nEND:VCARD");
  a.match_key = "stale";
  {
    Store::Transaction tx(*store_);
    ASSERT_GT(store_->put_item(a, true, std::nullopt), 0);
    ASSERT_TRUE(tx.commit());
  }
  // As if written by a program with another normalisation.
  ASSERT_TRUE(exec_sql(store_->handle(), "UPDATE meta SET value = 0 WHERE name = 'match_version'"));
  store_.reset();
  std::string error;
  store_ = Store::open(dir_.path() / "data", error);
  ASSERT_TRUE(store_) << error;
  EXPECT_EQ(store_->item(db_, a.id)->match_key, match_key_of(normalise_item(a.data)));
}

}  // namespace
}  // namespace qm::service
