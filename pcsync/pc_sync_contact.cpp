#include "pc_sync_contact.h"

#include "item_load_store.h"

namespace {
constexpr pc_sync_kind kContacts = {item_kind::contact, olFolderContacts, olContactItem,
                                    0xF1200000, 0xF1210000, 0xF3220000, 0xF3240000, 0xF3250000, 0xF3260000};
}

pc_sync_contact::pc_sync_contact(IUnknown* application) : pc_sync_typed_store(application, kContacts) {}

bool pc_sync_contact::load_current() { return load_contact(item_, current_, addresses_); }

bool pc_sync_contact::store_current(bool fresh) { return store_contact(item_, current_, fresh); }

std::uint32_t pc_sync_contact::stamp_current() { return modification_stamp(current_->GetLastModificationTime()); }
