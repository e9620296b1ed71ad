#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::service {

class Statement;

// An account. At rest the store keeps no password in the clear: a verifier,
// base64(MD5(number ":" password)), is all basic and MD5 credentials need;
// the password itself, which the product's scheme needs for its item key, is
// kept sealed under the service's key file (Store::kKeyFileName, beside the
// database, owner only). `password` holds it unsealed in memory.
struct Account {
  int64_t id = 0;
  std::string number;
  std::string password;
  std::string verifier;
  bool enabled = true;
  std::string email;
  std::string phone;
  std::string timezone;
  int64_t created_at = 0;
};

struct DatabaseInfo {
  int64_t id = 0;
  int64_t account_id = 0;
  std::string name;          // "cont", "cal", "task"
  std::string content_type;  // preferred item type
};

struct ItemRecord {
  int64_t id = 0;  // the server id; on the wire as decimal text
  int64_t database_id = 0;
  std::string content_type;
  std::string data;
  std::string match_key;
  int64_t version = 0;  // sequence number of the change that last wrote it
  int64_t modified_at = 0;
};

struct ChangeRecord {
  int64_t seq = 0;
  int64_t item_id = 0;
  std::string op;  // "add", "replace", "delete"
  std::optional<std::string> origin_device;
  std::optional<std::string> only_device;
};

// What the store remembers of one device's last completed session with a
// database.
struct SyncState {
  std::string client_anchor;  // the client's Next anchor of that session
  int64_t server_seq = 0;     // changes up to this sequence number reached the device
  int last_mode = 0;
  int64_t synced_at = 0;
  bool encrypted = false;  // the device sends this database's items encrypted
};

struct SessionRecord {
  int64_t account_id = 0;
  std::string device_id;
  int64_t started_at = 0;
  int64_t finished_at = 0;
  std::string summary;
};

struct ErrorReport {
  int64_t id = 0;
  std::string uid;
  std::string platform;
  int64_t received_at = 0;
  std::string body;
};

// The service's data: accounts, their databases, items, the change log,
// per-device sync state and id maps, device records, error reports and a log
// of sessions, in one SQLite database file in the data folder. Several
// processes may open it (the service and the administration commands); each
// write is a transaction.
class Store {
 public:
  static constexpr const char* kFileName = "store.db";
  static constexpr const char* kKeyFileName = "account.key";
  // The three databases every account has, with their item types.
  static constexpr std::pair<const char*, const char*> kDatabases[] = {
      {"cont", "text/x-vcard"}, {"cal", "text/x-vcalendar"}, {"task", "text/x-vcalendar"}};

  // Opens the store of a data folder; `create` makes the folder and the
  // store when there is none, otherwise their absence is an error.
  static std::unique_ptr<Store> open(const std::filesystem::path& data_dir, std::string& error, bool create = true);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  sqlite3* handle() const { return db_; }
  std::string last_error() const;
  // The last failure was another process holding the store (worth a retry).
  bool busy() const;

  // Write transaction; rolled back unless committed.
  class Transaction {
   public:
    explicit Transaction(Store& store);
    ~Transaction();
    bool active() const { return active_; }
    bool commit();

   private:
    Store& store_;
    bool active_ = false;
  };

  // Accounts.
  enum class CreateResult { kCreated, kExists, kInvalid, kFailed };
  CreateResult create_account(Account& account);
  // A number no account has yet (decimal, eight digits or more).
  std::string next_account_number();
  std::optional<Account> find_account(std::string_view number);
  std::vector<Account> accounts();
  bool set_account_enabled(std::string_view number, bool enabled);
  bool set_account_password(std::string_view number, std::string_view password);
  // Removes every item, change, map and sync state of the account; the
  // account and its databases stay.
  bool reset_account(int64_t account_id);

  // Databases.
  std::optional<DatabaseInfo> find_database(int64_t account_id, std::string_view name);
  std::vector<DatabaseInfo> databases(int64_t account_id);

  // Items. The writing operations record a change and expect a transaction.
  int64_t reserve_item_id();
  std::optional<ItemRecord> item(int64_t database_id, int64_t item_id);
  std::vector<ItemRecord> items(int64_t database_id);
  std::vector<std::pair<int64_t, std::string>> item_keys(int64_t database_id);
  int64_t item_count(int64_t database_id);
  // Items and their bytes in all databases of an account.
  std::pair<int64_t, int64_t> account_usage(int64_t account_id);
  // Returns the change's sequence number, 0 on failure.
  int64_t put_item(const ItemRecord& item, bool is_new, const std::optional<std::string>& origin_device);
  int64_t delete_item(int64_t database_id, int64_t item_id, const std::optional<std::string>& origin_device);
  // Marks an item to be sent again to one device.
  int64_t add_redelivery(int64_t database_id, int64_t item_id, std::string_view device_id);

  // Change log.
  int64_t max_seq();
  // Changes after `after` up to `upto` that concern the device (all changes
  // but re-deliveries meant for other devices), oldest first.
  std::vector<ChangeRecord> changes(int64_t database_id, int64_t after, int64_t upto, std::string_view device_id);
  std::optional<ChangeRecord> latest_change(int64_t database_id, int64_t item_id);

  // Sync state and id maps per device and database.
  std::optional<SyncState> sync_state(int64_t database_id, std::string_view device_id);
  bool put_sync_state(int64_t database_id, std::string_view device_id, const SyncState& state);
  std::vector<std::pair<std::string, int64_t>> id_map(int64_t database_id, std::string_view device_id);
  bool clear_id_map(int64_t database_id, std::string_view device_id);
  bool put_id_map(int64_t database_id, std::string_view device_id, std::string_view luid, int64_t item_id);
  bool remove_id_map(int64_t database_id, std::string_view device_id, std::string_view luid);

  // The nonce for the next MD5 or product-scheme login of an account's
  // device. An account keeps at most kNoncesPerAccount of them, and none
  // older than kNonceLifetime seconds.
  static constexpr int64_t kNoncesPerAccount = 64;
  static constexpr int64_t kNonceLifetime = 90 * 24 * 3600;
  std::optional<std::string> nonce(int64_t account_id, std::string_view device_id);
  bool set_nonce(int64_t account_id, std::string_view device_id, std::string_view nonce);

  // Device information.
  bool has_device_info(std::string_view device_id);
  bool put_device_info(std::string_view device_id, std::string_view content_type, std::string_view devinf);

  // Error reports and the session log.
  bool add_error_report(std::string_view uid, std::string_view platform, std::string_view body);
  std::vector<ErrorReport> error_reports();
  // Reports received since `since` (unix time): from one uid, and in all.
  int64_t error_reports_since(int64_t since, std::optional<std::string_view> uid);
  bool add_session(const SessionRecord& session);
  std::vector<SessionRecord> sessions(int64_t account_id);

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  bool create_schema(std::string& error);
  bool load_key(const std::filesystem::path& file, std::string& error);
  std::string seal(std::string_view password) const;
  std::string unseal(std::string_view sealed) const;
  Account read_account(const Statement& s) const;

  sqlite3* db_;
  std::string key_;  // 16 bytes from the key file
};

int64_t unix_now();

// base64(MD5(number ":" password)): what basic and MD5 credentials are
// checked against.
std::string password_verifier(std::string_view number, std::string_view password);

}  // namespace qm::service
