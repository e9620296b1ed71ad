#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::service {

// The vocabularies a SyncML message uses: the SyncML and MetInf code pages of
// the message document and the device-information vocabulary (a document of
// its own in WBXML, an inline subtree in XML).
enum class TagSpace : uint8_t { kSyncml = 0, kMetinf = 1, kDevinf = 2 };

struct Tag {
  TagSpace space = TagSpace::kSyncml;
  uint8_t token = 0;
  friend constexpr bool operator==(Tag, Tag) = default;
};

namespace tags {
constexpr Tag syncml(uint8_t t) { return {TagSpace::kSyncml, t}; }
constexpr Tag metinf(uint8_t t) { return {TagSpace::kMetinf, t}; }
constexpr Tag devinf(uint8_t t) { return {TagSpace::kDevinf, t}; }

inline constexpr Tag kAdd = syncml(0x05);
inline constexpr Tag kAlert = syncml(0x06);
inline constexpr Tag kArchive = syncml(0x07);
inline constexpr Tag kAtomic = syncml(0x08);
inline constexpr Tag kChal = syncml(0x09);
inline constexpr Tag kCmd = syncml(0x0A);
inline constexpr Tag kCmdID = syncml(0x0B);
inline constexpr Tag kCmdRef = syncml(0x0C);
inline constexpr Tag kCopy = syncml(0x0D);
inline constexpr Tag kCred = syncml(0x0E);
inline constexpr Tag kData = syncml(0x0F);
inline constexpr Tag kDelete = syncml(0x10);
inline constexpr Tag kExec = syncml(0x11);
inline constexpr Tag kFinal = syncml(0x12);
inline constexpr Tag kGet = syncml(0x13);
inline constexpr Tag kItem = syncml(0x14);
inline constexpr Tag kLang = syncml(0x15);
inline constexpr Tag kLocName = syncml(0x16);
inline constexpr Tag kLocURI = syncml(0x17);
inline constexpr Tag kMap = syncml(0x18);
inline constexpr Tag kMapItem = syncml(0x19);
inline constexpr Tag kMeta = syncml(0x1A);
inline constexpr Tag kMsgID = syncml(0x1B);
inline constexpr Tag kMsgRef = syncml(0x1C);
inline constexpr Tag kNoResp = syncml(0x1D);
inline constexpr Tag kNoResults = syncml(0x1E);
inline constexpr Tag kPut = syncml(0x1F);
inline constexpr Tag kReplace = syncml(0x20);
inline constexpr Tag kRespURI = syncml(0x21);
inline constexpr Tag kResults = syncml(0x22);
inline constexpr Tag kSearch = syncml(0x23);
inline constexpr Tag kSequence = syncml(0x24);
inline constexpr Tag kSessionID = syncml(0x25);
inline constexpr Tag kSftDel = syncml(0x26);
inline constexpr Tag kSource = syncml(0x27);
inline constexpr Tag kSourceRef = syncml(0x28);
inline constexpr Tag kStatus = syncml(0x29);
inline constexpr Tag kSync = syncml(0x2A);
inline constexpr Tag kSyncBody = syncml(0x2B);
inline constexpr Tag kSyncHdr = syncml(0x2C);
inline constexpr Tag kSyncML = syncml(0x2D);
inline constexpr Tag kTarget = syncml(0x2E);
inline constexpr Tag kTargetRef = syncml(0x2F);
inline constexpr Tag kVerDTD = syncml(0x31);
inline constexpr Tag kVerProto = syncml(0x32);
inline constexpr Tag kNumberOfChanges = syncml(0x33);
inline constexpr Tag kMoreData = syncml(0x34);
inline constexpr Tag kMove = syncml(0x3B);

inline constexpr Tag kMetAnchor = metinf(0x05);
inline constexpr Tag kMetEMI = metinf(0x06);
inline constexpr Tag kMetFormat = metinf(0x07);
inline constexpr Tag kMetFreeID = metinf(0x08);
inline constexpr Tag kMetFreeMem = metinf(0x09);
inline constexpr Tag kMetLast = metinf(0x0A);
inline constexpr Tag kMetMark = metinf(0x0B);
inline constexpr Tag kMetMaxMsgSize = metinf(0x0C);
inline constexpr Tag kMetMem = metinf(0x0D);
inline constexpr Tag kMetMetInf = metinf(0x0E);
inline constexpr Tag kMetNext = metinf(0x0F);
inline constexpr Tag kMetNextNonce = metinf(0x10);
inline constexpr Tag kMetSharedMem = metinf(0x11);
inline constexpr Tag kMetSize = metinf(0x12);
inline constexpr Tag kMetType = metinf(0x13);
inline constexpr Tag kMetVersion = metinf(0x14);
inline constexpr Tag kMetMaxObjSize = metinf(0x15);

inline constexpr Tag kDevCTCap = devinf(0x05);
inline constexpr Tag kDevCTType = devinf(0x06);
inline constexpr Tag kDevDataStore = devinf(0x07);
inline constexpr Tag kDevDataType = devinf(0x08);
inline constexpr Tag kDevDevID = devinf(0x09);
inline constexpr Tag kDevDevInf = devinf(0x0A);
inline constexpr Tag kDevDevTyp = devinf(0x0B);
inline constexpr Tag kDevDisplayName = devinf(0x0C);
inline constexpr Tag kDevDSMem = devinf(0x0D);
inline constexpr Tag kDevExt = devinf(0x0E);
inline constexpr Tag kDevFwV = devinf(0x0F);
inline constexpr Tag kDevHwV = devinf(0x10);
inline constexpr Tag kDevMan = devinf(0x11);
inline constexpr Tag kDevMaxGUIDSize = devinf(0x12);
inline constexpr Tag kDevMaxID = devinf(0x13);
inline constexpr Tag kDevMaxMem = devinf(0x14);
inline constexpr Tag kDevMod = devinf(0x15);
inline constexpr Tag kDevOEM = devinf(0x16);
inline constexpr Tag kDevParamName = devinf(0x17);
inline constexpr Tag kDevPropName = devinf(0x18);
inline constexpr Tag kDevRx = devinf(0x19);
inline constexpr Tag kDevRxPref = devinf(0x1A);
inline constexpr Tag kDevSharedMem = devinf(0x1B);
inline constexpr Tag kDevSize = devinf(0x1C);
inline constexpr Tag kDevSourceRef = devinf(0x1D);
inline constexpr Tag kDevSwV = devinf(0x1E);
inline constexpr Tag kDevSyncCap = devinf(0x1F);
inline constexpr Tag kDevSyncType = devinf(0x20);
inline constexpr Tag kDevTx = devinf(0x21);
inline constexpr Tag kDevTxPref = devinf(0x22);
inline constexpr Tag kDevValEnum = devinf(0x23);
inline constexpr Tag kDevVerCT = devinf(0x24);
inline constexpr Tag kDevVerDTD = devinf(0x25);
inline constexpr Tag kDevXNam = devinf(0x26);
inline constexpr Tag kDevXVal = devinf(0x27);
inline constexpr Tag kDevUTC = devinf(0x28);
inline constexpr Tag kDevSupportNumberOfChanges = devinf(0x29);
inline constexpr Tag kDevSupportLargeObjs = devinf(0x2A);
}  // namespace tags

// Element name of a tag ("" when the token has no element in its space).
std::string_view tag_name(Tag tag);

// Tag of an element name in a space, if the space has it.
std::optional<Tag> tag_from_name(TagSpace space, std::string_view name);

// The XML namespace text of a space ("SYNCML:SYNCML1.1", "syncml:metinf",
// "syncml:devinf").
std::string_view tag_space_namespace(TagSpace space);

}  // namespace qm::service
