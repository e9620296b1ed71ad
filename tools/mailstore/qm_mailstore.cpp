// qm_mailstore: looks into a mail profile and fills it. Imports go through
// the same stores and conversions as a server Add during a sync; exports
// write each item as a sync sends it.
//
//   qm_mailstore --profile ~/profile.db import contacts cards.vcf
//   qm_mailstore list contacts
//   qm_mailstore show 0000000012AB...
//   qm_mailstore edit 0000000012AB... JobTitle=Engineer "Body=line one\nline two"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "item_import.h"
#include "mailclient/mailclient.h"
#include "mailstore_options.h"
#include "model_properties.h"
#include "pc_sync_calendar.h"
#include "pc_sync_contact.h"
#include "pc_sync_task.h"

namespace {

using qm::mailstore::utf8_from_wide;

// The application object and its MAPI namespace, made once in main and passed to every command.
struct profile {
  CComPtr<_Application> application;
  CComPtr<_NameSpace> name_space;
};

// Any kind other than the three folders maps to the outbox; the parser lets outbox through only
// for list.
LONG folder_of(const std::string& kind) {
  if (kind == "contacts") return olFolderContacts;
  if (kind == "calendar") return olFolderCalendar;
  if (kind == "tasks") return olFolderTasks;
  return olFolderOutbox;
}

// Called only by import, whose kind is one of the three folders, so the final branch stands for
// tasks.
item_kind item_kind_of(const std::string& kind) {
  return kind == "contacts" ? item_kind::contact : kind == "calendar" ? item_kind::appointment : item_kind::task;
}

// calendar gets the appointment store and anything else the task store; the kind has already been
// limited to the three folders.
std::unique_ptr<pc_sync_base> store_of(const std::string& kind, IUnknown* application) {
  if (kind == "contacts") return std::make_unique<pc_sync_contact>(application);
  if (kind == "calendar") return std::make_unique<pc_sync_calendar>(application);
  return std::make_unique<pc_sync_task>(application);
}

// Describes the whole item in order to read one property and returns an empty string if the name
// is absent. summary calls this once per field.
std::string text(IDispatch* item, const char* name) {
  std::string kind;
  std::vector<qm::mailstore::property_value> properties;
  qm::mailstore::describe_item(item, kind, properties);
  for (const auto& p : properties) {
    if (p.name == name) return p.value;
  }
  return {};
}

// The main fields of one item, tab-separated after its EntryID.
std::string summary(IDispatch* item, const std::string& kind) {
  auto field = [&](const char* name) { return text(item, name); };
  std::string line = field("EntryID") + "\t";
  if (kind == "contacts") {
    line += field("LastName") + ", " + field("FirstName") + "\t" + field("CompanyName") + "\t" +
            field("MobileTelephoneNumber") + "\t" + field("Email1Address");
  } else if (kind == "calendar") {
    line += field("Start") + " - " + field("End") + "\t" + field("Subject") + "\t" + field("Location");
  } else if (kind == "tasks") {
    // Complete prints as "true" or "false", so any other text, such as "(refused)", shows as open.
    line += std::string("due ") + field("DueDate") + "\t" + (field("Complete") == "true" ? "done" : "open") + "\t" +
            field("Subject");
  } else {
    // The outbox shows recipients and subject.
    line += field("To") + "\t" + field("Subject");
  }
  return line + "\tchanged " + field("LastModificationTime");
}

std::vector<CComPtr<IDispatch>> items_of(profile& p, const std::string& kind) {
  std::vector<CComPtr<IDispatch>> items;
  CComPtr<_Items> all = p.name_space->GetDefaultFolder(folder_of(kind))->GetItems();
  // GetFirst and GetNext walk the folder until one returns null. The items are gathered into a
  // vector first, and clear takes its ids from this copy before deleting any.
  for (CComPtr<IDispatch> item = all->GetFirst(); item; item = all->GetNext()) items.push_back(item);
  return items;
}

CComPtr<IDispatch> find(profile& p, const std::string& entry_id) {
  CComPtr<IDispatch> item;
  const HRESULT hr = p.name_space->raw_GetItemFromID(CComBSTR(qm::mailstore::wide_from_utf8(entry_id)),
                                                     CComVariant::Omitted(), &item);
  if (FAILED(hr)) {
    // Not found and deleted are expected outcomes that give a message and a null result; other
    // failures go to qm::com::Check.
    if (hr != MAPI_E_NOT_FOUND && hr != MAPI_E_OBJECT_DELETED) qm::com::Check(hr);
    std::fprintf(stderr, "qm_mailstore: no item %s\n", entry_id.c_str());
    return nullptr;
  }
  return item;
}

int list(profile& p, const mailstore_options& o) {
  for (const auto& item : items_of(p, o.kind)) std::printf("%s\n", summary(item, o.kind).c_str());
  return kMailstoreDone;
}

int show(profile& p, const mailstore_options& o) {
  CComPtr<IDispatch> item = find(p, o.arguments[0]);
  if (!item) return kMailstoreItemFailed;
  std::string kind;
  std::vector<qm::mailstore::property_value> properties;
  if (!qm::mailstore::describe_item(item, kind, properties)) return kMailstoreItemFailed;
  std::printf("Class: %s\n", kind.c_str());
  for (const auto& property : properties) std::printf("%s: %s\n", property.name.c_str(), property.value.c_str());
  return kMailstoreDone;
}

int edit(profile& p, const mailstore_options& o) {
  CComPtr<IDispatch> item = find(p, o.arguments[0]);
  if (!item) return kMailstoreItemFailed;
  // Every assignment is applied before the single save. The first one that fails stops the edit
  // and leaves the item unsaved.
  for (size_t i = 1; i < o.arguments.size(); ++i) {
    const std::string& assignment = o.arguments[i];
    // The parser has already required an '=' after a nonempty name, so equals is never npos here.
    const size_t equals = assignment.find('=');
    std::string error;
    if (!qm::mailstore::set_property(item, std::string_view(assignment).substr(0, equals),
                                     std::string_view(assignment).substr(equals + 1), error)) {
      std::fprintf(stderr, "qm_mailstore: %s: %s; nothing was saved\n", assignment.c_str(), error.c_str());
      return kMailstoreItemFailed;
    }
  }
  if (FAILED(qm::mailstore::save_item(item))) {
    std::fprintf(stderr, "qm_mailstore: %s could not be saved\n", o.arguments[0].c_str());
    return kMailstoreItemFailed;
  }
  return kMailstoreDone;
}

int remove(profile& p, const std::vector<std::string>& entry_ids) {
  int result = kMailstoreDone;
  for (const std::string& id : entry_ids) {
    CComPtr<IDispatch> item = find(p, id);
    // find has already reported a missing item, so only a failed delete prints here. Every id is
    // still tried, and any failure makes the exit status 1.
    if (!item || FAILED(qm::mailstore::delete_item(item))) {
      if (item) std::fprintf(stderr, "qm_mailstore: %s could not be deleted\n", id.c_str());
      result = kMailstoreItemFailed;
    }
  }
  return result;
}

int clear(profile& p, const mailstore_options& o) {
  std::vector<std::string> ids;
  // The ids are collected before any delete, so the folder does not change while its items are
  // walked. The count printed is the number of ids found, not the number deleted.
  for (const auto& item : items_of(p, o.kind)) ids.push_back(text(item, "EntryID"));
  const int result = remove(p, ids);
  std::printf("%zu items deleted from %s\n", ids.size(), o.kind.c_str());
  return result;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  // Parts are joined with ", ", with no separator before the first part.
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

int import(profile& p, const mailstore_options& o) {
  // The store opens the folder through the same sync code a server Add uses. A nonzero last_error
  // stops the whole import with status 3.
  std::unique_ptr<pc_sync_base> store = store_of(o.kind, p.application);
  if (store->last_error() != PC_SYNC_NO_ERROR) {
    std::fprintf(stderr, "qm_mailstore: the %s folder cannot be opened (0x%08X)\n", o.kind.c_str(),
                 store->last_error());
    return kMailstoreProfileError;
  }
  int result = kMailstoreDone;
  int imported = 0;
  for (const std::string& name : o.arguments) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", name.c_str());
      result = kMailstoreItemFailed;
      continue;
    }
    // The whole file is read as bytes. Parse errors are reported per item, so the other items of
    // the same file still import.
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    const qm::mailstore::foreign_file file = qm::mailstore::read_foreign_items(content);
    for (const auto& error : file.errors) {
      std::fprintf(stderr, "%s:%d: %s; the item was not imported\n", name.c_str(), error.line, error.message.c_str());
      result = kMailstoreItemFailed;
    }
    // A file with neither items nor errors is reported, since it would otherwise pass without a
    // word.
    if (file.items.empty() && file.errors.empty()) {
      std::fprintf(stderr, "%s: no card, event or task in this file\n", name.c_str());
      result = kMailstoreItemFailed;
    }
    for (const auto& foreign : file.items) {
      qm::mailstore::converted_item converted;
      std::string error;
      if (!qm::mailstore::convert_item(foreign, item_kind_of(o.kind), converted, error)) {
        std::fprintf(stderr, "%s:%d: %s; the item was not imported\n", name.c_str(), converted.line, error.c_str());
        result = kMailstoreItemFailed;
        continue;
      }
      ws_db_item item;
      // item points into converted.text, which stays alive through add_item. After a successful
      // add, item's luid and luid_length hold the new item's id.
      item.data = converted.text.data();
      item.data_length = static_cast<std::uint32_t>(converted.text.size());
      if (store->add_item(&item) != WS_DB_OK) {
        std::fprintf(stderr, "%s:%d: the %s folder refused the item (status %d)\n", name.c_str(), converted.line,
                     o.kind.c_str(), item.status);
        result = kMailstoreItemFailed;
        continue;
      }
      ++imported;
      // The id is printed by its length with %.*s. The quoted label is a temporary that lives
      // until the printf returns.
      std::printf("%s:%d: %s imported as %.*s", name.c_str(), converted.line,
                  converted.label.empty() ? "(untitled)" : ("\"" + converted.label + "\"").c_str(),
                  static_cast<int>(item.luid_length), item.luid);
      if (!converted.dropped.empty()) std::printf("; not carried: %s", join(converted.dropped).c_str());
      std::printf("\n");
    }
  }
  std::printf("%d items imported into %s\n", imported, o.kind.c_str());
  return result;
}

int export_items(profile& p, const mailstore_options& o) {
  std::unique_ptr<pc_sync_base> store = store_of(o.kind, p.application);
  const std::filesystem::path folder = o.arguments[0];
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    std::fprintf(stderr, "qm_mailstore: %s cannot be made: %s\n", folder.c_str(), made.message().c_str());
    return kMailstoreItemFailed;
  }
  const char* suffix = o.kind == "contacts" ? ".vcf" : ".vcs";
  int written = 0;
  ws_db_item item;
  // next_item gets true on the first call and false after that. WS_DB_NO_MORE_ITEMS ends the loop,
  // and any other non-OK result stops the export.
  for (int result = store->next_item(&item, true);; result = store->next_item(&item, false)) {
    if (result == WS_DB_NO_MORE_ITEMS) break;
    if (result != WS_DB_OK) {
      std::fprintf(stderr, "qm_mailstore: an item of %s cannot be read (0x%08X); %d items were written\n",
                   o.kind.c_str(), store->last_error(), written);
      return kMailstoreItemFailed;
    }
    const std::string luid(item.luid, item.luid_length);
    // Each file is named by the item's id plus .vcf for contacts or .vcs for the others, and an
    // existing file of that name is overwritten.
    std::ofstream out(folder / (luid + suffix), std::ios::binary | std::ios::trunc);
    out.write(item.data, item.data_length);
    if (!out) {
      std::fprintf(stderr, "qm_mailstore: %s cannot be written\n", (folder / (luid + suffix)).c_str());
      return kMailstoreItemFailed;
    }
    ++written;
    // item is reset before the next call so that no field of this item carries over.
    item = ws_db_item{};
  }
  std::printf("%d items written to %s\n", written, folder.c_str());
  return kMailstoreDone;
}

}  // namespace

int main(int argc, char** argv) {
  mailstore_options options;
  std::string error;
  if (!parse_mailstore_options(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "qm_mailstore: %s\n%s", error.c_str(), kMailstoreUsage);
    return kMailstoreUsageError;
  }
  // --profile is passed on by setting QM_MAILSTORE, replacing any value already set, before the
  // application is created.
  if (!options.profile.empty()) setenv("QM_MAILSTORE", options.profile.c_str(), 1);
  profile p;
  try {
    p.application = qm::mailclient::CreateApplication();
    p.name_space = p.application->GetNamespace(CComBSTR(u"MAPI"));
    // Opening the contacts folder here makes a profile that cannot be used fail before any command
    // runs, and it is reported with status 3.
    p.name_space->GetDefaultFolder(olFolderContacts);
  } catch (const _com_error& e) {
    std::fprintf(stderr, "qm_mailstore: the profile %s cannot be opened (0x%08X)\n",
                 qm::mailclient::ProfilePath().c_str(), static_cast<unsigned>(e.Error()));
    return kMailstoreProfileError;
  }
  try {
    const std::string& c = options.command;
    if (c == "list") return list(p, options);
    if (c == "show") return show(p, options);
    if (c == "edit") return edit(p, options);
    if (c == "delete") return remove(p, options.arguments);
    if (c == "clear") return clear(p, options);
    if (c == "import") return import(p, options);
    // After the parser's checks, export is the only command left.
    return export_items(p, options);
  } catch (const _com_error& e) {
    std::fprintf(stderr, "qm_mailstore: the profile failed (0x%08X)\n", static_cast<unsigned>(e.Error()));
    return kMailstoreProfileError;
  }
}
