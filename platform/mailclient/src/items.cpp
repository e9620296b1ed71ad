// The item objects: contact, appointment, task and mail. Their properties
// are generated from the lists of object_model.h; all four share the
// property storage, Save and Delete below.

#include <cmath>
#include <vector>

#include "fault_points.h"
#include "objects.h"
#include "property_bag.h"

namespace qm::mailclient {
namespace {

// Each property list expands twice: once into enumerators and once into table rows, so an
// enumerator's value is its row's index.
#define QM_PROPERTY_INDEX(type, Name) Name,
#define QM_PROPERTY_INFO(type, Name) {#Name, PropertyType::type},

struct ContactProps {
  // count follows the last property, so it equals the number of properties.
  enum : int { QM_CONTACT_PROPERTIES(QM_PROPERTY_INDEX) count };
};
struct AppointmentProps {
  enum : int { QM_APPOINTMENT_PROPERTIES(QM_PROPERTY_INDEX) count };
};
struct TaskProps {
  enum : int { QM_TASK_PROPERTIES(QM_PROPERTY_INDEX) count };
};
struct MailProps {
  enum : int { QM_MAIL_PROPERTIES(QM_PROPERTY_INDEX) count };
};

constexpr PropertyInfo kContactTable[] = {QM_CONTACT_PROPERTIES(QM_PROPERTY_INFO)};
constexpr PropertyInfo kAppointmentTable[] = {QM_APPOINTMENT_PROPERTIES(QM_PROPERTY_INFO)};
constexpr PropertyInfo kTaskTable[] = {QM_TASK_PROPERTIES(QM_PROPERTY_INFO)};
constexpr PropertyInfo kMailTable[] = {QM_MAIL_PROPERTIES(QM_PROPERTY_INFO)};

// Binds an item type to its stored kind, its Class value, the object name that prefixes its fault
// keys, and its property table.
struct ContactTraits {
  static constexpr LONG kind = olContactItem;
  static constexpr LONG objectClass = olContact;
  static constexpr const char* object = "ContactItem";
  static constexpr const PropertyInfo* table = kContactTable;
  static constexpr size_t count = ContactProps::count;
};
struct AppointmentTraits {
  static constexpr LONG kind = olAppointmentItem;
  static constexpr LONG objectClass = olAppointment;
  static constexpr const char* object = "AppointmentItem";
  static constexpr const PropertyInfo* table = kAppointmentTable;
  static constexpr size_t count = AppointmentProps::count;
};
struct TaskTraits {
  static constexpr LONG kind = olTaskItem;
  static constexpr LONG objectClass = olTask;
  static constexpr const char* object = "TaskItem";
  static constexpr const PropertyInfo* table = kTaskTable;
  static constexpr size_t count = TaskProps::count;
};
struct MailTraits {
  static constexpr LONG kind = olMailItem;
  static constexpr LONG objectClass = olMail;
  static constexpr const char* object = "MailItem";
  static constexpr const PropertyInfo* table = kMailTable;
  static constexpr size_t count = MailProps::count;
};

template <class Interface, class Traits>
class ItemObject : public qm::com::Object<Interface> {
 public:
  // The bag gets one slot per row of the type's table.
  ItemObject(Application* app, LONG folder) : app_(app), folder_(folder), bag_(Traits::table, Traits::count) {}

  // Takes the stored state; a damaged property blob still yields the
  // properties read before the damage.
  void Load(const StoredItem& stored) {
    entryId_ = stored.entryId;
    // Replaces the folder passed to the constructor with the folder the item is stored in.
    folder_ = stored.folder;
    created_ = stored.created;
    modified_ = stored.modified;
    bag_.Decode(stored.properties);
  }

  QM_COM_NO_LATE_BINDING

  HRESULT get_EntryID(BSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Deletion and scripted faults are checked before the hidden flag.
    if (HRESULT hr = Usable("EntryID"); FAILED(hr)) return hr;
    // The stored id stays in entryId_, so later saves still update the same row.
    if (hidden_) return ReturnText(u"", value);
    // The id holds only ASCII hex digits, so widening it char by char is exact.
    const std::u16string id(entryId_.begin(), entryId_.end());  // hexadecimal digits
    return ReturnText(id, value);
  }
  HRESULT get_CreationTime(DATE* value) override { return Stamp(created_, "CreationTime", value); }
  HRESULT get_LastModificationTime(DATE* value) override {
    return Stamp(modified_, "LastModificationTime", value);
  }
  // Answers even after Delete or Send, and never consults the fault script.
  HRESULT get_Class(LONG* value) override {
    if (!value) return E_POINTER;
    *value = Traits::objectClass;
    return S_OK;
  }
  HRESULT raw_Save() override {
    if (HRESULT hr = Usable("Save"); FAILED(hr)) return hr;
    return Store();
  }
  HRESULT raw_Delete() override {
    if (HRESULT hr = Usable("Delete"); FAILED(hr)) return hr;
    // An item that was never saved has no row, so deleting it only marks it gone.
    if (!entryId_.empty()) {
      if (HRESULT hr = ProfileStore::Instance().Remove(entryId_); FAILED(hr)) return hr;
    }
    gone_ = true;
    return S_OK;
  }

 protected:
  // MAPI_E_OBJECT_DELETED once the item was deleted (or sent), else the
  // scripted fault of the call, if any.
  HRESULT Usable(std::string_view member) {
    // Checked before any fault, so a gone item never uses up a scripted fault.
    if (gone_) return MAPI_E_OBJECT_DELETED;
    return TakeFault(Traits::object, member);
  }

  // Inserts when the item has no id and updates otherwise, then copies the id and stamps chosen by
  // the store back into the object.
  HRESULT Store() {
    StoredItem stored;
    stored.entryId = entryId_;
    stored.folder = folder_;
    stored.kind = Traits::kind;
    stored.properties = bag_.Encode();
    ProfileStore& store = ProfileStore::Instance();
    const bool inserting = entryId_.empty();
    const HRESULT hr = inserting ? store.Insert(&stored) : store.Update(&stored);
    // On failure the object keeps its previous id and stamps.
    if (FAILED(hr)) return hr;
    entryId_ = stored.entryId;
    if (inserting) created_ = stored.created;
    modified_ = stored.modified;
    // Consulted after each successful save, so a later save clears the flag unless the script asks
    // again.
    hidden_ = TakeEmptyEntryId(Traits::object);
    return S_OK;
  }

  HRESULT Stamp(DATE stamp, const char* member, DATE* value) {
    if (!value) return E_POINTER;
    if (HRESULT hr = Usable(member); FAILED(hr)) return hr;
    *value = entryId_.empty() ? olNoDate : stamp;
    return S_OK;
  }

  std::u16string_view Text(int index) const { return bag_.at(index).text; }

  HRESULT Read(int index, const char* member, BSTR* value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (HRESULT hr = Usable(member); FAILED(hr)) return hr;
    // Goes through DisplayText so subclasses can derive text for unset properties.
    return ReturnText(DisplayText(index), value);
  }
  HRESULT Read(int index, const char* member, DATE* value) {
    if (!value) return E_POINTER;
    if (HRESULT hr = Usable(member); FAILED(hr)) return hr;
    const PropertyValue& v = bag_.at(index);
    *value = v.set ? v.number : olNoDate;
    return S_OK;
  }
  HRESULT Read(int index, const char* member, LONG* value) {
    if (!value) return E_POINTER;
    if (HRESULT hr = Usable(member); FAILED(hr)) return hr;
    *value = bag_.at(index).integer;
    return S_OK;
  }
  HRESULT Read(int index, const char* member, VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    if (HRESULT hr = Usable(member); FAILED(hr)) return hr;
    *value = bag_.at(index).integer ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  HRESULT Write(int index, const char* member, BSTR value) {
    if (HRESULT hr = Usable(member); FAILED(hr)) return hr;
    PropertyValue& v = bag_.at(index);
    // A null BSTR is written as empty text, since SysStringLen of null is 0. Writes change only
    // the bag until Save.
    v.text.assign(value ? value : u"", SysStringLen(value));
    v.set = true;
    return S_OK;
  }
  HRESULT Write(int index, const char* member, DATE value) {
    if (HRESULT hr = Usable(member); FAILED(hr)) return hr;
    // NaN and infinite dates are rejected before the bag is touched.
    if (!std::isfinite(value)) return E_INVALIDARG;
    PropertyValue& v = bag_.at(index);
    v.number = value;
    v.set = true;
    return S_OK;
  }
  HRESULT Write(int index, const char* member, LONG value) {
    if (HRESULT hr = Usable(member); FAILED(hr)) return hr;
    PropertyValue& v = bag_.at(index);
    v.integer = value;
    v.set = true;
    return S_OK;
  }
  HRESULT Write(int index, const char* member, VARIANT_BOOL value) {
    if (HRESULT hr = Usable(member); FAILED(hr)) return hr;
    PropertyValue& v = bag_.at(index);
    // Normalises any nonzero input to VARIANT_TRUE (-1).
    v.integer = value ? VARIANT_TRUE : VARIANT_FALSE;
    v.set = true;
    return S_OK;
  }

  // The text a property reads as; a contact's full name that was never set
  // is made of the first and last name.
  virtual std::u16string DisplayText(int index) const { return std::u16string(Text(index)); }

  CComPtr<Application> app_;
  LONG folder_;
  PropertyBag bag_;
  std::string entryId_;
  // Both stamps stay olNoDate until the first successful Store.
  DATE created_ = olNoDate;
  DATE modified_ = olNoDate;
  bool hidden_ = false;  // a scripted fault hides the EntryID
  bool gone_ = false;    // deleted or sent
};

// Reads use the property name as their fault member and writes use "put_" plus the name, so
// "ContactItem.put_FirstName" fails only the setter.
#define QM_IMPLEMENT_PROPERTY(type, Name)                                               \
  HRESULT get_##Name(QM_MAIL_TYPE_##type* value) override {                             \
    return this->Read(Props::Name, #Name, value);                                        \
  }                                                                                      \
  HRESULT put_##Name(QM_MAIL_TYPE_##type value) override {                              \
    return this->Write(Props::Name, "put_" #Name, value);                                \
  }

class ContactItem final : public ItemObject<_ContactItem, ContactTraits> {
  using Props = ContactProps;

 public:
  using ItemObject::ItemObject;
  QM_CONTACT_PROPERTIES(QM_IMPLEMENT_PROPERTY)

 protected:
  // Unset FullName is derived: FirstName "Ann" and LastName "Lee" give "Ann Lee", and "Ann" with
  // no last name gives "Ann". A FullName set to empty text stays empty.
  std::u16string DisplayText(int index) const override {
    if (index != Props::FullName || bag_.at(index).set) return std::u16string(Text(index));
    std::u16string name(Text(Props::FirstName));
    const std::u16string_view last = Text(Props::LastName);
    if (!name.empty() && !last.empty()) name += u' ';
    return name.append(last);
  }
};

class AppointmentItem final : public ItemObject<_AppointmentItem, AppointmentTraits> {
  using Props = AppointmentProps;

 public:
  using ItemObject::ItemObject;
  QM_APPOINTMENT_PROPERTIES(QM_IMPLEMENT_PROPERTY)
};

class TaskItem final : public ItemObject<_TaskItem, TaskTraits> {
  using Props = TaskProps;

 public:
  using ItemObject::ItemObject;
  QM_TASK_PROPERTIES(QM_IMPLEMENT_PROPERTY)
};

class MailItem;

// One recipient: the name as given; addresses are not resolved.
class RecipientObject final : public qm::com::Object<Recipient> {
 public:
  explicit RecipientObject(std::u16string name) : name_(std::move(name)) {}
  QM_COM_NO_LATE_BINDING
  HRESULT get_Name(BSTR* value) override { return ReturnText(name_, value); }
  // Recipients are never resolved, so the address is the name.
  HRESULT get_Address(BSTR* value) override { return ReturnText(name_, value); }

 private:
  std::u16string name_;
};

// Example: " a ; ;b" gives {"a", "b"}. Only spaces are trimmed, and empty entries are dropped.
std::vector<std::u16string> SplitRecipients(std::u16string_view to) {
  std::vector<std::u16string> names;
  while (!to.empty()) {
    const size_t end = std::min(to.find(u';'), to.size());
    std::u16string_view name = to.substr(0, end);
    to.remove_prefix(std::min(end + 1, to.size()));
    while (!name.empty() && name.front() == u' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

// Example: {"a", "b"} gives "a; b", which SplitRecipients reads back as the same names.
std::u16string JoinRecipients(const std::vector<std::u16string>& names) {
  std::u16string to;
  for (const std::u16string& name : names) {
    if (!to.empty()) to += u"; ";
    to += name;
  }
  return to;
}

class MailItem final : public ItemObject<_MailItem, MailTraits> {
  using Props = MailProps;

 public:
  using ItemObject::ItemObject;
  QM_MAIL_PROPERTIES(QM_IMPLEMENT_PROPERTY)

  HRESULT raw_Send() override;
  HRESULT get_Recipients(Recipients** recipients) override;

  // The list is parsed from the To text on every call and is not stored separately.
  std::vector<std::u16string> RecipientNames() const { return SplitRecipients(Text(Props::To)); }
  // Writes To directly, with no deletion or fault check; callers check Gone first.
  void SetRecipientNames(const std::vector<std::u16string>& names) {
    PropertyValue& v = bag_.at(Props::To);
    v.text = JoinRecipients(names);
    v.set = true;
  }
  bool Gone() const { return gone_; }
};

// A live view of one mail's To text. It holds a reference, so the mail stays alive as long as the
// view does.
class RecipientList final : public qm::com::Object<Recipients> {
 public:
  explicit RecipientList(MailItem* mail) : mail_(mail) {}
  QM_COM_NO_LATE_BINDING

  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    // Checks for deletion but consults no fault script.
    if (mail_->Gone()) return MAPI_E_OBJECT_DELETED;
    *count = static_cast<LONG>(mail_->RecipientNames().size());
    return S_OK;
  }
  HRESULT raw_Item(VARIANT index, Recipient** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (mail_->Gone()) return MAPI_E_OBJECT_DELETED;
    LONG at = 0;
    if (!VariantToLong(index, &at)) return DISP_E_TYPEMISMATCH;
    const auto names = mail_->RecipientNames();
    // Indexes are 1-based, as in the object model: 1 is the first name.
    if (at < 1 || at > static_cast<LONG>(names.size())) return DISP_E_BADINDEX;
    return CComPtr<Recipient>(new RecipientObject(names[static_cast<size_t>(at - 1)])).CopyTo(item);
  }
  HRESULT raw_Add(BSTR name, Recipient** item) override {
    if (item) *item = nullptr;
    if (mail_->Gone()) return MAPI_E_OBJECT_DELETED;
    // The added text must hold exactly one name. Blank text, or text with ';' that yields several
    // names, gives E_INVALIDARG and changes nothing.
    const auto added = SplitRecipients(std::u16string_view(name ? name : u"", SysStringLen(name)));
    if (added.size() != 1) return E_INVALIDARG;
    auto names = mail_->RecipientNames();
    names.push_back(added.front());
    mail_->SetRecipientNames(names);
    // A null out pointer still adds the name.
    if (!item) return S_OK;
    return CComPtr<Recipient>(new RecipientObject(added.front())).CopyTo(item);
  }
  HRESULT raw_Remove(LONG index) override {
    if (mail_->Gone()) return MAPI_E_OBJECT_DELETED;
    auto names = mail_->RecipientNames();
    // 1-based, like Item.
    if (index < 1 || index > static_cast<LONG>(names.size())) return DISP_E_BADINDEX;
    names.erase(names.begin() + (index - 1));
    mail_->SetRecipientNames(names);
    return S_OK;
  }

 private:
  CComPtr<MailItem> mail_;
};

HRESULT MailItem::get_Recipients(Recipients** recipients) {
  if (!recipients) return E_POINTER;
  *recipients = nullptr;
  if (HRESULT hr = Usable("Recipients"); FAILED(hr)) return hr;
  // The list keeps no copy of the names, so a later change to To shows through it.
  return CComPtr<Recipients>(new RecipientList(this)).CopyTo(recipients);
}

// ItemSend goes to every sink with the mail and a cancel flag; unless one
// cancels, the mail is stored in the outbox and this object is done.
HRESULT MailItem::raw_Send() {
  if (HRESULT hr = Usable("Send"); FAILED(hr)) return hr;
  // An empty To is refused before any sink is told.
  if (RecipientNames().empty()) return E_INVALIDARG;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT arguments[2];
  VariantInit(&arguments[0]);
  arguments[0].vt = VT_DISPATCH;
  // The mail goes in as a borrowed pointer; the VARIANTs are never cleared, so no reference is
  // taken or released here.
  arguments[0].pdispVal = static_cast<IDispatch*>(static_cast<_MailItem*>(this));
  VariantInit(&arguments[1]);
  arguments[1].vt = VT_BOOL | VT_BYREF;
  arguments[1].pboolVal = &cancel;
  // Sinks can set cancel through the by-reference VT_BOOL; the count returned by Fire is not used.
  app_->Fire(DISPID_ItemSend, arguments, 2);
  if (cancel) return E_ABORT;
  const LONG previous = folder_;
  folder_ = olFolderOutbox;
  // Saving moves the item to the outbox; if the store fails, the old folder is restored and the
  // item stays usable.
  if (HRESULT hr = Store(); FAILED(hr)) {
    folder_ = previous;
    return hr;
  }
  // After a successful send, every checked call returns MAPI_E_OBJECT_DELETED.
  gone_ = true;
  return S_OK;
}

template <class T>
HRESULT Make(Application* app, LONG folder, const StoredItem* stored, IDispatch** item) {
  // The CComPtr owns the new object until Detach passes that reference to the caller.
  CComPtr<T> object(new T(app, folder));
  if (stored) object->Load(*stored);
  *item = static_cast<IDispatch*>(object.Detach());
  return S_OK;
}

// An unknown kind gives E_INVALIDARG with *item left null.
HRESULT MakeItem(Application* app, LONG kind, LONG folder, const StoredItem* stored, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  switch (kind) {
    case olContactItem:
      return Make<ContactItem>(app, folder, stored, item);
    case olAppointmentItem:
      return Make<AppointmentItem>(app, folder, stored, item);
    case olTaskItem:
      return Make<TaskItem>(app, folder, stored, item);
    case olMailItem:
      return Make<MailItem>(app, folder, stored, item);
    default:
      return E_INVALIDARG;
  }
}

}  // namespace

HRESULT NewStoredItem(Application* app, const StoredItem& stored, IDispatch** item) {
  // The kind and folder come from the stored row.
  return MakeItem(app, stored.kind, stored.folder, &stored, item);
}

HRESULT NewUnsavedItem(Application* app, LONG kind, LONG folder, IDispatch** item) {
  // The item has no EntryID and no stamps until its first Save.
  return MakeItem(app, kind, folder, nullptr, item);
}

}  // namespace qm::mailclient
