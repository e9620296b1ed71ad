#include "syncml_tokens.h"

namespace {

// Names indexed by token - 5.
constexpr const char* kSyncmlNames[] = {
    "Add", "Alert", "Archive", "Atomic", "Chal", "Cmd", "CmdID", "CmdRef", "Copy", "Cred",
    "Data", "Delete", "Exec", "Final", "Get", "Item", "Lang", "LocName", "LocURI", "Map",
    "MapItem", "Meta", "MsgID", "MsgRef", "NoResp", "NoResults", "Put", "Replace",
    "RespURI", "Results", "Search", "Sequence", "SessionID", "SftDel", "Source",
    "SourceRef", "Status", "Sync", "SyncBody", "SyncHdr", "SyncML", "Target", "TargetRef",
    nullptr, "VerDTD", "VerProto", "NumberOfChanges", "MoreData", "Field", "Filter",
    "Record", "FilterType", "SourceParent", "TargetParent", "Move", "Correlator",
};

constexpr const char* kMetinfNames[] = {
    "Anchor", "EMI", "Format", "FreeID", "FreeMem", "Last", "Mark", "MaxMsgSize", "Mem",
    "MetInf", "Next", "NextNonce", "SharedMem", "Size", "Type", "Version", "MaxObjSize",
};

constexpr const char* kDevinfNames[] = {
    "CTCap", "CTType", "DataStore", "DataType", "DevID", "DevInf", "DevTyp", "DisplayName",
    "DSMem", "Ext", "FwV", "HwV", "Man", "MaxGUIDSize", "MaxID", "MaxMem", "Mod", "OEM",
    "ParamName", "PropName", "Rx", "Rx-Pref", "SharedMem", "Size", "SourceRef", "SwV",
    "SyncCap", "SyncType", "Tx", "Tx-Pref", "ValEnum", "VerCT", "VerDTD", "XNam", "XVal",
    "UTC", "SupportNumberOfChanges", "SupportLargeObjs",
};

static_assert(sizeof(kSyncmlNames) / sizeof(kSyncmlNames[0]) == 0x3C - 0x05 + 1);
static_assert(sizeof(kMetinfNames) / sizeof(kMetinfNames[0]) == 0x15 - 0x05 + 1);
static_assert(sizeof(kDevinfNames) / sizeof(kDevinfNames[0]) == 0x2A - 0x05 + 1);

template <std::size_t N>
const char* lookup(const char* const (&names)[N], std::uint8_t tag) {
  if (tag < 0x05 || tag - 0x05u >= N) return nullptr;
  return names[tag - 0x05];
}

}  // namespace

const char* wbxml_element_name(wbxml_vocabulary vocabulary, std::uint8_t page, std::uint8_t tag) {
  if (vocabulary == wbxml_vocabulary::devinf) return page == 0 ? lookup(kDevinfNames, tag) : nullptr;
  if (page == WBXML_PAGE_SYNCML) return lookup(kSyncmlNames, tag);
  if (page == WBXML_PAGE_METINF) return lookup(kMetinfNames, tag);
  return nullptr;
}
