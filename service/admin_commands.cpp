#include "admin_commands.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "item_match.h"
#include "vobject.h"

namespace qm::service {
namespace {

std::string time_text(int64_t t) {
  if (t == 0) return "-";
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// A one-line description of an item: the name of a contact, the summary of
// an event or task.
std::string item_title(const std::string& data) {
  std::string title;
  for (const VProperty& p : parse_vobject(data)) {
    if (p.value.find_first_not_of("; ") == std::string::npos) continue;
    if (p.name == "FN" || p.name == "SUMMARY") return p.value;
    if (p.name == "N" && title.empty()) title = p.value;
  }
  return title;
}

// Text from clients made safe for a terminal: control characters (C0, DEL
// and C1, which could steer the terminal) become '?'.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += '?';
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += '?';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

constexpr size_t kMinimumPassword = 6;

// An account number as the admin typed it: digits, not starting with 0
// (so that "0001" and "1" cannot name two accounts).
bool valid_number(const std::string& number) {
  return !number.empty() && number.size() <= 31 && number[0] != '0' &&
         number.find_first_not_of("0123456789") == std::string::npos;
}

struct Context {
  Store& store;
  std::ostream& out;
  std::ostream& err;
};

int usage(Context& c, const std::string& text) {
  c.err << "usage: qm_sync_service [--data DIR] " << text << "\n";
  return 2;
}

std::optional<Account> need_account(Context& c, const std::string& number) {
  std::optional<Account> account = c.store.find_account(number);
  if (!account) c.err << "no account " << number << "\n";
  return account;
}

std::optional<DatabaseInfo> need_database(Context& c, const Account& account, const std::string& name) {
  std::optional<DatabaseInfo> db = c.store.find_database(account.id, name);
  if (!db) c.err << "account " << account.number << " has no database " << name << " (cont, cal or task)\n";
  return db;
}

int account_command(Context& c, const std::vector<std::string>& a) {
  const std::string verb = a.size() > 1 ? a[1] : "";
  if (verb == "create") {
    if (a.size() != 4) return usage(c, "account create NUMBER|auto PASSWORD");
    Account account;
    account.number = a[2] == "auto" ? c.store.next_account_number() : a[2];
    account.password = a[3];
    if (!valid_number(account.number) || account.password.size() < kMinimumPassword) {
      c.err << "an account number is 1 to 31 digits not starting with 0, and a password at least "
            << kMinimumPassword << " characters\n";
      return 1;
    }
    switch (c.store.create_account(account)) {
      case Store::CreateResult::kCreated: c.out << account.number << "\n"; return 0;
      case Store::CreateResult::kExists: c.err << "account " << account.number << " exists already\n"; return 1;
      case Store::CreateResult::kInvalid:
        c.err << "an account number is 1 to 31 digits and the password is not empty\n";
        return 1;
      case Store::CreateResult::kFailed: c.err << "store error: " << c.store.last_error() << "\n"; return 1;
    }
    return 1;
  }
  if (verb == "list") {
    c.out << std::left << std::setw(16) << "account" << std::setw(10) << "state" << std::setw(8) << "cont"
          << std::setw(8) << "cal" << std::setw(8) << "task" << "created\n";
    for (const Account& account : c.store.accounts()) {
      c.out << std::setw(16) << account.number << std::setw(10) << (account.enabled ? "enabled" : "disabled");
      for (const DatabaseInfo& db : c.store.databases(account.id)) c.out << std::setw(8) << c.store.item_count(db.id);
      c.out << time_text(account.created_at) << "\n";
    }
    return 0;
  }
  if (verb == "disable" || verb == "enable") {
    if (a.size() != 3) return usage(c, "account " + verb + " NUMBER");
    if (!c.store.set_account_enabled(a[2], verb == "enable")) {
      c.err << "no account " << a[2] << "\n";
      return 1;
    }
    return 0;
  }
  if (verb == "password") {
    if (a.size() != 4) return usage(c, "account password NUMBER PASSWORD");
    if (a[3].size() < kMinimumPassword) {
      c.err << "a password has at least " << kMinimumPassword << " characters\n";
      return 1;
    }
    if (!c.store.set_account_password(a[2], a[3])) {
      c.err << "no account " << a[2] << " (or an empty password)\n";
      return 1;
    }
    return 0;
  }
  if (verb == "reset") {
    if (a.size() != 3) return usage(c, "account reset NUMBER");
    std::optional<Account> account = need_account(c, a[2]);
    if (!account) return 1;
    if (!c.store.reset_account(account->id)) {
      c.err << "store error: " << c.store.last_error() << "\n";
      return 1;
    }
    return 0;
  }
  return usage(c, "account create|list|disable|enable|password|reset ...");
}

int items_command(Context& c, const std::vector<std::string>& a) {
  const std::string verb = a.size() > 1 ? a[1] : "";
  if (a.size() < 4) return usage(c, "items list|export|import NUMBER DB ...");
  std::optional<Account> account = need_account(c, a[2]);
  if (!account) return 1;
  std::optional<DatabaseInfo> db = need_database(c, *account, a[3]);
  if (!db) return 1;
  if (verb == "list") {
    if (a.size() != 4) return usage(c, "items list NUMBER DB");
    for (const ItemRecord& item : c.store.items(db->id)) {
      c.out << std::left << std::setw(8) << item.id << std::setw(20) << printable(item.content_type) << std::setw(8)
            << item.data.size() << time_text(item.modified_at) << "  " << printable(item_title(item.data)) << "\n";
    }
    return 0;
  }
  if (verb == "export") {
    if (a.size() > 5) return usage(c, "items export NUMBER DB [FOLDER]");
    std::vector<ItemRecord> items = c.store.items(db->id);
    if (a.size() == 4) {
      for (const ItemRecord& item : items) c.out << item.data << "\r\n";
      return 0;
    }
    std::filesystem::path folder = a[4];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const ItemRecord& item : items) {
      const char* suffix = item.content_type == "text/x-vcard" || item.content_type == "text/vcard" ? ".vcf" : ".vcs";
      std::ofstream file(folder / (std::to_string(item.id) + suffix), std::ios::binary);
      file << item.data;
      if (!file) {
        c.err << "cannot write into " << folder << "\n";
        return 1;
      }
    }
    c.out << items.size() << " items written to " << folder.string() << "\n";
    return 0;
  }
  if (verb == "import") {
    if (a.size() < 5) return usage(c, "items import NUMBER DB FILE...");
    std::vector<std::string> texts;
    bool contacts = db->name == "cont";
    for (size_t i = 4; i < a.size(); ++i) {
      std::ifstream file(a[i], std::ios::binary);
      if (!file) {
        c.err << "cannot read " << a[i] << "\n";
        return 1;
      }
      std::stringstream content;
      content << file.rdbuf();
      std::vector<std::string> found = split_vobjects(content.str());
      bool fits = !found.empty();
      for (const std::string& text : found) {
        std::string type = vobject_content_type(text);
        fits = fits && !type.empty() && (type == "text/x-vcard") == contacts;
      }
      if (!fits) {
        c.err << a[i] << " is not " << (contacts ? "a vCard file" : "a vCalendar file") << " (database " << db->name
              << " takes " << (contacts ? "vCards" : "vCalendars") << "); nothing was imported\n";
        return 1;
      }
      for (std::string& text : found) texts.push_back(std::move(text));
    }
    // In batches, so that the service waits at most for one batch when it
    // needs to write.
    constexpr size_t kBatch = 200;
    std::optional<Store::Transaction> tx;
    size_t done = 0;
    for (const std::string& text : texts) {
      if (!tx) tx.emplace(c.store);
      ItemRecord item;
      item.id = c.store.reserve_item_id();
      item.database_id = db->id;
      item.content_type = vobject_content_type(text);
      item.data = text;
      item.match_key = match_key_of(normalise_item(text));
      if (!tx->active() || item.id == 0 || c.store.put_item(item, true, std::nullopt) == 0) {
        c.err << "store error: " << c.store.last_error() << "; " << done << " items imported\n";
        return 1;
      }
      if (++done % kBatch == 0 || done == texts.size()) {
        if (!tx->commit()) {
          c.err << "store error: " << c.store.last_error() << "; " << done - (done - 1) % kBatch - 1
                << " items imported\n";
          return 1;
        }
        tx.reset();
      }
    }
    c.out << texts.size() << " items imported\n";
    return 0;
  }
  return usage(c, "items list|export|import NUMBER DB ...");
}

int sessions_command(Context& c, const std::vector<std::string>& a) {
  if (a.size() != 2) return usage(c, "sessions NUMBER");
  std::optional<Account> account = need_account(c, a[1]);
  if (!account) return 1;
  for (const SessionRecord& s : c.store.sessions(account->id)) {
    c.out << time_text(s.finished_at) << "  " << printable(s.device_id) << "  " << printable(s.summary) << "\n";
  }
  return 0;
}

int reports_command(Context& c, const std::vector<std::string>& a) {
  if (a.size() != 1) return usage(c, "reports");
  for (const ErrorReport& r : c.store.error_reports()) {
    // A report's fields are separated by zero bytes.
    std::string body = r.body;
    std::replace(body.begin(), body.end(), '\0', '|');
    c.out << time_text(r.received_at) << "  uid " << printable(r.uid) << "  " << printable(r.platform) << "  "
          << r.body.size() << " bytes  " << printable(body) << "\n";
  }
  return 0;
}

}  // namespace

bool is_read_only_admin_command(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  if (args[0] == "sessions" || args[0] == "reports") return true;
  if (args.size() < 2) return false;
  return (args[0] == "account" && args[1] == "list") ||
         (args[0] == "items" && (args[1] == "list" || args[1] == "export"));
}

bool is_admin_command(const std::string& word) {
  return word == "account" || word == "items" || word == "sessions" || word == "reports";
}

int run_admin_command(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Context c{store, out, err};
  if (args.empty()) return usage(c, "account|items|sessions|reports ...");
  if (args[0] == "account") return account_command(c, args);
  if (args[0] == "items") return items_command(c, args);
  if (args[0] == "sessions") return sessions_command(c, args);
  if (args[0] == "reports") return reports_command(c, args);
  return usage(c, "account|items|sessions|reports ...");
}

}  // namespace qm::service
