#include "syncml_devinf_commands.h"

#include "devinf.h"
#include "syncml_tokens.h"
#include "wbxml_writer.h"

namespace {

// Writes the elements of one command and keeps the first failure; when the
// command fails, the output and the counters go back to where they were.
class command_writer {
 public:
  explicit command_writer(wsync_builder& builder)
      : builder_(builder),
        length_(builder.output.length),
        cmd_id_(builder.next_cmd_id),
        msg_id_(builder.next_msg_id) {}

  command_writer& reserve(std::uint32_t bytes) { return apply(builder_.output.reserve(bytes)); }
  command_writer& open(sml_tag tag) { return apply(wbxml_write_open(builder_.output, tok(tag))); }
  command_writer& end() { return apply(wbxml_write_end(builder_.output)); }
  command_writer& text(sml_tag tag, std::string_view value) {
    return apply(wbxml_write_text_element(builder_.output, tok(tag), value));
  }
  command_writer& cmd_id() {
    return apply(
        wbxml_write_number_element(builder_.output, tok(sml_tag::CmdID), builder_.next_cmd_id++));
  }
  // Meta with the MetInf Type of device information.
  command_writer& devinf_meta() {
    open(sml_tag::Meta).apply(wbxml_write_switch_page(builder_.output, WBXML_PAGE_METINF));
    apply(wbxml_write_text_element(builder_.output, tok(metinf_tag::Type), WSYNC_DEVINF_TYPE));
    return apply(wbxml_write_switch_page(builder_.output, WBXML_PAGE_SYNCML)).end();
  }
  // <tag><LocURI>uri</LocURI></tag>
  command_writer& location(sml_tag tag, std::string_view uri) {
    return open(tag).text(sml_tag::LocURI, uri).end();
  }
  command_writer& devinf_data(std::uint32_t type_bits) {
    return apply(wsync_write_devinf(builder_, type_bits));
  }

  // The command's result, after undoing a failed command.
  int finish() {
    if (result_ != WSYNC_WRITE_OK) {
      builder_.output.length = length_;
      builder_.next_cmd_id = cmd_id_;
      builder_.next_msg_id = msg_id_;
    }
    return result_;
  }

 private:
  command_writer& apply(int result) {
    if (result_ == WSYNC_WRITE_OK) result_ = result;
    return *this;
  }
  wsync_builder& builder_;
  std::uint32_t length_;
  std::uint32_t cmd_id_;
  std::uint32_t msg_id_;
  int result_ = WSYNC_WRITE_OK;
};

}  // namespace

int wsync_write_devinf_put(wsync_builder& builder, std::uint32_t type_bits) {
  if ((type_bits & WSYNC_DEVINF_STORE_BITS) == 0) return WSYNC_WRITE_OK;
  command_writer out(builder);
  out.reserve(WSYNC_RESERVE_SMALL_COMMAND).open(sml_tag::Put).cmd_id().devinf_meta();
  out.open(sml_tag::Item).location(sml_tag::Source, WSYNC_DEVINF_URI);
  out.devinf_data(type_bits).end().end();
  return out.finish();
}

int wsync_write_devinf_get(wsync_builder& builder) {
  command_writer out(builder);
  out.reserve(WSYNC_RESERVE_SMALL_COMMAND).open(sml_tag::Get).cmd_id().devinf_meta();
  out.open(sml_tag::Item).location(sml_tag::Target, WSYNC_DEVINF_URI).end().end();
  return out.finish();
}

int wsync_write_devinf_results(wsync_builder& builder, std::string_view get_cmd_id,
                               std::string_view get_target) {
  command_writer out(builder);
  out.reserve(WSYNC_RESERVE_RESULTS).open(sml_tag::Results).cmd_id();
  out.text(sml_tag::MsgRef, builder.server_msg_id);
  if (!get_cmd_id.empty()) out.text(sml_tag::CmdRef, get_cmd_id);
  out.devinf_meta();
  if (!get_target.empty()) out.text(sml_tag::TargetRef, get_target);
  out.open(sml_tag::Item).location(sml_tag::Source, WSYNC_DEVINF_URI);
  out.devinf_data(WSYNC_DEVINF_RESULTS_TYPE_BITS).end().end();
  return out.finish();
}
