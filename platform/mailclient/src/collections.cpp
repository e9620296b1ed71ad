// The namespace, its default folders and their item collections.

#include "fault_points.h"
#include "mailclient/mailclient.h"
#include "objects.h"

namespace qm::mailclient {
namespace {

// Ties a default-folder id to the item kind it holds and the name get_Name returns.
struct FolderInfo {
  LONG folder;
  LONG kind;
  const char16_t* name;
};

// Outbox and Drafts both hold mail, but FolderOfKind sends new mail to Drafts. An id missing here
// makes FindFolder return null, so NewFolder gives E_INVALIDARG and KindOfFolder gives -1.
constexpr FolderInfo kFolders[] = {
    {olFolderOutbox, olMailItem, u"Outbox"},     {olFolderCalendar, olAppointmentItem, u"Calendar"},
    {olFolderContacts, olContactItem, u"Contacts"}, {olFolderTasks, olTaskItem, u"Tasks"},
    {olFolderDrafts, olMailItem, u"Drafts"},
};

const FolderInfo* FindFolder(LONG folder) {
  for (const FolderInfo& info : kFolders)
    if (info.folder == folder) return &info;
  return nullptr;
}

// Each instance keeps its own enumeration cursor and position snapshot. Because get_Items makes a
// new collection on every call, two collections of the same folder enumerate independently.
class ItemCollection final : public qm::com::Object<_Items> {
 public:
  ItemCollection(Application* app, LONG folder) : app_(app), folder_(folder) {}
  QM_COM_NO_LATE_BINDING

  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    if (HRESULT hr = TakeFault("Items", "Count"); FAILED(hr)) return hr;
    return ProfileStore::Instance().Count(folder_, count);
  }
  HRESULT raw_GetFirst(IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT hr = TakeFault("Items", "GetFirst"); FAILED(hr)) return hr;
    // An empty cursor is what Deliver passes to start from the beginning. A GetNext before any
    // GetFirst also starts with it.
    cursor_.clear();
    return Deliver(item);
  }
  HRESULT raw_GetNext(IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT hr = TakeFault("Items", "GetNext"); FAILED(hr)) return hr;
    return Deliver(item);
  }
  // By position from 1 in EntryID order. Positions come from a list of ids
  // taken once and taken again only after the profile changed, so walking
  // all positions costs one pass, not one pass per position.
  HRESULT raw_Item(VARIANT index, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT hr = TakeFault("Items", "Item"); FAILED(hr)) return hr;
    LONG at = 0;
    // An index that does not convert to a LONG gives DISP_E_TYPEMISMATCH.
    if (!VariantToLong(index, &at)) return DISP_E_TYPEMISMATCH;
    ProfileStore& store = ProfileStore::Instance();
    std::uint64_t changes = 0;
    if (HRESULT hr = store.ChangeCount(&changes); FAILED(hr)) return hr;
    // The ids are read again only when there is no snapshot yet or the store's change count has
    // moved. For example, Item(1) through Item(50) with no change in between reads the ids once.
    if (!haveSnapshot_ || changes != snapshotChanges_) {
      if (HRESULT hr = store.EntryIds(folder_, &snapshot_); FAILED(hr)) return hr;
      snapshotChanges_ = changes;
      haveSnapshot_ = true;
    }
    // With three ids, positions 1 to 3 are valid and 0 or 4 give DISP_E_BADINDEX. The position
    // minus one indexes the snapshot.
    if (at < 1 || at > static_cast<LONG>(snapshot_.size())) return DISP_E_BADINDEX;
    StoredItem stored;
    if (HRESULT hr = store.Find(snapshot_[static_cast<size_t>(at - 1)], &stored); FAILED(hr)) return hr;
    return NewStoredItem(app_, stored, item);
  }
  HRESULT raw_Add(VARIANT type, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT hr = TakeFault("Items", "Add"); FAILED(hr)) return hr;
    const LONG folderKind = KindOfFolder(folder_);
    LONG kind = folderKind;
    // VT_EMPTY or an omitted argument keeps the folder's own kind.
    if (type.vt != VT_EMPTY && !IsOmitted(type) && !VariantToLong(type, &kind)) return DISP_E_TYPEMISMATCH;
    // Only the folder's kind is accepted; for example, Add(olTaskItem) on Contacts gives
    // DISP_E_TYPEMISMATCH.
    if (kind != folderKind) return DISP_E_TYPEMISMATCH;
    return NewUnsavedItem(app_, kind, folder_, item);
  }
  // Beyond its fault point, nothing is done.
  HRESULT raw_ResetColumns() override { return TakeFault("Items", "ResetColumns"); }

 private:
  HRESULT Deliver(IDispatch** item) {
    StoredItem stored;
    const HRESULT hr = ProfileStore::Instance().Next(folder_, cursor_, &stored);
    // At the end the result becomes S_OK while the item stays null, as callers of GetFirst and
    // GetNext expect.
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;  // S_FALSE: the end, a null item
    // The cursor moves only when an item was found, so a failed Next leaves the position where it
    // was.
    cursor_ = stored.entryId;
    return NewStoredItem(app_, stored, item);
  }

  CComPtr<Application> app_;
  LONG folder_;
  std::string cursor_;
  std::vector<std::string> snapshot_;
  std::uint64_t snapshotChanges_ = 0;
  bool haveSnapshot_ = false;
};

class Folder final : public qm::com::Object<MAPIFolder> {
 public:
  Folder(Application* app, const FolderInfo& info) : app_(app), info_(info) {}
  QM_COM_NO_LATE_BINDING

  HRESULT get_Name(BSTR* value) override { return ReturnText(info_.name, value); }
  HRESULT get_DefaultItemType(LONG* value) override {
    if (!value) return E_POINTER;
    *value = info_.kind;
    return S_OK;
  }
  HRESULT get_Items(_Items** items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    if (HRESULT hr = TakeFault("Folder", "Items"); FAILED(hr)) return hr;
    // A new collection is made on each call, with a fresh cursor and no snapshot.
    return NewItems(app_, info_.folder, items);
  }

 private:
  CComPtr<Application> app_;
  FolderInfo info_;
};

class NameSpace final : public qm::com::Object<_NameSpace> {
 public:
  explicit NameSpace(Application* app) : app_(app) {}
  QM_COM_NO_LATE_BINDING

  HRESULT get_Type(BSTR* value) override { return ReturnText(u"MAPI", value); }
  HRESULT raw_GetDefaultFolder(LONG folder, MAPIFolder** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (HRESULT hr = TakeFault("NameSpace", "GetDefaultFolder"); FAILED(hr)) return hr;
    return NewFolder(app_, folder, result);
  }
  // The store id is ignored; only the entry id is looked up.
  HRESULT raw_GetItemFromID(BSTR entryId, VARIANT, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT hr = TakeFault("NameSpace", "GetItemFromID"); FAILED(hr)) return hr;
    const std::u16string_view wide(entryId ? entryId : u"", SysStringLen(entryId));
    // An empty or null id cannot match an item, so it is answered as not found.
    if (wide.empty()) return MAPI_E_NOT_FOUND;
    std::string id;
    for (char16_t c : wide) {
      // Any character above 0x7F makes the id not found. The others are copied byte for byte into
      // the narrow id the store looks up.
      if (c > 0x7F) return MAPI_E_NOT_FOUND;
      id += static_cast<char>(c);
    }
    StoredItem stored;
    if (HRESULT hr = ProfileStore::Instance().Find(id, &stored); FAILED(hr)) return hr;
    return NewStoredItem(app_, stored, item);
  }

 private:
  CComPtr<Application> app_;
};

}  // namespace

LONG FolderOfKind(LONG kind) {
  switch (kind) {
    case olMailItem:
      return olFolderDrafts;
    case olAppointmentItem:
      return olFolderCalendar;
    case olContactItem:
      return olFolderContacts;
    case olTaskItem:
      return olFolderTasks;
    default:
      return -1;
  }
}

LONG KindOfFolder(LONG folder) {
  const FolderInfo* info = FindFolder(folder);
  return info ? info->kind : -1;
}

HRESULT NewNameSpace(Application* app, _NameSpace** result) {
  return CComPtr<_NameSpace>(new NameSpace(app)).CopyTo(result);
}

HRESULT NewFolder(Application* app, LONG folder, MAPIFolder** result) {
  const FolderInfo* info = FindFolder(folder);
  if (!info) return E_INVALIDARG;
  return CComPtr<MAPIFolder>(new Folder(app, *info)).CopyTo(result);
}

HRESULT NewItems(Application* app, LONG folder, _Items** result) {
  return CComPtr<_Items>(new ItemCollection(app, folder)).CopyTo(result);
}

}  // namespace qm::mailclient
