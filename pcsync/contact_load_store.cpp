// Contacts between the mail client's _ContactItem and the item record.

#include <bit>

#include "item_load_store.h"
#include "item_model_text.h"
#include "mailclient/property_roles.h"

namespace {

using qm::pcsync::ansi_text;
using qm::pcsync::model_text;

struct phone_field {
  int slot;
  HRESULT (_ContactItem::*get)(BSTR*);
  HRESULT (_ContactItem::*put)(BSTR);
};

// The nine telephone numbers in slot order.
const phone_field kPhones[] = {
    {item_slot::business_phone, &_ContactItem::get_BusinessTelephoneNumber, &_ContactItem::put_BusinessTelephoneNumber},
    {item_slot::business_phone2, &_ContactItem::get_Business2TelephoneNumber, &_ContactItem::put_Business2TelephoneNumber},
    {item_slot::home_phone, &_ContactItem::get_HomeTelephoneNumber, &_ContactItem::put_HomeTelephoneNumber},
    {item_slot::mobile_phone, &_ContactItem::get_MobileTelephoneNumber, &_ContactItem::put_MobileTelephoneNumber},
    {item_slot::car_phone, &_ContactItem::get_CarTelephoneNumber, &_ContactItem::put_CarTelephoneNumber},
    {item_slot::pager, &_ContactItem::get_PagerNumber, &_ContactItem::put_PagerNumber},
    {item_slot::business_fax, &_ContactItem::get_BusinessFaxNumber, &_ContactItem::put_BusinessFaxNumber},
    {item_slot::home_fax, &_ContactItem::get_HomeFaxNumber, &_ContactItem::put_HomeFaxNumber},
    {item_slot::other_phone, qm::mailclient::role::other_telephone.get, qm::mailclient::role::other_telephone.put},
};

struct address_field {
  int slot;
  HRESULT (_ContactItem::*get[5])(BSTR*);  // street, city, state, postal code, country
  HRESULT (_ContactItem::*put[5])(BSTR);
};

const address_field kAddresses[] = {
    {item_slot::business_address,
     {&_ContactItem::get_BusinessAddressStreet, &_ContactItem::get_BusinessAddressCity,
      &_ContactItem::get_BusinessAddressState, &_ContactItem::get_BusinessAddressPostalCode,
      &_ContactItem::get_BusinessAddressCountry},
     {&_ContactItem::put_BusinessAddressStreet, &_ContactItem::put_BusinessAddressCity,
      &_ContactItem::put_BusinessAddressState, &_ContactItem::put_BusinessAddressPostalCode,
      &_ContactItem::put_BusinessAddressCountry}},
    {item_slot::home_address,
     {&_ContactItem::get_HomeAddressStreet, &_ContactItem::get_HomeAddressCity, &_ContactItem::get_HomeAddressState,
      &_ContactItem::get_HomeAddressPostalCode, &_ContactItem::get_HomeAddressCountry},
     {&_ContactItem::put_HomeAddressStreet, &_ContactItem::put_HomeAddressCity, &_ContactItem::put_HomeAddressState,
      &_ContactItem::put_HomeAddressPostalCode, &_ContactItem::put_HomeAddressCountry}},
    {item_slot::other_address,
     {&_ContactItem::get_OtherAddressStreet, &_ContactItem::get_OtherAddressCity,
      &_ContactItem::get_OtherAddressState, &_ContactItem::get_OtherAddressPostalCode,
      &_ContactItem::get_OtherAddressCountry},
     {&_ContactItem::put_OtherAddressStreet, &_ContactItem::put_OtherAddressCity,
      &_ContactItem::put_OtherAddressState, &_ContactItem::put_OtherAddressPostalCode,
      &_ContactItem::put_OtherAddressCountry}},
};

struct email_field {
  int slot;
  HRESULT (_ContactItem::*get)(BSTR*);
  HRESULT (_ContactItem::*put)(BSTR);
};

const email_field kEmails[] = {
    {item_slot::email1, &_ContactItem::get_Email1Address, &_ContactItem::put_Email1Address},
    {item_slot::email2, &_ContactItem::get_Email2Address, &_ContactItem::put_Email2Address},
    {item_slot::email3, &_ContactItem::get_Email3Address, &_ContactItem::put_Email3Address},
};

// A read that raises a failure as _com_error.
std::string read(_ContactItem* contact, HRESULT (_ContactItem::*get)(BSTR*)) {
  CComBSTR value;
  qm::com::Check((contact->*get)(&value));
  return ansi_text(value);
}

// A field the text leaves empty is cleared when it holds a value (a fresh
// contact holds none). Failures of single settings are ignored.
void put_or_clear(_ContactItem* contact, HRESULT (_ContactItem::*get)(BSTR*), HRESULT (_ContactItem::*put)(BSTR),
                  std::string_view value, bool fresh) {
  if (value.empty()) {
    if (fresh) return;
    CComBSTR old;
    if (FAILED((contact->*get)(&old)) || old.Length() == 0) return;
  }
  (contact->*put)(model_text(value));
}

}  // namespace

bool load_contact(pc_sync_item& item, _ContactItem* contact, address_read_retry& addresses) {
  item.reset();
  try {
    item.set_name(ansi_text(contact->GetLastName()), ansi_text(contact->GetFirstName()));
    item.set_organisation(ansi_text(contact->GetCompanyName()), ansi_text(contact->GetDepartment()));
    item.set_text(item_slot::job_title, ansi_text(contact->GetJobTitle()));
    for (const phone_field& phone : kPhones) item.set_text(phone.slot, read(contact, phone.get));
    for (const address_field& address : kAddresses) {
      item.set_address(address.slot, read(contact, address.get[0]), read(contact, address.get[1]),
                       read(contact, address.get[2]), read(contact, address.get[3]), read(contact, address.get[4]));
    }
    item.set_text(item_slot::web_page, ansi_text(contact->GetBusinessHomePage()));
    try {
      const std::string body = ansi_text(contact->GetBody());
      if (!body.empty()) item.set_body(item_slot::note, body);
    } catch (const _com_error&) {
      // A body that cannot be read is left out.
    }
    for (const email_field& email : kEmails) {
      CComBSTR value;
      if (addresses.read([&] { return SUCCEEDED((contact->*email.get)(&value)); }))
        item.set_text(email.slot, ansi_text(value));
    }
    item.set_birthday(contact->GetBirthday());
    item.set_luid(ansi_text(contact->GetEntryID()));
    return true;
  } catch (const _com_error&) {
    item.set_luid({});
    return false;
  }
}

bool store_contact(const pc_sync_item& item, _ContactItem* contact, bool fresh) {
  // Last name, first name: the first name is only ever set.
  put_or_clear(contact, &_ContactItem::get_LastName, &_ContactItem::put_LastName, item.token(item_slot::name, 0),
               fresh);
  if (const std::string_view first = item.token(item_slot::name, 1); !first.empty())
    contact->put_FirstName(model_text(first));
  // Company, department: the company is only ever set.
  if (const std::string_view company = item.token(item_slot::organisation, 0); !company.empty())
    contact->put_CompanyName(model_text(company));
  put_or_clear(contact, &_ContactItem::get_Department, &_ContactItem::put_Department,
               item.token(item_slot::organisation, 1), fresh);
  put_or_clear(contact, &_ContactItem::get_JobTitle, &_ContactItem::put_JobTitle, item.value(item_slot::job_title),
               fresh);
  // Telephone numbers and e-mail addresses stay in UTF-8 when parsed; they
  // reach the item through code page 936 like every other text, so a number
  // with Chinese text comes back as it was sent.
  for (const phone_field& phone : kPhones)
    put_or_clear(contact, phone.get, phone.put, qm::pcsync::gbk_from_wire(item.value(phone.slot)), fresh);
  for (const address_field& address : kAddresses) {
    // Street, city, state, postal code and country follow two empty parts.
    for (int part = 0; part < 5; ++part)
      put_or_clear(contact, address.get[part], address.put[part], item.token(address.slot, part + 2), fresh);
  }
  put_or_clear(contact, &_ContactItem::get_Body, &_ContactItem::put_Body, item.value(item_slot::note), fresh);
  put_or_clear(contact, &_ContactItem::get_BusinessHomePage, &_ContactItem::put_BusinessHomePage,
               item.value(item_slot::web_page), fresh);
  double birthday = 0;
  if (item.date(item_slot::birthday, false, birthday)) contact->put_Birthday(birthday);
  for (const email_field& email : kEmails)
    put_or_clear(contact, email.get, email.put, qm::pcsync::gbk_from_wire(item.value(email.slot)), fresh);
  return SUCCEEDED(contact->raw_Save());
}

std::uint32_t modification_stamp(double last_modification_time) {
  return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(last_modification_time));
}
