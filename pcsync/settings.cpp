#include "settings.h"

#include <optional>
#include <string>

#include "device_id.h"
#include "password_scramble.h"
#include "qm_service_defaults.h"
#include "qm_text_field.h"
#include "registry_value.h"

using namespace qm::pcsync;

namespace {

void apply_defaults(account_settings& settings) {
  copy_text_field(settings.address, kQmDefaultSyncUrl);
  settings.auto_save = 0;
  settings.port = kQmDefaultSyncPort;
  copy_text_field(settings.contacts_database, kDefaultContactsDatabase);
  copy_text_field(settings.calendar_database, kDefaultCalendarDatabase);
  copy_text_field(settings.tasks_database, kDefaultTasksDatabase);
  settings.sync_contacts = 1;
  settings.sync_calendar = 1;
  settings.sync_tasks = 1;
}

// A text value, or the fallback when it is missing or empty.
template <std::size_t N>
void load_text(HKEY key, const char* name, char (&field)[N], std::string_view fallback) {
  const std::optional<std::string> value = read_string(key, name);
  copy_text_field(field, value && !value->empty() ? std::string_view(*value) : fallback);
}

void load_flag(HKEY key, const char* name, std::uint32_t& flag) {
  if (const std::optional<std::uint32_t> value = read_dword(key, name)) flag = *value;
}


bool store_account(HKEY key, const account_settings& settings) {
  const std::string_view user = text_field(settings.user);
  bool ok = write_dword(key, "SyncContact", settings.sync_contacts);
  ok = write_dword(key, "SyncCalendar", settings.sync_calendar) && ok;
  ok = write_dword(key, "SyncTask", settings.sync_tasks) && ok;
  ok = write_string(key, "User", user) && ok;
  ok = write_binary(key, "Pass", scramble_password(text_field(settings.password), user)) && ok;
  ok = write_string(key, "Address", text_field(settings.address)) && ok;
  ok = write_dword(key, "Port", settings.port) && ok;
  ok = write_string(key, "Contact", text_field(settings.contacts_database)) && ok;
  ok = write_string(key, "Calendar", text_field(settings.calendar_database)) && ok;
  ok = write_string(key, "Task", text_field(settings.tasks_database)) && ok;
  return ok;
}

}  // namespace

bool load_settings(account_settings& settings) {
  settings.sync_mode = kDefaultSyncMode;
  registry_key key;
  const std::optional<std::uint32_t> auto_save =
      key.open(HKEY_CURRENT_USER, kOptionsKey, KEY_READ) ? read_dword(key.get(), "AutoSave") : std::nullopt;
  if (!auto_save) {
    apply_defaults(settings);
    copy_text_field(settings.device_id, device_id());
    return true;
  }

  settings.auto_save = *auto_save;
  settings.sync_contacts = 1;
  settings.sync_calendar = 1;
  settings.sync_tasks = 1;
  if (const std::optional<std::string> user = read_string(key.get(), "User")) copy_text_field(settings.user, *user);
  if (const std::optional<std::string> stored = read_bytes(key.get(), "Pass"))
    copy_text_field(settings.password, unscramble_password(*stored, text_field(settings.user)));
  copy_text_field(settings.device_id, device_id());
  load_text(key.get(), "Address", settings.address, kQmDefaultSyncUrl);
  const std::optional<std::uint32_t> port = read_dword(key.get(), "Port");
  settings.port = port && *port != 0 ? *port : kQmDefaultSyncPort;
  load_text(key.get(), "Contact", settings.contacts_database, kDefaultContactsDatabase);
  load_text(key.get(), "Calendar", settings.calendar_database, kDefaultCalendarDatabase);
  load_text(key.get(), "Task", settings.tasks_database, kDefaultTasksDatabase);
  load_flag(key.get(), "SyncContact", settings.sync_contacts);
  load_flag(key.get(), "SyncCalendar", settings.sync_calendar);
  load_flag(key.get(), "SyncTask", settings.sync_tasks);
  return true;
}

bool store_settings(const account_settings& settings) {
  // Other processes see all of the values or none of them.
  std::optional<qm::platform::RegistryTransaction> transaction(std::in_place);
  if (transaction->status() != ERROR_SUCCESS) transaction.reset();

  registry_key key;
  if (!key.open(HKEY_CURRENT_USER, kOptionsKey, KEY_WRITE)) return false;
  bool ok = write_dword(key.get(), "AutoSave", settings.auto_save);
  if (settings.auto_save != 0) ok = store_account(key.get(), settings) && ok;
  key.close();
  if (transaction && ok) ok = transaction->Commit() == ERROR_SUCCESS;
  return ok;
}
