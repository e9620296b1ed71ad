#pragma once

// Expected DevInf documents, written by hand from the document's byte
// layout: each token is the DevInf 1.1 code-page number (with 0x40 for an
// element with content), each text an inline string. Also the XML the
// same documents decode to.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "wbxml_test_util.h"

namespace qm::test::devinf {

// <token>text</token>: the token, the inline string, END.
inline bytes el(const char* token, std::string_view text) {
  return cat({hex(token), str(text), hex("01")});
}

// Header (version 1.2, public id 0xFD4, UTF-8, no string table), DevInf,
// the device's identity and the three flags without content.
inline bytes device_part(std::string_view device_id) {
  return cat({hex("02 9F 54 6A 00"),                   //
              hex("4A"),                               // DevInf
              el("65", "1.1"),                         // VerDTD
              el("51", "Tessarine Network Ltd."),      // Man
              el("55", "RUDede VaviRO Rorida dez32"),  // Mod
              el("56", "Tessarine Network Ltd."),      // OEM
              el("5E", "1.8"),                         // SwV
              el("49", device_id),                     // DevID
              el("4B", "smartphone"),                  // DevTyp
              hex("28 2A 29")});  // UTC, SupportLargeObjs, SupportNumberOfChanges
}

// DataStore: SourceRef, DisplayName, MaxGUIDSize, Rx-Pref, Tx-Pref, SyncCap.
inline bytes data_store(std::string_view name, std::string_view type, std::string_view version) {
  const bytes preferred = cat({el("46", type), el("64", version), hex("01")});
  return cat({hex("47"), el("5D", name), el("4C", name), el("52", "128"),  //
              hex("5A"), preferred, hex("62"), preferred,                  //
              hex("5F"), el("60", "1"), el("60", "2"), el("60", "3"), el("60", "4"), el("60", "5"),
              el("60", "6"), hex("01"),  // SyncCap
              hex("01")});               // DataStore
}

inline bytes contacts_store() { return data_store("contacts", "text/x-vcard", "2.1"); }
inline bytes events_store() { return data_store("events", "text/x-vcalendar", "1.0"); }
inline bytes sms_store() { return data_store("sms", "text/x-vmessage", "3.0"); }

// PropName (58) with its ValEnum (63) or ParamName (57) entries.
constexpr char kValEnum[] = "63";
constexpr char kParamName[] = "57";
inline bytes prop(std::string_view name, const char* child_token = kValEnum,
                  std::initializer_list<std::string_view> children = {}) {
  bytes out = el("58", name);
  for (std::string_view child : children) out = cat({out, el(child_token, child)});
  return out;
}

// CTType (46), then the properties.
inline bytes vcard_capabilities() {
  return cat(
      {el("46", "text/x-vcard"),
       prop("BEGIN", kValEnum, {"VCARD"}),
       prop("END", kValEnum, {"VCARD"}),
       prop("VERSION", kValEnum, {"2.1"}),
       prop("N"),
       prop("FN"),
       prop("TEL", kParamName, {"HOME", "WORK", "VOICE", "FAX", "CELL", "PAGER", "CAR", "PREF"}),
       prop("ADR", kParamName, {"HOME", "WORK", "POSTAL"}),
       prop("TITLE"),
       prop("ORG"),
       prop("BDAY"),
       prop("CATEGORIES"),
       prop("PHOTO"),
       prop("URL", kParamName, {"HOME", "WORK"}),
       prop("EMAIL", kParamName, {"INTERNET", "PREF"}),
       prop("X-ASSISTANT-TEL"),
       prop("X-RADIO-TEL"),
       prop("X-ANNIVERSARY"),
       prop("X-OFFICE-LOCATION"),
       prop("X-ASSISTANT-NAME"),
       prop("X-SPOUSE"),
       prop("X-CHILDREN")});
}

inline bytes vcalendar_capabilities() {
  return cat({el("46", "text/x-vcalendar"),
              prop("BEGIN", kValEnum, {"VCALENDAR", "VEVENT", "VTODO"}),
              prop("END", kValEnum, {"VCALENDAR", "VEVENT", "VTODO"}),
              prop("VERSION", kValEnum, {"1.0"}), prop("SUMMARY"), prop("LOCATION"),
              prop("DTSTART"), prop("DTEND"), prop("DURATION"), prop("PRIORITY"), prop("STATUS"),
              prop("CATEGORIES"), prop("DUE"), prop("RRULE"), prop("X-EPOCAGENDAENTRYTYPE")});
}

inline bytes vmessage_capabilities() {
  return cat({el("46", "text/x-vmessage"), prop("BEGIN", kValEnum, {"VMESSAGE"}),
              prop("END", kValEnum, {"VMESSAGE"}), prop("VERSION", kValEnum, {"3.0"}),
              prop("FOLDER"), prop("SENDER"), prop("SENDNAME"), prop("SENDDATE"),
              prop("INFORMATION")});
}

// A whole document: the data stores, then CTCap (45) with the capabilities,
// END of CTCap, END of DevInf.
inline bytes document(std::string_view device_id, const bytes& stores, const bytes& capabilities) {
  return cat({device_part(device_id), stores, hex("45"), capabilities, hex("01 01")});
}

// The documents of the five main selections.
inline bytes contacts_document(std::string_view device_id) {
  return document(device_id, contacts_store(), vcard_capabilities());
}
inline bytes events_document(std::string_view device_id) {
  return document(device_id, events_store(), vcalendar_capabilities());
}
inline bytes full_document(std::string_view device_id) {
  return document(device_id, cat({contacts_store(), events_store(), sms_store()}),
                  cat({vcard_capabilities(), vcalendar_capabilities(), vmessage_capabilities()}));
}

// The same documents as wbxml2xml prints them in its compact mode.
inline std::string xml_element(std::string_view name, std::string_view text) {
  return "<" + std::string(name) + ">" + std::string(text) + "</" + std::string(name) + ">";
}

inline constexpr char kXmlProlog[] =
    "<?xml version=\"1.0\"?><!DOCTYPE DevInf PUBLIC \"-//SYNCML//DTD DevInf 1.1//EN\" "
    "\"http://www.syncml.org/docs/devinf_v11_20020215.dtd\">";

inline std::string xml_device_part(std::string_view device_id) {
  return "<DevInf xmlns=\"syncml:devinf\"><VerDTD>1.1</VerDTD>"
         "<Man>Tessarine Network Ltd.</Man><Mod>RUDede VaviRO Rorida dez32</Mod>"
         "<OEM>Tessarine Network Ltd.</OEM><SwV>1.8</SwV>" +
         xml_element("DevID", device_id) +
         "<DevTyp>smartphone</DevTyp><UTC/><SupportLargeObjs/><SupportNumberOfChanges/>";
}

inline std::string xml_data_store(std::string_view name, std::string_view type,
                                  std::string_view version) {
  const std::string preferred = xml_element("CTType", type) + xml_element("VerCT", version);
  return "<DataStore>" + xml_element("SourceRef", name) + xml_element("DisplayName", name) +
         "<MaxGUIDSize>128</MaxGUIDSize><Rx-Pref>" + preferred + "</Rx-Pref><Tx-Pref>" + preferred +
         "</Tx-Pref><SyncCap><SyncType>1</SyncType><SyncType>2</SyncType><SyncType>3</SyncType>"
         "<SyncType>4</SyncType><SyncType>5</SyncType><SyncType>6</SyncType></SyncCap>"
         "</DataStore>";
}

inline std::string xml_contacts_store() {
  return xml_data_store("contacts", "text/x-vcard", "2.1");
}
inline std::string xml_events_store() {
  return xml_data_store("events", "text/x-vcalendar", "1.0");
}
inline std::string xml_sms_store() { return xml_data_store("sms", "text/x-vmessage", "3.0"); }

inline std::string xml_vcard_capabilities() {
  return "<CTType>text/x-vcard</CTType>"
         "<PropName>BEGIN</PropName><ValEnum>VCARD</ValEnum>"
         "<PropName>END</PropName><ValEnum>VCARD</ValEnum>"
         "<PropName>VERSION</PropName><ValEnum>2.1</ValEnum>"
         "<PropName>N</PropName><PropName>FN</PropName>"
         "<PropName>TEL</PropName><ParamName>HOME</ParamName><ParamName>WORK</ParamName>"
         "<ParamName>VOICE</ParamName><ParamName>FAX</ParamName><ParamName>CELL</ParamName>"
         "<ParamName>PAGER</ParamName><ParamName>CAR</ParamName><ParamName>PREF</ParamName>"
         "<PropName>ADR</PropName><ParamName>HOME</ParamName><ParamName>WORK</ParamName>"
         "<ParamName>POSTAL</ParamName>"
         "<PropName>TITLE</PropName><PropName>ORG</PropName><PropName>BDAY</PropName>"
         "<PropName>CATEGORIES</PropName><PropName>PHOTO</PropName>"
         "<PropName>URL</PropName><ParamName>HOME</ParamName><ParamName>WORK</ParamName>"
         "<PropName>EMAIL</PropName><ParamName>INTERNET</ParamName><ParamName>PREF</ParamName>"
         "<PropName>X-ASSISTANT-TEL</PropName><PropName>X-RADIO-TEL</PropName>"
         "<PropName>X-ANNIVERSARY</PropName><PropName>X-OFFICE-LOCATION</PropName>"
         "<PropName>X-ASSISTANT-NAME</PropName><PropName>X-SPOUSE</PropName>"
         "<PropName>X-CHILDREN</PropName>";
}

inline std::string xml_vcalendar_capabilities() {
  return "<CTType>text/x-vcalendar</CTType>"
         "<PropName>BEGIN</PropName><ValEnum>VCALENDAR</ValEnum><ValEnum>VEVENT</ValEnum>"
         "<ValEnum>VTODO</ValEnum>"
         "<PropName>END</PropName><ValEnum>VCALENDAR</ValEnum><ValEnum>VEVENT</ValEnum>"
         "<ValEnum>VTODO</ValEnum>"
         "<PropName>VERSION</PropName><ValEnum>1.0</ValEnum>"
         "<PropName>SUMMARY</PropName><PropName>LOCATION</PropName><PropName>DTSTART</PropName>"
         "<PropName>DTEND</PropName><PropName>DURATION</PropName><PropName>PRIORITY</PropName>"
         "<PropName>STATUS</PropName><PropName>CATEGORIES</PropName><PropName>DUE</PropName>"
         "<PropName>RRULE</PropName><PropName>X-EPOCAGENDAENTRYTYPE</PropName>";
}

inline std::string xml_vmessage_capabilities() {
  return "<CTType>text/x-vmessage</CTType>"
         "<PropName>BEGIN</PropName><ValEnum>VMESSAGE</ValEnum>"
         "<PropName>END</PropName><ValEnum>VMESSAGE</ValEnum>"
         "<PropName>VERSION</PropName><ValEnum>3.0</ValEnum>"
         "<PropName>FOLDER</PropName><PropName>SENDER</PropName><PropName>SENDNAME</PropName>"
         "<PropName>SENDDATE</PropName><PropName>INFORMATION</PropName>";
}

// The DevInf element; a document starts with the prolog.
inline std::string xml_devinf(std::string_view device_id, const std::string& stores,
                              const std::string& capabilities) {
  return xml_device_part(device_id) + stores + "<CTCap>" + capabilities + "</CTCap></DevInf>";
}

inline std::string xml_contacts_devinf(std::string_view device_id) {
  return xml_devinf(device_id, xml_contacts_store(), xml_vcard_capabilities());
}
inline std::string xml_events_devinf(std::string_view device_id) {
  return xml_devinf(device_id, xml_events_store(), xml_vcalendar_capabilities());
}
inline std::string xml_full_devinf(std::string_view device_id) {
  return xml_devinf(
      device_id, xml_contacts_store() + xml_events_store() + xml_sms_store(),
      xml_vcard_capabilities() + xml_vcalendar_capabilities() + xml_vmessage_capabilities());
}

}  // namespace qm::test::devinf
