#include "syncml_codec.h"

#include "http_message.h"
#include "syncml_wbxml.h"
#include "syncml_xml.h"

namespace qm::service {
namespace {

std::string_view version_of(const Element& root) { return root.text_at({tags::kSyncHdr, tags::kVerDTD}); }

}  // namespace

std::string_view message_content_type(WireFormat format) {
  return format == WireFormat::kWbxml ? "application/vnd.syncml+wbxml" : "application/vnd.syncml+xml";
}

std::string_view devinf_content_type(WireFormat format) {
  return format == WireFormat::kWbxml ? "application/vnd.syncml-devinf+wbxml" : "application/vnd.syncml-devinf+xml";
}

std::optional<WireFormat> wire_format_of(std::string_view content_type) {
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  if (iequals(type, "application/vnd.syncml+wbxml")) return WireFormat::kWbxml;
  if (iequals(type, "application/vnd.syncml+xml")) return WireFormat::kXml;
  return std::nullopt;
}

bool decode_message(std::string_view bytes, WireFormat format, Element& root, std::string& error) {
  bool too_large = false;
  return decode_message(bytes, format, root, error, DecodeLimits::for_input(bytes.size()), too_large);
}

bool decode_message(std::string_view bytes, WireFormat format, Element& root, std::string& error,
                    const DecodeLimits& limits, bool& too_large) {
  bool ok = format == WireFormat::kWbxml ? wbxml_decode(bytes, root, error, limits, too_large)
                                         : xml_decode(bytes, root, error, limits, too_large);
  if (!ok) return false;
  if (root.tag != tags::kSyncML) {
    error = "the document is not SyncML";
    return false;
  }
  return true;
}

std::string encode_message(const Element& root, WireFormat format) {
  std::string_view version = version_of(root);
  if (format == WireFormat::kWbxml) {
    uint32_t id = version == "1.0" ? kPublicIdSyncml10 : version == "1.2" ? kPublicIdSyncml12 : kPublicIdSyncml11;
    return wbxml_encode(root, id);
  }
  std::string_view ns = version == "1.0" ? "SYNCML:SYNCML1.0" : version == "1.2" ? "SYNCML:SYNCML1.2" : "SYNCML:SYNCML1.1";
  return xml_encode(root, ns);
}

size_t encoded_size(const Element& element, WireFormat format) {
  return format == WireFormat::kWbxml ? wbxml_element_size(element) : xml_element_size(element);
}

std::string encode_devinf(const Element& devinf, WireFormat format) {
  return format == WireFormat::kWbxml ? wbxml_encode(devinf, kPublicIdDevinf11) : xml_encode(devinf, "syncml:devinf");
}

bool decode_devinf(std::string_view bytes, Element& devinf, std::string& error) {
  size_t first = bytes.find_first_not_of(" \t\r\n");
  bool ok = (first != std::string_view::npos && bytes[first] == '<') ? xml_decode(bytes, devinf, error)
                                                                    : wbxml_decode(bytes, devinf, error);
  if (!ok) return false;
  if (devinf.tag != tags::kDevDevInf) {
    error = "the document is not device information";
    return false;
  }
  return true;
}

}  // namespace qm::service
