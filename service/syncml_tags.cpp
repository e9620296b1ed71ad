#include "syncml_tags.h"

#include <array>

namespace qm::service {
namespace {

// Names by token, starting at token 0x05; an empty name is a token without
// an element.
constexpr std::array<std::string_view, 56> kSyncmlNames = {
    "Add",        "Alert",     "Archive",  "Atomic",    "Chal",           "Cmd",      "CmdID",
    "CmdRef",     "Copy",      "Cred",     "Data",      "Delete",         "Exec",     "Final",
    "Get",        "Item",      "Lang",     "LocName",   "LocURI",         "Map",      "MapItem",
    "Meta",       "MsgID",     "MsgRef",   "NoResp",    "NoResults",      "Put",      "Replace",
    "RespURI",    "Results",   "Search",   "Sequence",  "SessionID",      "SftDel",   "Source",
    "SourceRef",  "Status",    "Sync",     "SyncBody",  "SyncHdr",        "SyncML",   "Target",
    "TargetRef",  "",          "VerDTD",   "VerProto",  "NumberOfChanges", "MoreData", "Field",
    "Filter",     "Record",    "FilterType", "SourceParent", "TargetParent", "Move", "Correlator"};

constexpr std::array<std::string_view, 17> kMetinfNames = {
    "Anchor", "EMI",  "Format",    "FreeID", "FreeMem", "Last", "Mark",    "MaxMsgSize", "Mem",
    "MetInf", "Next", "NextNonce", "SharedMem", "Size", "Type", "Version", "MaxObjSize"};

constexpr std::array<std::string_view, 38> kDevinfNames = {
    "CTCap",      "CTType",   "DataStore",   "DataType",  "DevID",      "DevInf",     "DevTyp",
    "DisplayName", "DSMem",   "Ext",         "FwV",       "HwV",        "Man",        "MaxGUIDSize",
    "MaxID",      "MaxMem",   "Mod",         "OEM",       "ParamName",  "PropName",   "Rx",
    "Rx-Pref",    "SharedMem", "Size",       "SourceRef", "SwV",        "SyncCap",    "SyncType",
    "Tx",         "Tx-Pref",  "ValEnum",     "VerCT",     "VerDTD",     "XNam",       "XVal",
    "UTC",        "SupportNumberOfChanges", "SupportLargeObjs"};

constexpr uint8_t kFirstToken = 0x05;

template <size_t N>
std::string_view lookup(const std::array<std::string_view, N>& names, uint8_t token) {
  if (token < kFirstToken || token - kFirstToken >= static_cast<int>(N)) return {};
  return names[token - kFirstToken];
}

template <size_t N>
std::optional<uint8_t> find(const std::array<std::string_view, N>& names, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<uint8_t>(kFirstToken + i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view tag_name(Tag tag) {
  switch (tag.space) {
    case TagSpace::kSyncml: return lookup(kSyncmlNames, tag.token);
    case TagSpace::kMetinf: return lookup(kMetinfNames, tag.token);
    case TagSpace::kDevinf: return lookup(kDevinfNames, tag.token);
  }
  return {};
}

std::optional<Tag> tag_from_name(TagSpace space, std::string_view name) {
  std::optional<uint8_t> token;
  switch (space) {
    case TagSpace::kSyncml: token = find(kSyncmlNames, name); break;
    case TagSpace::kMetinf: token = find(kMetinfNames, name); break;
    case TagSpace::kDevinf: token = find(kDevinfNames, name); break;
  }
  if (!token) return std::nullopt;
  return Tag{space, *token};
}

std::string_view tag_space_namespace(TagSpace space) {
  switch (space) {
    case TagSpace::kSyncml: return "SYNCML:SYNCML1.1";
    case TagSpace::kMetinf: return "syncml:metinf";
    case TagSpace::kDevinf: return "syncml:devinf";
  }
  return {};
}

}  // namespace qm::service
