#pragma once

// The mail client's automation objects: application, namespace, folders,
// item collections and the contact, appointment, task and mail items.
//
// Every interface is a dual interface on IDispatch. Each member comes in two
// forms: the raw virtual call that returns an HRESULT (`raw_Save`,
// `get_FirstName`, `put_FirstName`) and an inline wrapper that raises a
// failed HRESULT as _com_error and returns the value (`Save`,
// `GetFirstName`, `PutFirstName`), so callers can be written the way the
// calls read.
//
// Dates are automation dates in local time (a date that is not set reads
// as 4501-01-01, olNoDate); booleans are 16-bit VARIANT_BOOLs.

#include "com/com_error.h"
#include "com/com_ptr.h"
#include "com/dispatch.h"
#include "win32/types.h"

// The command bars of an explorer belong to the Office command-bar model.
struct CommandBars;

// Default folders (GetDefaultFolder).
enum OlDefaultFolders : LONG {
  olFolderOutbox = 4,
  olFolderCalendar = 9,
  olFolderContacts = 10,
  olFolderTasks = 13,
  olFolderDrafts = 16,
};

// Item types (Items.Add, CreateItem).
enum OlItemType : LONG {
  olMailItem = 0,
  olAppointmentItem = 1,
  olContactItem = 2,
  olTaskItem = 3,
};

// Item classes (the Class property).
enum OlObjectClass : LONG {
  olAppointment = 26,
  olContact = 40,
  olMail = 43,
  olTask = 48,
};

enum OlBusyStatus : LONG { olFree = 0, olTentative = 1, olBusy = 2, olOutOfOffice = 3 };
enum OlMeetingStatus : LONG { olNonMeeting = 0, olMeeting = 1, olMeetingReceived = 3, olMeetingCanceled = 5 };
enum OlNetMeetingType : LONG { olNetMeeting = 0, olNetShow = 1, olChat = 2 };

// The date the mail client reads for a date that is not set: 4501-01-01.
constexpr DATE olNoDate = 949998.0;

// Dispatch ids of ApplicationEvents.
constexpr DISPID DISPID_ItemSend = 0xF002;
constexpr DISPID DISPID_NewMail = 0xF003;
constexpr DISPID DISPID_Startup = 0xF006;
constexpr DISPID DISPID_Quit = 0xF007;

inline constexpr IID DIID_ApplicationEvents = {0x0006304E, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

// ---------------------------------------------------------------------------
// Property declarations. Each kind's properties are listed once, as
// X(type, Name) with the type TEXT, DATE, LONG or BOOL; the interfaces below
// and the implementation are both generated from these lists.

#define QM_ITEM_COMMON_PROPERTIES(X) \
  X(TEXT, Subject)                   \
  X(TEXT, Body)                      \
  X(TEXT, Categories)

#define QM_CONTACT_PROPERTIES(X)       \
  QM_ITEM_COMMON_PROPERTIES(X)         \
  X(TEXT, FirstName)                   \
  X(TEXT, LastName)                    \
  X(TEXT, FullName)                    \
  X(TEXT, CompanyName)                 \
  X(TEXT, Department)                  \
  X(TEXT, JobTitle)                    \
  X(TEXT, BusinessTelephoneNumber)     \
  X(TEXT, Business2TelephoneNumber)    \
  X(TEXT, HomeTelephoneNumber)         \
  X(TEXT, MobileTelephoneNumber)       \
  X(TEXT, CarTelephoneNumber)          \
  X(TEXT, PagerNumber)                 \
  X(TEXT, BusinessFaxNumber)           \
  X(TEXT, HomeFaxNumber)               \
  X(TEXT, OtherTelephoneNumber)        \
  X(TEXT, BusinessAddressStreet)       \
  X(TEXT, BusinessAddressCity)         \
  X(TEXT, BusinessAddressState)        \
  X(TEXT, BusinessAddressPostalCode)   \
  X(TEXT, BusinessAddressCountry)      \
  X(TEXT, HomeAddressStreet)           \
  X(TEXT, HomeAddressCity)             \
  X(TEXT, HomeAddressState)            \
  X(TEXT, HomeAddressPostalCode)       \
  X(TEXT, HomeAddressCountry)          \
  X(TEXT, OtherAddressStreet)          \
  X(TEXT, OtherAddressCity)            \
  X(TEXT, OtherAddressState)           \
  X(TEXT, OtherAddressPostalCode)      \
  X(TEXT, OtherAddressCountry)         \
  X(TEXT, BusinessHomePage)            \
  X(TEXT, Email1Address)               \
  X(TEXT, Email2Address)               \
  X(TEXT, Email3Address)               \
  X(DATE, Birthday)

#define QM_TASK_PROPERTIES(X)   \
  QM_ITEM_COMMON_PROPERTIES(X)  \
  X(DATE, DueDate)              \
  X(DATE, StartDate)            \
  X(DATE, ReminderTime)         \
  X(DATE, DateCompleted)        \
  X(BOOL, Complete)             \
  X(BOOL, ReminderSet)          \
  X(BOOL, ReminderPlaySound)    \
  X(LONG, PercentComplete)      \
  X(TEXT, Companies)            \
  X(TEXT, ContactNames)         \
  X(TEXT, BillingInformation)   \
  X(TEXT, Mileage)              \
  X(TEXT, Role)

#define QM_APPOINTMENT_PROPERTIES(X)         \
  QM_ITEM_COMMON_PROPERTIES(X)               \
  X(BOOL, AllDayEvent)                       \
  X(LONG, BusyStatus)                        \
  X(BOOL, ConferenceServerAllowExternal)     \
  X(TEXT, ConferenceServerPassword)          \
  X(LONG, Duration)                          \
  X(DATE, End)                               \
  X(TEXT, Location)                          \
  X(LONG, MeetingStatus)                     \
  X(BOOL, NetMeetingAutoStart)               \
  X(TEXT, Resources)                         \
  X(TEXT, NetMeetingOrganizerAlias)          \
  X(TEXT, NetMeetingServer)                  \
  X(LONG, NetMeetingType)                    \
  X(BOOL, IsOnlineMeeting)                   \
  X(LONG, ReminderMinutesBeforeStart)        \
  X(BOOL, ReminderOverrideDefault)           \
  X(BOOL, ReminderPlaySound)                 \
  X(BOOL, ReminderSet)                       \
  X(TEXT, ReminderSoundFile)                 \
  X(DATE, ReplyTime)                         \
  X(BOOL, ResponseRequested)                 \
  X(DATE, Start)                             \
  X(BOOL, UnRead)                            \
  X(TEXT, BillingInformation)

#define QM_MAIL_PROPERTIES(X)  \
  QM_ITEM_COMMON_PROPERTIES(X) \
  X(TEXT, To)                  \
  X(TEXT, CC)                  \
  X(TEXT, BCC)

// The value type of each property type.
#define QM_MAIL_TYPE_TEXT BSTR
#define QM_MAIL_TYPE_DATE DATE
#define QM_MAIL_TYPE_LONG LONG
#define QM_MAIL_TYPE_BOOL VARIANT_BOOL

// What the wrappers return and take for each property type.
#define QM_MAIL_RESULT_TEXT CComBSTR
#define QM_MAIL_RESULT_DATE DATE
#define QM_MAIL_RESULT_LONG LONG
#define QM_MAIL_RESULT_BOOL VARIANT_BOOL
#define QM_MAIL_ARGUMENT_TEXT const CComBSTR&
#define QM_MAIL_ARGUMENT_DATE DATE
#define QM_MAIL_ARGUMENT_LONG LONG
#define QM_MAIL_ARGUMENT_BOOL VARIANT_BOOL

#define QM_MAIL_DECLARE_GETTER(type, Name)                          \
  virtual HRESULT get_##Name(QM_MAIL_TYPE_##type* value) = 0;        \
  QM_MAIL_RESULT_##type Get##Name() {                                \
    QM_MAIL_RESULT_##type value{};                                   \
    qm::com::Check(get_##Name(&value));                              \
    return value;                                                    \
  }

#define QM_MAIL_DECLARE_PROPERTY(type, Name)                         \
  QM_MAIL_DECLARE_GETTER(type, Name)                                 \
  virtual HRESULT put_##Name(QM_MAIL_TYPE_##type value) = 0;         \
  void Put##Name(QM_MAIL_ARGUMENT_##type value) { qm::com::Check(put_##Name(value)); }

// A method without arguments or result.
#define QM_MAIL_DECLARE_ACTION(Name) \
  virtual HRESULT raw_##Name() = 0;  \
  void Name() { qm::com::Check(raw_##Name()); }

// Members every item has: its id, its stamps, its class, Save and Delete.
#define QM_MAIL_DECLARE_ITEM_MEMBERS          \
  QM_MAIL_DECLARE_GETTER(TEXT, EntryID)       \
  QM_MAIL_DECLARE_GETTER(DATE, CreationTime)  \
  QM_MAIL_DECLARE_GETTER(DATE, LastModificationTime) \
  QM_MAIL_DECLARE_GETTER(LONG, Class)         \
  QM_MAIL_DECLARE_ACTION(Save)                \
  QM_MAIL_DECLARE_ACTION(Delete)

#define QM_MAIL_PROTECTED_DESTRUCTOR(Name) \
 protected:                                \
  ~Name() = default;

// ---------------------------------------------------------------------------

struct _ContactItem : IDispatch {
  static constexpr IID iid = {0x00063021, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_ITEM_MEMBERS
  QM_CONTACT_PROPERTIES(QM_MAIL_DECLARE_PROPERTY)
  QM_MAIL_PROTECTED_DESTRUCTOR(_ContactItem)
};

struct _AppointmentItem : IDispatch {
  static constexpr IID iid = {0x00063033, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_ITEM_MEMBERS
  QM_APPOINTMENT_PROPERTIES(QM_MAIL_DECLARE_PROPERTY)
  QM_MAIL_PROTECTED_DESTRUCTOR(_AppointmentItem)
};

struct _TaskItem : IDispatch {
  static constexpr IID iid = {0x00063035, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_ITEM_MEMBERS
  QM_TASK_PROPERTIES(QM_MAIL_DECLARE_PROPERTY)
  QM_MAIL_PROTECTED_DESTRUCTOR(_TaskItem)
};

struct Recipient : IDispatch {
  static constexpr IID iid = {0x00063045, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_GETTER(TEXT, Name)
  QM_MAIL_DECLARE_GETTER(TEXT, Address)
  QM_MAIL_PROTECTED_DESTRUCTOR(Recipient)
};

// The recipients of a mail item; the same list as its To text, whose
// entries are separated by ";".
struct Recipients : IDispatch {
  static constexpr IID iid = {0x0006303B, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_GETTER(LONG, Count)
  // Index from 1.
  virtual HRESULT raw_Item(VARIANT index, Recipient** item) = 0;
  virtual HRESULT raw_Add(BSTR name, Recipient** item) = 0;
  virtual HRESULT raw_Remove(LONG index) = 0;

  CComPtr<Recipient> Item(LONG index) {
    CComPtr<Recipient> result;
    qm::com::Check(raw_Item(CComVariant(index), &result));
    return result;
  }
  CComPtr<Recipient> Add(const CComBSTR& name) {
    CComPtr<Recipient> result;
    qm::com::Check(raw_Add(name, &result));
    return result;
  }
  void Remove(LONG index) { qm::com::Check(raw_Remove(index)); }
  QM_MAIL_PROTECTED_DESTRUCTOR(Recipients)
};

struct _MailItem : IDispatch {
  static constexpr IID iid = {0x00063034, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_ITEM_MEMBERS
  QM_MAIL_PROPERTIES(QM_MAIL_DECLARE_PROPERTY)
  // Puts the mail into the outbox (after the ItemSend event, whose sinks
  // may cancel it: E_ABORT). The item cannot be used afterwards.
  QM_MAIL_DECLARE_ACTION(Send)
  virtual HRESULT get_Recipients(Recipients** recipients) = 0;
  CComPtr<Recipients> GetRecipients() {
    CComPtr<Recipients> result;
    qm::com::Check(get_Recipients(&result));
    return result;
  }
  QM_MAIL_PROTECTED_DESTRUCTOR(_MailItem)
};

// The items of one folder, in the order of their EntryIDs. GetFirst starts
// an enumeration and GetNext continues it; both give a null item at the end.
struct _Items : IDispatch {
  static constexpr IID iid = {0x00063041, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_GETTER(LONG, Count)
  virtual HRESULT raw_GetFirst(IDispatch** item) = 0;
  virtual HRESULT raw_GetNext(IDispatch** item) = 0;
  // Index from 1.
  virtual HRESULT raw_Item(VARIANT index, IDispatch** item) = 0;
  // A new unsaved item of the given OlItemType (omitted: the folder's kind).
  virtual HRESULT raw_Add(VARIANT type, IDispatch** item) = 0;
  // Forgets the columns a caller asked to preload; the data is unchanged.
  QM_MAIL_DECLARE_ACTION(ResetColumns)

  CComPtr<IDispatch> GetFirst() {
    CComPtr<IDispatch> result;
    qm::com::Check(raw_GetFirst(&result));
    return result;
  }
  CComPtr<IDispatch> GetNext() {
    CComPtr<IDispatch> result;
    qm::com::Check(raw_GetNext(&result));
    return result;
  }
  CComPtr<IDispatch> Item(LONG index) {
    CComPtr<IDispatch> result;
    qm::com::Check(raw_Item(CComVariant(index), &result));
    return result;
  }
  CComPtr<IDispatch> Add(const VARIANT& type) {
    CComPtr<IDispatch> result;
    qm::com::Check(raw_Add(type, &result));
    return result;
  }
  CComPtr<IDispatch> Add(LONG type) { return Add(CComVariant(type)); }
  QM_MAIL_PROTECTED_DESTRUCTOR(_Items)
};

struct MAPIFolder : IDispatch {
  static constexpr IID iid = {0x00063006, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_GETTER(TEXT, Name)
  QM_MAIL_DECLARE_GETTER(LONG, DefaultItemType)
  // A new collection on every call.
  virtual HRESULT get_Items(_Items** items) = 0;
  CComPtr<_Items> GetItems() {
    CComPtr<_Items> result;
    qm::com::Check(get_Items(&result));
    return result;
  }
  QM_MAIL_PROTECTED_DESTRUCTOR(MAPIFolder)
};

struct _NameSpace : IDispatch {
  static constexpr IID iid = {0x00063002, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_GETTER(TEXT, Type)
  virtual HRESULT raw_GetDefaultFolder(LONG folder, MAPIFolder** result) = 0;
  // MAPI_E_NOT_FOUND for an id no item has.
  virtual HRESULT raw_GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch** item) = 0;

  CComPtr<MAPIFolder> GetDefaultFolder(LONG folder) {
    CComPtr<MAPIFolder> result;
    qm::com::Check(raw_GetDefaultFolder(folder, &result));
    return result;
  }
  CComPtr<IDispatch> GetItemFromID(const CComBSTR& entryId) {
    CComPtr<IDispatch> result;
    qm::com::Check(raw_GetItemFromID(entryId, CComVariant::Omitted(), &result));
    return result;
  }
  QM_MAIL_PROTECTED_DESTRUCTOR(_NameSpace)
};

// The main window of the mail client. Its window handle is offered through
// IOleWindow; its command bars are the ones the host attached.
struct _Explorer : IDispatch {
  static constexpr IID iid = {0x00063003, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_GETTER(TEXT, Caption)
  // S_OK with a null pointer when the host attached none.
  virtual HRESULT get_CommandBars(CommandBars** bars) = 0;
  QM_MAIL_PROTECTED_DESTRUCTOR(_Explorer)
};

struct IOleWindow : IUnknown {
  static constexpr IID iid = {0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
  QM_MAIL_PROTECTED_DESTRUCTOR(IOleWindow)
};

// The application object; it is also the connection-point container of
// ApplicationEvents.
struct _Application : IDispatch {
  static constexpr IID iid = {0x00063001, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  QM_MAIL_DECLARE_GETTER(TEXT, Version)
  QM_MAIL_DECLARE_GETTER(TEXT, Name)
  // "MAPI" is the only namespace (E_INVALIDARG otherwise).
  virtual HRESULT raw_GetNamespace(BSTR type, _NameSpace** result) = 0;
  // S_OK with a null pointer when no explorer is open.
  virtual HRESULT raw_ActiveExplorer(_Explorer** result) = 0;
  // A new unsaved item of an OlItemType in that kind's default folder.
  virtual HRESULT raw_CreateItem(LONG type, IDispatch** item) = 0;

  CComPtr<_NameSpace> GetNamespace(const CComBSTR& type) {
    CComPtr<_NameSpace> result;
    qm::com::Check(raw_GetNamespace(type, &result));
    return result;
  }
  CComPtr<_Explorer> ActiveExplorer() {
    CComPtr<_Explorer> result;
    qm::com::Check(raw_ActiveExplorer(&result));
    return result;
  }
  CComPtr<IDispatch> CreateItem(LONG type) {
    CComPtr<IDispatch> result;
    qm::com::Check(raw_CreateItem(type, &result));
    return result;
  }
  QM_MAIL_PROTECTED_DESTRUCTOR(_Application)
};

// An options page an add-in offers to the mail client's options dialog.
struct PropertyPage : IDispatch {
  static constexpr IID iid = {0x0006307E, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT GetPageInfo(BSTR* helpFile, LONG* helpContext) = 0;
  virtual HRESULT get_Dirty(VARIANT_BOOL* dirty) = 0;
  virtual HRESULT Apply() = 0;
  QM_MAIL_PROTECTED_DESTRUCTOR(PropertyPage)
};

inline constexpr IID IID__Application = _Application::iid;
inline constexpr IID IID__NameSpace = _NameSpace::iid;
inline constexpr IID IID_MAPIFolder = MAPIFolder::iid;
inline constexpr IID IID__Items = _Items::iid;
inline constexpr IID IID__ContactItem = _ContactItem::iid;
inline constexpr IID IID__AppointmentItem = _AppointmentItem::iid;
inline constexpr IID IID__TaskItem = _TaskItem::iid;
inline constexpr IID IID__MailItem = _MailItem::iid;
inline constexpr IID IID__Explorer = _Explorer::iid;
inline constexpr IID IID_Recipients = Recipients::iid;
inline constexpr IID IID_Recipient = Recipient::iid;
inline constexpr IID IID_IOleWindow = IOleWindow::iid;
inline constexpr IID IID_PropertyPage = PropertyPage::iid;

// Results of the profile beyond the common ones.
constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010Fu);
constexpr HRESULT MAPI_E_OBJECT_DELETED = static_cast<HRESULT>(0x8004010Au);
// The profile database cannot be opened or written.
constexpr HRESULT MAPI_E_DISK_ERROR = static_cast<HRESULT>(0x80040116u);
