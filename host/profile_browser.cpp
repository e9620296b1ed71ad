#include "profile_browser.h"

#include <QDate>
#include <QDateTime>
#include <functional>
#include <stdexcept>

#include "com/automation_date.h"
#include "host_texts.h"
#include "mailclient/mailclient.h"

namespace qm::host {
namespace {

// Values of the object model as Qt values and back.
QVariant ToQt(const CComBSTR& text) { return QString::fromStdU16String(std::u16string(text.view())); }
QVariant ToQt(LONG value) { return static_cast<int>(value); }
QVariant ToQt(VARIANT_BOOL value) { return value != VARIANT_FALSE; }
QVariant ToQt(DATE date) {
  SYSTEMTIME t{};
  if (date >= olNoDate || !VariantTimeToSystemTime(date, &t)) return QDateTime();
  return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
}

CComBSTR TextOf(const QVariant& v) { return CComBSTR(v.toString().toStdU16String()); }
LONG LongOf(const QVariant& v) { return v.toInt(); }
VARIANT_BOOL BoolOf(const QVariant& v) { return v.toBool() ? VARIANT_TRUE : VARIANT_FALSE; }
DATE DateOf(const QVariant& v) {
  QDateTime when = v.metaType().id() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
  if (!when.isValid()) return olNoDate;
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(when.date().year());
  t.wMonth = static_cast<WORD>(when.date().month());
  t.wDay = static_cast<WORD>(when.date().day());
  t.wHour = static_cast<WORD>(when.time().hour());
  t.wMinute = static_cast<WORD>(when.time().minute());
  t.wSecond = static_cast<WORD>(when.time().second());
  DATE date = olNoDate;
  if (!SystemTimeToVariantTime(&t, &date)) return olNoDate;
  return date;
}

#define QM_HOST_FROM_TEXT TextOf
#define QM_HOST_FROM_LONG LongOf
#define QM_HOST_FROM_BOOL BoolOf
#define QM_HOST_FROM_DATE DateOf

template <class Item>
struct Property {
  const char* key;
  std::function<QVariant(Item*)> get;
  std::function<void(Item*, const QVariant&)> put;
};

#define QM_HOST_PROPERTY(type, Name)                                                    \
  Property<Item>{#Name, [](Item* item) { return ToQt(item->Get##Name()); },             \
                 [](Item* item, const QVariant& v) { item->Put##Name(QM_HOST_FROM_##type(v)); }},

template <class Item>
const std::vector<Property<Item>>& PropertiesOf();

template <>
const std::vector<Property<_ContactItem>>& PropertiesOf<_ContactItem>() {
  using Item = _ContactItem;
  static const std::vector<Property<Item>> properties{QM_CONTACT_PROPERTIES(QM_HOST_PROPERTY)};
  return properties;
}

template <>
const std::vector<Property<_AppointmentItem>>& PropertiesOf<_AppointmentItem>() {
  using Item = _AppointmentItem;
  static const std::vector<Property<Item>> properties{QM_APPOINTMENT_PROPERTIES(QM_HOST_PROPERTY)};
  return properties;
}

template <>
const std::vector<Property<_TaskItem>>& PropertiesOf<_TaskItem>() {
  using Item = _TaskItem;
  static const std::vector<Property<Item>> properties{QM_TASK_PROPERTIES(QM_HOST_PROPERTY)};
  return properties;
}

template <>
const std::vector<Property<_MailItem>>& PropertiesOf<_MailItem>() {
  using Item = _MailItem;
  static const std::vector<Property<Item>> properties{QM_MAIL_PROPERTIES(QM_HOST_PROPERTY)};
  return properties;
}

#undef QM_HOST_PROPERTY

template <class Item>
const Property<Item>* Find(const char* key) {
  for (const auto& property : PropertiesOf<Item>()) {
    if (std::string_view(property.key) == key) return &property;
  }
  return nullptr;
}

constexpr FieldSpec kContactFields[] = {
    {"LastName", "姓", "Last name", FieldKind::Text},
    {"FirstName", "名", "First name", FieldKind::Text},
    {"CompanyName", "公司", "Company", FieldKind::Text},
    {"JobTitle", "职务", "Job title", FieldKind::Text},
    {"MobileTelephoneNumber", "移动电话", "Mobile phone", FieldKind::Text},
    {"BusinessTelephoneNumber", "商务电话", "Business phone", FieldKind::Text},
    {"HomeTelephoneNumber", "住宅电话", "Home phone", FieldKind::Text},
    {"BusinessFaxNumber", "商务传真", "Business fax", FieldKind::Text},
    {"Email1Address", "电子邮件", "E-mail", FieldKind::Text},
    {"Email2Address", "电子邮件 2", "E-mail 2", FieldKind::Text},
    {"Email3Address", "电子邮件 3", "E-mail 3", FieldKind::Text},
    {"BusinessAddressStreet", "街道", "Street", FieldKind::Text},
    {"BusinessAddressCity", "城市", "City", FieldKind::Text},
    {"BusinessAddressPostalCode", "邮政编码", "Postal code", FieldKind::Text},
    {"BusinessAddressCountry", "国家/地区", "Country", FieldKind::Text},
    {"Birthday", "生日", "Birthday", FieldKind::Date},
    {"Body", "备注", "Notes", FieldKind::MultiLine},
};

constexpr FieldSpec kAppointmentFields[] = {
    {"Subject", "主题", "Subject", FieldKind::Text},
    {"Location", "地点", "Location", FieldKind::Text},
    {"Start", "开始时间", "Start", FieldKind::DateTime},
    {"End", "结束时间", "End", FieldKind::DateTime},
    {"AllDayEvent", "全天事件", "All day", FieldKind::Flag},
    {"Body", "备注", "Notes", FieldKind::MultiLine},
};

constexpr FieldSpec kTaskFields[] = {
    {"Subject", "主题", "Subject", FieldKind::Text},
    {"DueDate", "截止日期", "Due date", FieldKind::Date},
    {"Complete", "已完成", "Complete", FieldKind::Flag},
    {"Body", "备注", "Notes", FieldKind::MultiLine},
};

constexpr FieldSpec kMailFields[] = {
    {"To", "收件人", "To", FieldKind::Text},
    {"Subject", "主题", "Subject", FieldKind::Text},
    {"Body", "正文", "Message", FieldKind::MultiLine},
};

// The fields shown as columns of the item list, by folder.
const std::vector<const char*>& ColumnKeys(FolderKind folder) {
  static const std::vector<const char*> contacts{"FullName", "CompanyName", "Email1Address", "MobileTelephoneNumber"};
  static const std::vector<const char*> calendar{"Subject", "Start", "End", "Location"};
  static const std::vector<const char*> tasks{"Subject", "DueDate", "Complete"};
  static const std::vector<const char*> outbox{"To", "Subject"};
  switch (folder) {
    case FolderKind::Contacts:
      return contacts;
    case FolderKind::Calendar:
      return calendar;
    case FolderKind::Tasks:
      return tasks;
    case FolderKind::Outbox:
      break;
  }
  return outbox;
}

QString ColumnLabel(const char* key) {
  bool chinese = CurrentLanguage() == Language::Chinese;
  if (std::string_view(key) == "FullName") return chinese ? "姓名" : "Name";
  for (FolderKind folder : {FolderKind::Contacts, FolderKind::Calendar, FolderKind::Tasks, FolderKind::Outbox}) {
    for (const FieldSpec& field : ProfileBrowser::Fields(folder)) {
      if (std::string_view(field.key) == key) return ProfileBrowser::Label(field);
    }
  }
  return QString::fromLatin1(key);
}

LONG FolderId(FolderKind folder) {
  switch (folder) {
    case FolderKind::Contacts:
      return olFolderContacts;
    case FolderKind::Calendar:
      return olFolderCalendar;
    case FolderKind::Tasks:
      return olFolderTasks;
    case FolderKind::Outbox:
      break;
  }
  return olFolderOutbox;
}

QString CellText(const QVariant& value, bool dateOnly) {
  if (value.metaType().id() == QMetaType::Bool) {
    bool chinese = CurrentLanguage() == Language::Chinese;
    return value.toBool() ? (chinese ? "是" : "Yes") : QString();
  }
  if (value.metaType().id() == QMetaType::QDateTime) {
    QDateTime when = value.toDateTime();
    if (!when.isValid()) return {};
    return when.toString(dateOnly ? "yyyy-MM-dd" : "yyyy-MM-dd HH:mm");
  }
  return value.toString();
}

template <class Item>
void ReadFields(Item* item, FolderKind folder, FieldValues& values) {
  for (const FieldSpec& field : ProfileBrowser::Fields(folder)) {
    const auto* property = Find<Item>(field.key);
    if (!property) continue;
    QVariant value = property->get(item);
    if (field.kind == FieldKind::Date) value = value.toDateTime().date();
    values[field.key] = value;
  }
}

template <class Item>
void WriteFields(Item* item, FolderKind folder, const FieldValues& values) {
  for (const FieldSpec& field : ProfileBrowser::Fields(folder)) {
    const auto* property = Find<Item>(field.key);
    auto value = values.find(field.key);
    if (!property || value == values.end()) continue;
    property->put(item, value->second);
  }
}

template <class Item>
ItemRow RowOf(Item* item, FolderKind folder) {
  ItemRow row;
  row.entry_id = QString::fromStdU16String(std::u16string(item->GetEntryID().view()));
  for (const char* key : ColumnKeys(folder)) {
    const auto* property = Find<Item>(key);
    bool dateOnly = std::string_view(key) == "DueDate";
    row.columns << (property ? CellText(property->get(item), dateOnly) : QString());
  }
  return row;
}

// Calls `body` with the item as its kind's interface.
template <class Body>
void WithItem(IDispatch* object, FolderKind folder, Body body) {
  switch (folder) {
    case FolderKind::Contacts: {
      CComQIPtr<_ContactItem> item(object);
      if (item) body(item.p);
      return;
    }
    case FolderKind::Calendar: {
      CComQIPtr<_AppointmentItem> item(object);
      if (item) body(item.p);
      return;
    }
    case FolderKind::Tasks: {
      CComQIPtr<_TaskItem> item(object);
      if (item) body(item.p);
      return;
    }
    case FolderKind::Outbox: {
      CComQIPtr<_MailItem> item(object);
      if (item) body(item.p);
      return;
    }
  }
}

}  // namespace

struct ProfileBrowser::Impl {
  CComPtr<_Application> application;
  CComPtr<_NameSpace> names;

  CComPtr<IDispatch> ItemById(const QString& entryId) {
    return names->GetItemFromID(CComBSTR(entryId.toStdU16String()));
  }
};

ProfileBrowser::ProfileBrowser(_Application* application) : impl_(new Impl) {
  impl_->application = application;
  impl_->names = impl_->application->GetNamespace(CComBSTR(u"MAPI"));
}

ProfileBrowser::~ProfileBrowser() { delete impl_; }

std::span<const FieldSpec> ProfileBrowser::Fields(FolderKind folder) {
  switch (folder) {
    case FolderKind::Contacts:
      return kContactFields;
    case FolderKind::Calendar:
      return kAppointmentFields;
    case FolderKind::Tasks:
      return kTaskFields;
    case FolderKind::Outbox:
      break;
  }
  return kMailFields;
}

QString ProfileBrowser::Label(const FieldSpec& field) {
  return QString::fromUtf8(CurrentLanguage() == Language::Chinese ? field.chinese : field.english);
}

QStringList ProfileBrowser::Columns(FolderKind folder) {
  QStringList columns;
  for (const char* key : ColumnKeys(folder)) columns << ColumnLabel(key);
  return columns;
}

std::vector<ItemRow> ProfileBrowser::Rows(FolderKind folder) {
  std::vector<ItemRow> rows;
  CComPtr<_Items> items = impl_->names->GetDefaultFolder(FolderId(folder))->GetItems();
  for (CComPtr<IDispatch> object = items->GetFirst(); object; object = items->GetNext()) {
    WithItem(object, folder, [&](auto* item) { rows.push_back(RowOf(item, folder)); });
  }
  return rows;
}

FieldValues ProfileBrowser::Load(FolderKind folder, const QString& entryId) {
  FieldValues values;
  CComPtr<IDispatch> object = impl_->ItemById(entryId);
  WithItem(object, folder, [&](auto* item) { ReadFields(item, folder, values); });
  return values;
}

QString ProfileBrowser::Save(FolderKind folder, const QString& entryId, const FieldValues& values) {
  if (folder == FolderKind::Outbox) throw std::runtime_error("mails cannot be changed");
  CComPtr<IDispatch> object;
  if (entryId.isEmpty()) {
    object = impl_->names->GetDefaultFolder(FolderId(folder))->GetItems()->Add(CComVariant::Omitted());
  } else {
    object = impl_->ItemById(entryId);
  }
  QString saved;
  WithItem(object, folder, [&](auto* item) {
    WriteFields(item, folder, values);
    item->Save();
    saved = QString::fromStdU16String(std::u16string(item->GetEntryID().view()));
  });
  if (saved.isEmpty()) throw std::runtime_error("the item was not saved");
  return saved;
}

void ProfileBrowser::Remove(FolderKind folder, const QString& entryId) {
  CComPtr<IDispatch> object = impl_->ItemById(entryId);
  WithItem(object, folder, [](auto* item) { item->Delete(); });
}

quint64 ProfileBrowser::ChangeStamp() {
  std::uint64_t count = 0;
  if (FAILED(qm::mailclient::ProfileChangeCount(&count))) return 0;
  return count;
}

}  // namespace qm::host
