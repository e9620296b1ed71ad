// Feeds arbitrary texts to the item parser of every kind, reads every slot
// back the way a store would, then stores the parsed item into a mail-client
// item and loads it again. The first byte picks the kind.
//
// What a store writes and loads again settles after one round: a number
// written under "TEL;WORK2:" while the business number is empty comes back
// as the business number (the reader places labels it does not know in the
// first free telephone field), but storing the text of the second round
// gives that text again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "item_load_store.h"
#include "mailclient/mailclient.h"
#include "pc_sync_item.h"

namespace {

CComPtr<_Application>& application() {
  static CComPtr<_Application> app;
  return app;
}

// The writer's "Location" label comes back from the service as "LOCATION",
// the only form the parser takes.
std::string as_the_service_returns_it(std::string text) {
  const size_t at = text.find("\r\nLocation;");
  if (at != std::string::npos) text.replace(at + 2, 8, "LOCATION");
  return text;
}

// Stores `text` into a new item of the kind and loads it again; the loaded
// text, or nothing when the item was not saved.
bool store_and_load(item_kind kind, const std::string& text, std::string& loaded) {
  pc_sync_item parsed(kind);
  if (!parsed.parse(text)) return false;
  const LONG type = kind == item_kind::contact ? olContactItem : kind == item_kind::task ? olTaskItem : olAppointmentItem;
  CComPtr<IDispatch> object = application()->CreateItem(type);
  pc_sync_item back(kind);
  bool saved = false;
  if (kind == item_kind::contact) {
    CComQIPtr<_ContactItem> item(object);
    address_read_retry addresses;
    saved = store_contact(parsed, item) && load_contact(back, item, addresses);
    item->raw_Delete();
  } else if (kind == item_kind::task) {
    CComQIPtr<_TaskItem> item(object);
    saved = store_task(parsed, item) && load_task(back, item);
    item->raw_Delete();
  } else {
    CComQIPtr<_AppointmentItem> item(object);
    appointment_values values;
    saved = store_appointment(parsed, item) && load_appointment(back, item, values);
    item->raw_Delete();
  }
  if (!saved) return false;
  if (back.slot[item_slot::luid].empty()) std::abort();
  loaded = as_the_service_returns_it(back.to_text());
  return true;
}

}  // namespace

static std::filesystem::path& profile() {
  static std::filesystem::path path;
  return path;
}

// The profile goes with the process.
static void remove_profile() {
  application().Release();
  qm::mailclient::CloseProfile();
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(profile().string() + suffix, ignored);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  profile() = std::filesystem::temp_directory_path() / ("item_parse_fuzz_" + std::to_string(getpid()) + ".db");
  setenv("QM_MAILSTORE", profile().c_str(), 1);
  application() = qm::mailclient::CreateApplication();
  std::atexit(remove_profile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto kind = static_cast<item_kind>(data[0] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  pc_sync_item item(kind);
  if (!item.parse(text)) return 0;
  if (item.slot[item_slot::text] != text) std::abort();

  std::size_t total = 0;
  for (int at = 0; at < item_slot::text; ++at) {
    total += item.value(at).size();
    for (int part = 0; part < 8; ++part) total += item.token(at, part).size();
    std::int32_t number = 0;
    item.integer(at, number);
    double date = 0;
    item.date(at, true, date);
    item.date(at, false, date);
  }
  // Parsing is deterministic and its own text parses the same again.
  pc_sync_item again(kind);
  again.parse(item.slot[item_slot::text]);
  for (int at = 0; at < item_slot::count; ++at)
    if (again.slot[at] != item.slot[at]) std::abort();
  item.to_text();

  // Into the mail client and back, three times.
  std::string first, second, third;
  if (store_and_load(kind, std::string(text), first) && store_and_load(kind, first, second) &&
      store_and_load(kind, second, third) && second != third)
    std::abort();
  return static_cast<int>(total & 0);
}
