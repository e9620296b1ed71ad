// A second process on the mail profile named by QM_MAILSTORE, for the
// cross-process tests. Commands:
//   add <last name>          saves a new contact, prints its EntryID
//   list                     prints "<EntryID> <last name>" per contact
//   rename <id> <last name>  changes a contact's last name
//   delete <id>              deletes a contact
//   changes                  prints the profile's change count
//   save-loop <id>           rewrites every text of the contact with "A" or
//                            "B" values in turn; before each commit it prints
//                            "saving <n>" and waits for a line on stdin

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mailclient/faults.h"
#include "mailclient/mailclient.h"

namespace {

std::u16string Wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

CComPtr<_Items> Contacts(_Application* app) {
  return app->GetNamespace(u"MAPI")->GetDefaultFolder(olFolderContacts)->GetItems();
}

CComPtr<_ContactItem> FindContact(_Application* app, const char* id) {
  CComQIPtr<_ContactItem> contact(app->GetNamespace(u"MAPI")->GetItemFromID(Wide(id)));
  return contact;
}

#define QM_PUT_TEXT_TEXT(Name, value) contact->Put##Name(value);
#define QM_PUT_TEXT_DATE(Name, value)
#define QM_PUT_TEXT_LONG(Name, value)
#define QM_PUT_TEXT_BOOL(Name, value)
#define QM_PUT_TEXT(type, Name) QM_PUT_TEXT_##type(Name, text)

int Run(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  if (command == "add" && argc == 3) {
    CComQIPtr<_ContactItem> contact(Contacts(app)->Add(olContactItem));
    contact->PutLastName(Wide(argv[2]));
    contact->Save();
    std::printf("%s\n", Narrow(contact->GetEntryID().view()).c_str());
  } else if (command == "list") {
    CComPtr<_Items> items = Contacts(app);
    for (CComPtr<IDispatch> item = items->GetFirst(); item; item = items->GetNext()) {
      CComQIPtr<_ContactItem> contact(item);
      std::printf("%s %s\n", Narrow(contact->GetEntryID().view()).c_str(),
                  Narrow(contact->GetLastName().view()).c_str());
    }
  } else if (command == "rename" && argc == 4) {
    CComPtr<_ContactItem> contact = FindContact(app, argv[2]);
    contact->PutLastName(Wide(argv[3]));
    contact->Save();
  } else if (command == "delete" && argc == 3) {
    FindContact(app, argv[2])->Delete();
  } else if (command == "changes") {
    std::uint64_t changes = 0;
    qm::com::Check(qm::mailclient::ProfileChangeCount(&changes));
    std::printf("%llu\n", static_cast<unsigned long long>(changes));
  } else if (command == "save-loop" && argc == 3) {
    CComPtr<_ContactItem> contact = FindContact(app, argv[2]);
    int n = 0;
    qm::mailclient::SetSaveHook([&n] {
      std::printf("saving %d\n", n);
      std::fflush(stdout);
      for (int c = std::getchar(); c != '\n'; c = std::getchar())
        if (c == EOF) std::exit(3);
    });
    for (;; ++n) {
      const CComBSTR text(n % 2 ? u"B" : u"A");
      QM_CONTACT_PROPERTIES(QM_PUT_TEXT)
      contact->Save();
    }
  } else {
    return 2;
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const _com_error& e) {
    std::fprintf(stderr, "failed: %08x\n", static_cast<unsigned>(e.Error()));
    return 1;
  }
}
