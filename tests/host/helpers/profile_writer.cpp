// profile_writer: adds one contact to the mail profile ($QM_MAILSTORE) from
// a process of its own, as any other program working on the profile would.
//
//   profile_writer FIRST LAST EMAIL
//
// Prints the new item's EntryID; exit status 0 on success.

#include <cstdio>
#include <string>

#include "mailclient/mailclient.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: profile_writer FIRST LAST EMAIL\n");
    return 2;
  }
  auto wide = [](const char* text) {
    std::string s(text);
    return CComBSTR(std::u16string(s.begin(), s.end()));
  };
  try {
    CComPtr<_Application> app = qm::mailclient::CreateApplication();
    CComQIPtr<_ContactItem> contact(app->CreateItem(olContactItem));
    if (!contact) return 1;
    contact->PutFirstName(wide(argv[1]));
    contact->PutLastName(wide(argv[2]));
    contact->PutEmail1Address(wide(argv[3]));
    contact->Save();
    std::u16string id(contact->GetEntryID().view());
    std::printf("%s\n", std::string(id.begin(), id.end()).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "profile_writer: %s\n", e.what());
    return 1;
  }
  return 0;
}
