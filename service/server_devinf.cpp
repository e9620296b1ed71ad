#include "server_devinf.h"

#include "store.h"

namespace qm::service {
namespace {

void add_content_type(Element& parent, Tag tag, std::string_view type, std::string_view version) {
  Element& e = parent.add(tag);
  e.add(tags::kDevCTType, std::string(type));
  e.add(tags::kDevVerCT, std::string(version));
}

}  // namespace

Element server_devinf() {
  Element devinf(tags::kDevDevInf);
  devinf.add(tags::kDevVerDTD, "1.1");
  devinf.add(tags::kDevMan, "Qumo");
  devinf.add(tags::kDevMod, "qm_sync_service");
  devinf.add(tags::kDevOEM, "Qumo");
  devinf.add(tags::kDevFwV, "1.0");
  devinf.add(tags::kDevSwV, "1.0");
  devinf.add(tags::kDevHwV, "1.0");
  devinf.add(tags::kDevDevID, "qm_sync_service");
  devinf.add(tags::kDevDevTyp, "server");
  devinf.add(tags::kDevUTC);
  devinf.add(tags::kDevSupportLargeObjs);
  devinf.add(tags::kDevSupportNumberOfChanges);
  for (const auto& [name, type] : Store::kDatabases) {
    std::string_view version = std::string_view(type) == "text/x-vcard" ? "2.1" : "1.0";
    Element& store = devinf.add(tags::kDevDataStore);
    store.add(tags::kDevSourceRef, name);
    store.add(tags::kDevDisplayName, std::string_view(name) == "cont" ? "Contacts"
                                     : std::string_view(name) == "cal" ? "Calendar"
                                                                        : "Tasks");
    store.add(tags::kDevMaxGUIDSize, "32");
    add_content_type(store, tags::kDevRxPref, type, version);
    add_content_type(store, tags::kDevTxPref, type, version);
    Element& cap = store.add(tags::kDevSyncCap);
    for (const char* sync_type : {"1", "2", "3", "4", "5", "6", "7"}) cap.add(tags::kDevSyncType, sync_type);
  }
  return devinf;
}

}  // namespace qm::service
