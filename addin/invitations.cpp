/*
 * Gathers the contacts' addresses for the recommend window and sends invitation mails to the
 * contacts the user picked. collect_contact_addresses walks the default contacts folder into a
 * malloc-owned contact_list. recommend_to_friends hands that list to the contact selection window
 * and frees it when the call returns. send_invitation_mails builds each mail from two language
 * rows, a greeting and invitation_link. Texts cross from the object model's wide strings to ANSI
 * and back.
 */
#include "invitations.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "addin_state.h"
#include "item_text.h"
#include "library_bridge.h"
#include "mailclient/object_model.h"
#include "qm_service_hosts.h"
#include "qm_text_field.h"
#include "win32/message_box.h"

using qm::pcsync::ansi_from_wide;
using qm::pcsync::wide_from_ansi;

namespace {

// Makes a malloc copy with its terminating NUL, so the list can be released with free; returns
// null when allocation fails.
char* heap_copy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Tries Email1, then Email2, then Email3 and returns the first non-empty one; the result is empty
// when all three are empty.
std::string first_address(_ContactItem* contact) {
  for (auto get : {&_ContactItem::GetEmail1Address, &_ContactItem::GetEmail2Address,
                   &_ContactItem::GetEmail3Address}) {
    const CComBSTR address = (contact->*get)();
    if (address.Length() != 0) return ansi_from_wide(address.view());
  }
  return {};
}

// RFC 3986: everything but the unreserved characters as %XX.
std::string percent_encoded(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, so a multi-byte character becomes one %XX per byte; for example "a b@" gives
  // "a%20b%40", because space 0x20 splits into 2 and 0 and '@' 0x40 into 4 and 0.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// `pattern` with its first two "%s" replaced by `first` and `second`; any
// other "%" stays as it is.
std::string fill_two(const std::string& pattern, const std::string& first, const std::string& second) {
  std::string out;
  int used = 0;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    // `used` caps replacement at two: "%s to %s via %s" with "A" and "B" gives "A to B via %s". A
    // lone "%" or a "%" at the end is copied as it is.
    if (pattern[at] == '%' && at + 1 < pattern.size() && pattern[at + 1] == 's' && used < 2) {
      out += used++ == 0 ? first : second;
      ++at;
    } else {
      out += pattern[at];
    }
  }
  return out;
}

}  // namespace

contact_list collect_contact_addresses(_Application* application) {
  contact_list list{};
  CComPtr<_NameSpace> names = application->GetNamespace(CComBSTR(u"MAPI"));
  CComPtr<_Items> items = names->GetDefaultFolder(olFolderContacts)->GetItems();
  const LONG count = items->GetCount();
  if (count <= 0) return list;
  // calloc zeroes every entry, so name stays null for a contact without a full name and
  // free_contact_list can free all capacity slots.
  list.entries = static_cast<contact_entry*>(std::calloc(static_cast<std::size_t>(count), sizeof(contact_entry)));
  if (list.entries == nullptr) return list;
  list.capacity = count;
  // The stop at capacity keeps the walk inside the array even if the folder yields more items than
  // GetCount reported.
  for (CComPtr<IDispatch> item = items->GetFirst(); item && list.count < list.capacity; item = items->GetNext()) {
    CComQIPtr<_ContactItem> contact(item.p);
    if (!contact) continue;
    const std::string address = first_address(contact);
    if (address.empty()) continue;
    contact_entry& entry = list.entries[list.count];
    const CComBSTR full_name = contact->GetFullName();
    entry.email = heap_copy(address);
    if (full_name.Length() != 0) entry.name = heap_copy(ansi_from_wide(full_name.view()));
    // The slot is kept only when the address copy succeeded; otherwise the next contact reuses the
    // same slot.
    if (entry.email != nullptr) ++list.count;
  }
  return list;
}

void free_contact_list(contact_list& list) {
  // Walks all capacity slots, not just count, which the zeroing calloc makes valid; the list is
  // then zeroed, so a second call does nothing.
  for (std::int32_t i = 0; list.entries != nullptr && i < list.capacity; ++i) {
    std::free(list.entries[i].email);
    std::free(list.entries[i].name);
  }
  std::free(list.entries);
  list = contact_list{};
}

void recommend_to_friends(_Application* application) {
  contact_list list = collect_contact_addresses(application);
  // capacity is zero when the folder had no items or the entry array could not be allocated; a
  // folder of items without addresses still opens the window, with a count of zero.
  if (list.capacity == 0) {
    free_contact_list(list);
    MessageBoxW(nullptr, u"找不到可以推荐的好友邮箱", nullptr, MB_OK);
    return;
  }
  ui_set_qumo_window(WINDOW_CONTACTS, 1, &list);
  // The list is freed as soon as the window call returns.
  free_contact_list(list);
}

std::string invitation_link(const account_settings& settings) {
  return std::string("http://" QM_WEB_HOST "/register.htm?") + percent_encoded(text_field(settings.user));
}

void send_invitation_mails(const contact_selection& selection, const account_settings& settings) {
  CComQIPtr<_Application> application(addin().application.p);
  // Nothing is sent when the stored object does not answer _Application.
  if (!application) return;
  const std::string link = invitation_link(settings);
  const std::string subject = language_text(40);
  const std::string pattern = language_text(39);
  for (std::int32_t i = 0; i < selection.selected; ++i) {
    const contact_entry& entry = selection.entries[i];
    if (entry.email == nullptr) continue;
    try {
      CComQIPtr<_MailItem> mail(application->CreateItem(olMailItem).p);
      if (!mail) continue;
      // A named contact is greeted with the name, a colon and a line break; an unnamed one gets a
      // single space in the greeting's place.
      const std::string greeting = entry.name != nullptr ? std::string(entry.name) + ":\r\n" : " ";
      mail->PutTo(CComBSTR(wide_from_ansi(entry.email)));
      mail->PutSubject(CComBSTR(wide_from_ansi(subject)));
      mail->PutBody(CComBSTR(wide_from_ansi(fill_two(pattern, greeting, link))));
      mail->Send();
    } catch (const _com_error&) {
      // A mail the client refuses is skipped; the others still go.
    }
  }
}
