#include "wbxml_dump.h"

#include "syncml_parser.h"
#include "syncml_trace.h"
#include "wbxml_reader.h"

int wsync_dump_document(const unsigned char* data, std::size_t size, std::FILE* out,
                        bool show_credentials) {
  if (wsync_trace::is_devinf_document(data, size)) {
    wsync_trace trace(out, wbxml_vocabulary::devinf, show_credentials);
    trace.begin(data, size);
    wbxml_reader reader;
    const int result = reader.read(data, size, trace);
    trace.finish();
    trace.report(result, reader.position);
    return result;
  }
  wsync_trace trace(out, wbxml_vocabulary::syncml, show_credentials);
  wsync_parser parser;
  parser.set_trace(&trace);
  wsync_message_handler accept_everything;
  return parser.parse(data, size, accept_everything);
}
