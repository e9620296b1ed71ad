#pragma once

// Token numbers of the SyncML, MetInf and DevInf WBXML code pages, and the
// element names the diagnostic trace prints.

#include <cstdint>

constexpr std::uint8_t WBXML_PAGE_SYNCML = 0;
constexpr std::uint8_t WBXML_PAGE_METINF = 1;

// Code page 0 of SyncML 1.1 (with the 1.2 additions up to Correlator).
enum class sml_tag : std::uint8_t {
  Add = 0x05, Alert = 0x06, Archive = 0x07, Atomic = 0x08, Chal = 0x09, Cmd = 0x0A,
  CmdID = 0x0B, CmdRef = 0x0C, Copy = 0x0D, Cred = 0x0E, Data = 0x0F, Delete = 0x10,
  Exec = 0x11, Final = 0x12, Get = 0x13, Item = 0x14, Lang = 0x15, LocName = 0x16,
  LocURI = 0x17, Map = 0x18, MapItem = 0x19, Meta = 0x1A, MsgID = 0x1B, MsgRef = 0x1C,
  NoResp = 0x1D, NoResults = 0x1E, Put = 0x1F, Replace = 0x20, RespURI = 0x21,
  Results = 0x22, Search = 0x23, Sequence = 0x24, SessionID = 0x25, SftDel = 0x26,
  Source = 0x27, SourceRef = 0x28, Status = 0x29, Sync = 0x2A, SyncBody = 0x2B,
  SyncHdr = 0x2C, SyncML = 0x2D, Target = 0x2E, TargetRef = 0x2F, VerDTD = 0x31,
  VerProto = 0x32, NumberOfChanges = 0x33, MoreData = 0x34, Field = 0x35, Filter = 0x36,
  Record = 0x37, FilterType = 0x38, SourceParent = 0x39, TargetParent = 0x3A, Move = 0x3B,
  Correlator = 0x3C,
};

// Code page 1: MetInf.
enum class metinf_tag : std::uint8_t {
  Anchor = 0x05, EMI = 0x06, Format = 0x07, FreeID = 0x08, FreeMem = 0x09, Last = 0x0A,
  Mark = 0x0B, MaxMsgSize = 0x0C, Mem = 0x0D, MetInf = 0x0E, Next = 0x0F, NextNonce = 0x10,
  SharedMem = 0x11, Size = 0x12, Type = 0x13, Version = 0x14, MaxObjSize = 0x15,
};

// Code page 0 of a DevInf 1.1 document.
enum class devinf_tag : std::uint8_t {
  CTCap = 0x05, CTType = 0x06, DataStore = 0x07, DataType = 0x08, DevID = 0x09,
  DevInf = 0x0A, DevTyp = 0x0B, DisplayName = 0x0C, DSMem = 0x0D, Ext = 0x0E, FwV = 0x0F,
  HwV = 0x10, Man = 0x11, MaxGUIDSize = 0x12, MaxID = 0x13, MaxMem = 0x14, Mod = 0x15,
  OEM = 0x16, ParamName = 0x17, PropName = 0x18, Rx = 0x19, RxPref = 0x1A, SharedMem = 0x1B,
  Size = 0x1C, SourceRef = 0x1D, SwV = 0x1E, SyncCap = 0x1F, SyncType = 0x20, Tx = 0x21,
  TxPref = 0x22, ValEnum = 0x23, VerCT = 0x24, VerDTD = 0x25, XNam = 0x26, XVal = 0x27,
  UTC = 0x28, SupportNumberOfChanges = 0x29, SupportLargeObjs = 0x2A,
};

constexpr std::uint8_t tok(sml_tag tag) { return static_cast<std::uint8_t>(tag); }
constexpr std::uint8_t tok(metinf_tag tag) { return static_cast<std::uint8_t>(tag); }
constexpr std::uint8_t tok(devinf_tag tag) { return static_cast<std::uint8_t>(tag); }

// Which vocabulary a document uses.
enum class wbxml_vocabulary : std::uint8_t { syncml, devinf };

// Name of an element token in a code page, or null when the page has no
// element with that token.
const char* wbxml_element_name(wbxml_vocabulary vocabulary, std::uint8_t page, std::uint8_t tag);
