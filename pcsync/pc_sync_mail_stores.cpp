#include "pc_sync_mail_stores.h"

#include <new>

#include "pc_sync_calendar.h"
#include "pc_sync_contact.h"
#include "pc_sync_task.h"

namespace {

class mail_store_factory final : public pc_sync_store_factory {
 public:
  std::unique_ptr<ws_db_adapter> create(pc_sync_store_kind kind, void* application) override {
    auto* unknown = static_cast<IUnknown*>(application);
    switch (kind) {
      case PC_SYNC_CONTACTS:
        return std::unique_ptr<ws_db_adapter>(new (std::nothrow) pc_sync_contact(unknown));
      case PC_SYNC_CALENDAR:
        return std::unique_ptr<ws_db_adapter>(new (std::nothrow) pc_sync_calendar(unknown));
      case PC_SYNC_TASKS:
        return std::unique_ptr<ws_db_adapter>(new (std::nothrow) pc_sync_task(unknown));
    }
    return nullptr;
  }
  std::string client_version(const ws_db_adapter& store) override {
    return static_cast<const pc_sync_base&>(store).client_version();
  }
};

}  // namespace

pc_sync_store_factory& pc_sync_mail_stores() {
  static mail_store_factory factory;
  return factory;
}
