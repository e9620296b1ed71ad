#include "syncml_wbxml.h"

namespace qm::service {

bool wbxml_decode(std::string_view, Element&, std::string& error) {
  error = "WBXML is not available in this build";
  return false;
}

std::string wbxml_encode(const Element&, uint32_t) { return {}; }

size_t wbxml_element_size(const Element&) { return 0; }

}  // namespace qm::service
