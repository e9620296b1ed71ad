#include "devinf.h"

#include <array>
#include <cstddef>

#include "syncml_tokens.h"
#include "wbxml.h"
#include "wbxml_writer.h"

namespace {

constexpr const char kVerDTD[] = "1.1";
constexpr const char kManufacturer[] = "Tessarine Network Ltd.";
constexpr const char kModel[] = "RUDede VaviRO Rorida dez32";
constexpr const char kOem[] = "Tessarine Network Ltd.";
constexpr const char kSoftwareVersion[] = "1.8";
constexpr const char kDeviceType[] = "smartphone";
constexpr const char kMaxGuidSize[] = "128";
constexpr const char* kSyncTypes[] = {"1", "2", "3", "4", "5", "6"};

// A property of a content type with its ValEnum or ParamName entries (no
// property has both); unused slots are null.
struct devinf_property {
  const char* name;
  devinf_tag child_tag;
  std::array<const char*, 8> children;
};

constexpr devinf_tag kValue = devinf_tag::ValEnum;
constexpr devinf_tag kParam = devinf_tag::ParamName;

constexpr devinf_property kVcardProperties[] = {
    {"BEGIN", kValue, {"VCARD"}},
    {"END", kValue, {"VCARD"}},
    {"VERSION", kValue, {"2.1"}},
    {"N", kValue, {}},
    {"FN", kValue, {}},
    {"TEL", kParam, {"HOME", "WORK", "VOICE", "FAX", "CELL", "PAGER", "CAR", "PREF"}},
    {"ADR", kParam, {"HOME", "WORK", "POSTAL"}},
    {"TITLE", kValue, {}},
    {"ORG", kValue, {}},
    {"BDAY", kValue, {}},
    {"CATEGORIES", kValue, {}},
    {"PHOTO", kValue, {}},
    {"URL", kParam, {"HOME", "WORK"}},
    {"EMAIL", kParam, {"INTERNET", "PREF"}},
    {"X-ASSISTANT-TEL", kValue, {}},
    {"X-RADIO-TEL", kValue, {}},
    {"X-ANNIVERSARY", kValue, {}},
    {"X-OFFICE-LOCATION", kValue, {}},
    {"X-ASSISTANT-NAME", kValue, {}},
    {"X-SPOUSE", kValue, {}},
    {"X-CHILDREN", kValue, {}},
};

constexpr devinf_property kVcalendarProperties[] = {
    {"BEGIN", kValue, {"VCALENDAR", "VEVENT", "VTODO"}},
    {"END", kValue, {"VCALENDAR", "VEVENT", "VTODO"}},
    {"VERSION", kValue, {"1.0"}},
    {"SUMMARY", kValue, {}},
    {"LOCATION", kValue, {}},
    {"DTSTART", kValue, {}},
    {"DTEND", kValue, {}},
    {"DURATION", kValue, {}},
    {"PRIORITY", kValue, {}},
    {"STATUS", kValue, {}},
    {"CATEGORIES", kValue, {}},
    {"DUE", kValue, {}},
    {"RRULE", kValue, {}},
    {"X-EPOCAGENDAENTRYTYPE", kValue, {}},
};

// clang-format off
constexpr devinf_property kVmessageProperties[] = {
    {"BEGIN", kValue, {"VMESSAGE"}},
    {"END", kValue, {"VMESSAGE"}},
    {"VERSION", kValue, {"3.0"}},
    {"FOLDER", kValue, {}},
    {"SENDER", kValue, {}},
    {"SENDNAME", kValue, {}},
    {"SENDDATE", kValue, {}},
    {"INFORMATION", kValue, {}},
};
// clang-format on

// One data store and the capabilities of its content type, in document order.
struct devinf_store {
  std::uint32_t type_bits;  // any of them selects the store
  const char* name;         // SourceRef and DisplayName
  const char* content_type;
  const char* content_version;
  const devinf_property* properties;
  std::size_t property_count;
};

constexpr devinf_store kStores[] = {
    {1, "contacts", "text/x-vcard", "2.1", kVcardProperties, std::size(kVcardProperties)},
    {2 | 64, "events", "text/x-vcalendar", "1.0", kVcalendarProperties,
     std::size(kVcalendarProperties)},
    {4, "sms", "text/x-vmessage", "3.0", kVmessageProperties, std::size(kVmessageProperties)},
};

// Writes the tokens of one document and keeps the first failure.
class devinf_writer {
 public:
  explicit devinf_writer(wsync_buffer& out) : out_(out) {}

  devinf_writer& open(devinf_tag tag) { return apply(wbxml_write_open(out_, tok(tag))); }
  devinf_writer& empty(devinf_tag tag) { return apply(wbxml_write_empty(out_, tok(tag))); }
  devinf_writer& end() { return apply(wbxml_write_end(out_)); }
  devinf_writer& text(devinf_tag tag, std::string_view value) {
    return apply(wbxml_write_text_element(out_, tok(tag), value));
  }
  // Rx-Pref or Tx-Pref: CTType and VerCT.
  devinf_writer& preferred(devinf_tag tag, const devinf_store& store) {
    open(tag).text(devinf_tag::CTType, store.content_type);
    return text(devinf_tag::VerCT, store.content_version).end();
  }
  int result() const { return result_; }

 private:
  devinf_writer& apply(int result) {
    if (result_ == WSYNC_WRITE_OK) result_ = result;
    return *this;
  }
  wsync_buffer& out_;
  int result_ = WSYNC_WRITE_OK;
};

bool selected(const devinf_store& store, std::uint32_t type_bits) {
  return (store.type_bits & type_bits) != 0;
}

void write_data_store(devinf_writer& out, const devinf_store& store) {
  out.open(devinf_tag::DataStore)
      .text(devinf_tag::SourceRef, store.name)
      .text(devinf_tag::DisplayName, store.name)
      .text(devinf_tag::MaxGUIDSize, kMaxGuidSize)
      .preferred(devinf_tag::RxPref, store)
      .preferred(devinf_tag::TxPref, store);
  out.open(devinf_tag::SyncCap);
  for (const char* sync_type : kSyncTypes) out.text(devinf_tag::SyncType, sync_type);
  out.end().end();
}

void write_capabilities(devinf_writer& out, const devinf_store& store) {
  out.text(devinf_tag::CTType, store.content_type);
  for (std::size_t i = 0; i < store.property_count; ++i) {
    const devinf_property& property = store.properties[i];
    out.text(devinf_tag::PropName, property.name);
    for (const char* child : property.children) {
      if (child == nullptr) break;
      out.text(property.child_tag, child);
    }
  }
}

}  // namespace

int wsync_build_devinf(wsync_buffer& document, std::uint32_t type_bits,
                       std::string_view device_id) {
  if (int result = document.create(WSYNC_DEVINF_DOCUMENT_CAPACITY); result != WSYNC_WRITE_OK) {
    return result;
  }
  devinf_writer out(document);
  int result = wbxml_write_header(document, WBXML_PUBLIC_ID_DEVINF_1_1);
  if (result == WSYNC_WRITE_OK) {
    out.open(devinf_tag::DevInf)
        .text(devinf_tag::VerDTD, kVerDTD)
        .text(devinf_tag::Man, kManufacturer)
        .text(devinf_tag::Mod, kModel)
        .text(devinf_tag::OEM, kOem)
        .text(devinf_tag::SwV, kSoftwareVersion)
        .text(devinf_tag::DevID, device_id)
        .text(devinf_tag::DevTyp, kDeviceType)
        .empty(devinf_tag::UTC)
        .empty(devinf_tag::SupportLargeObjs)
        .empty(devinf_tag::SupportNumberOfChanges);
    for (const devinf_store& store : kStores) {
      if (selected(store, type_bits)) write_data_store(out, store);
    }
    out.open(devinf_tag::CTCap);
    for (const devinf_store& store : kStores) {
      if (selected(store, type_bits)) write_capabilities(out, store);
    }
    out.end().end();
    result = out.result();
  }
  if (result != WSYNC_WRITE_OK) document.release();
  return result;
}

int wsync_write_devinf(wsync_builder& builder, std::uint32_t type_bits) {
  wsync_buffer document;
  if (int result = wsync_build_devinf(document, type_bits, builder.device_id);
      result != WSYNC_WRITE_OK) {
    return result;
  }
  wsync_buffer& out = builder.output;
  const std::uint32_t length = out.length;
  const std::uint32_t needed = document.length > WSYNC_RESERVE_DEVINF - WSYNC_DEVINF_DATA_OVERHEAD
                                   ? document.length + WSYNC_DEVINF_DATA_OVERHEAD
                                   : WSYNC_RESERVE_DEVINF;
  int result = out.reserve(needed, WSYNC_RESERVE_DEVINF);
  if (result == WSYNC_WRITE_OK) result = wbxml_write_open(out, tok(sml_tag::Data));
  if (result == WSYNC_WRITE_OK) result = wbxml_write_opaque(out, document.data, document.length);
  if (result == WSYNC_WRITE_OK) result = wbxml_write_end(out);
  if (result != WSYNC_WRITE_OK) out.length = length;
  return result;
}
