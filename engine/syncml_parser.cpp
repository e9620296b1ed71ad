#include "syncml_parser.h"

#include <exception>

#include "syncml_tokens.h"
#include "wsync_auth.h"
#include "wsync_buffer.h"
#include "wsync_debug.h"

int wsync_message_handler::header(const wsync_received&, const wsync_header_record&) { return 0; }
int wsync_message_handler::status(const wsync_received&, const wsync_status_record&) { return 0; }
int wsync_message_handler::command(const wsync_received&, const wsync_command_record&) { return 0; }
int wsync_message_handler::sync(const wsync_received&, const wsync_command_record&,
                                const wsync_item_command*, std::size_t) {
  return 0;
}
int wsync_message_handler::final_flag(const wsync_received&) { return 0; }
int wsync_message_handler::body_end(const wsync_received&) { return 0; }

// What an open element means to the walk.
enum wsync_parser::role : std::uint8_t {
  R_DOCUMENT,  // outside the root
  R_SKIP,      // ignored with its whole subtree
  R_FIELD,     // its text is collected into fields_[depth]
  R_FLAG,      // its presence sets *flags_[depth]
  R_SYNCML,
  R_HDR,
  R_HDR_TARGET,
  R_HDR_SOURCE,
  R_HDR_META,
  R_BODY,
  R_FINAL,
  R_STATUS,
  R_CHAL,
  R_CHAL_META,
  R_CMD,  // Alert, Get, Put, Results
  R_CMD_ITEM,
  R_CMD_ITEM_TARGET,
  R_CMD_ITEM_SOURCE,
  R_SYNC,
  R_SYNC_TARGET,
  R_SYNC_SOURCE,
  R_ITEM_CMD,  // Add, Replace, Delete inside a Sync
  R_ITEM_CMD_META,
  R_ITEM,
  R_ITEM_TARGET,
  R_ITEM_SOURCE,
  R_ITEM_META,
};

namespace {

bool is(const wbxml_element& element, sml_tag tag) {
  return element.page == WBXML_PAGE_SYNCML && element.tag == tok(tag);
}

bool is(const wbxml_element& element, metinf_tag tag) {
  return element.page == WBXML_PAGE_METINF && element.tag == tok(tag);
}

wsync_command_kind body_command_kind(const wbxml_element& element) {
  if (element.page != WBXML_PAGE_SYNCML) return WSYNC_CMD_NONE;
  switch (static_cast<sml_tag>(element.tag)) {
    case sml_tag::Alert:
      return WSYNC_CMD_ALERT;
    case sml_tag::Get:
      return WSYNC_CMD_GET;
    case sml_tag::Put:
      return WSYNC_CMD_PUT;
    case sml_tag::Results:
      return WSYNC_CMD_RESULTS;
    default:
      return WSYNC_CMD_NONE;
  }
}

std::uint8_t chal_auth_kind(std::string_view type) {
  return wsync_auth_kind_of_type(type.data(), type.size());
}

wsync_command_kind item_command_kind(const wbxml_element& element) {
  if (element.page != WBXML_PAGE_SYNCML) return WSYNC_CMD_NONE;
  switch (static_cast<sml_tag>(element.tag)) {
    case sml_tag::Add:
      return WSYNC_CMD_ADD;
    case sml_tag::Replace:
      return WSYNC_CMD_REPLACE;
    case sml_tag::Delete:
      return WSYNC_CMD_DELETE;
    default:
      return WSYNC_CMD_NONE;
  }
}

}  // namespace

wsync_parser::wsync_parser() {
  items_.reserve(64);
  scratch_.reserve(256);
  if (wsync_debug_enabled()) trace_ = &stdout_trace_;
}

void wsync_parser::collect(std::uint8_t depth, wsync_text_ref* field) { fields_[depth] = field; }

void wsync_parser::flag(std::uint8_t depth, bool* target) { flags_[depth] = target; }

wsync_parser::role wsync_parser::child_role(role parent, const wbxml_element& e) {
  const std::uint8_t d = e.depth;
  switch (parent) {
    case R_DOCUMENT:
      return is(e, sml_tag::SyncML) ? R_SYNCML : R_SKIP;
    case R_SYNCML:
      if (is(e, sml_tag::SyncHdr)) {
        header_ = wsync_header_record{};
        return R_HDR;
      }
      return is(e, sml_tag::SyncBody) ? R_BODY : R_SKIP;
    case R_HDR:
      if (is(e, sml_tag::MsgID)) return collect(d, &header_.msg_id), R_FIELD;
      if (is(e, sml_tag::RespURI)) return collect(d, &header_.resp_uri), R_FIELD;
      if (is(e, sml_tag::NoResp)) return flag(d, &header_.no_resp), R_FLAG;
      if (is(e, sml_tag::Target)) return R_HDR_TARGET;
      if (is(e, sml_tag::Source)) return R_HDR_SOURCE;
      if (is(e, sml_tag::Meta)) return R_HDR_META;
      return R_SKIP;
    case R_HDR_TARGET:
      if (is(e, sml_tag::LocURI)) return collect(d, &header_.target), R_FIELD;
      return R_SKIP;
    case R_HDR_SOURCE:
      if (is(e, sml_tag::LocURI)) return collect(d, &header_.source), R_FIELD;
      return R_SKIP;
    case R_HDR_META:
      if (is(e, metinf_tag::MaxMsgSize)) return collect(d, &header_.max_msg_size_text), R_FIELD;
      if (is(e, metinf_tag::MetInf)) return R_HDR_META;
      return R_SKIP;
    case R_BODY: {
      if (is(e, sml_tag::Status)) {
        status_ = wsync_status_record{};
        return R_STATUS;
      }
      if (is(e, sml_tag::Sync)) {
        sync_ = wsync_command_record{};
        sync_.kind = WSYNC_CMD_SYNC;
        items_.clear();
        return R_SYNC;
      }
      if (is(e, sml_tag::Final)) return R_FINAL;
      const wsync_command_kind kind = body_command_kind(e);
      if (kind != WSYNC_CMD_NONE) {
        command_ = wsync_command_record{};
        command_.kind = kind;
        return R_CMD;
      }
      return R_SKIP;
    }
    case R_STATUS:
      if (is(e, sml_tag::Cmd)) return collect(d, &status_.cmd), R_FIELD;
      if (is(e, sml_tag::CmdRef)) return collect(d, &status_.cmd_ref), R_FIELD;
      if (is(e, sml_tag::Data)) return collect(d, &status_.data), R_FIELD;
      if (is(e, sml_tag::SourceRef)) return collect(d, &status_.source_ref), R_FIELD;
      if (is(e, sml_tag::TargetRef)) return collect(d, &status_.target_ref), R_FIELD;
      if (is(e, sml_tag::Chal)) {
        status_.has_chal = true;
        return R_CHAL;
      }
      return R_SKIP;
    case R_CHAL:
      return is(e, sml_tag::Meta) ? R_CHAL_META : R_SKIP;
    case R_CHAL_META:
      if (is(e, metinf_tag::Type)) return collect(d, &status_.chal_type), R_FIELD;
      if (is(e, metinf_tag::Format)) return collect(d, &status_.chal_format), R_FIELD;
      if (is(e, metinf_tag::NextNonce)) return collect(d, &status_.next_nonce), R_FIELD;
      if (is(e, metinf_tag::MetInf)) return R_CHAL_META;
      return R_SKIP;
    case R_CMD:
      if (is(e, sml_tag::CmdID)) return collect(d, &command_.cmd_id), R_FIELD;
      if (is(e, sml_tag::Data)) return collect(d, &command_.data), R_FIELD;
      if (is(e, sml_tag::NoResp)) return flag(d, &command_.no_resp), R_FLAG;
      if (is(e, sml_tag::Item)) return R_CMD_ITEM;
      return R_SKIP;
    case R_CMD_ITEM:
      if (is(e, sml_tag::Target)) return R_CMD_ITEM_TARGET;
      if (is(e, sml_tag::Source)) return R_CMD_ITEM_SOURCE;
      return R_SKIP;
    case R_CMD_ITEM_TARGET:
      if (is(e, sml_tag::LocURI)) return collect(d, &command_.target), R_FIELD;
      return R_SKIP;
    case R_CMD_ITEM_SOURCE:
      if (is(e, sml_tag::LocURI)) return collect(d, &command_.source), R_FIELD;
      return R_SKIP;
    case R_SYNC: {
      if (is(e, sml_tag::CmdID)) return collect(d, &sync_.cmd_id), R_FIELD;
      if (is(e, sml_tag::NoResp)) return flag(d, &sync_.no_resp), R_FLAG;
      if (is(e, sml_tag::NumberOfChanges))
        return collect(d, &sync_.number_of_changes_text), R_FIELD;
      if (is(e, sml_tag::Target)) return R_SYNC_TARGET;
      if (is(e, sml_tag::Source)) return R_SYNC_SOURCE;
      const wsync_command_kind kind = item_command_kind(e);
      if (kind != WSYNC_CMD_NONE) {
        item_template_ = wsync_item_command{};
        item_template_.kind = kind;
        items_in_command_ = 0;
        return R_ITEM_CMD;
      }
      return R_SKIP;
    }
    case R_SYNC_TARGET:
      if (is(e, sml_tag::LocURI)) return collect(d, &sync_.target), R_FIELD;
      return R_SKIP;
    case R_SYNC_SOURCE:
      if (is(e, sml_tag::LocURI)) return collect(d, &sync_.source), R_FIELD;
      return R_SKIP;
    case R_ITEM_CMD:
      if (is(e, sml_tag::CmdID)) return collect(d, &item_template_.cmd_id), R_FIELD;
      if (is(e, sml_tag::Meta)) return R_ITEM_CMD_META;
      if (is(e, sml_tag::Item)) {
        item_ = item_template_;
        ++items_in_command_;
        return R_ITEM;
      }
      return R_SKIP;
    case R_ITEM_CMD_META:
      if (is(e, metinf_tag::Type)) return collect(d, &item_template_.type), R_FIELD;
      if (is(e, metinf_tag::Size)) return collect(d, &item_template_.size_text), R_FIELD;
      if (is(e, metinf_tag::MetInf)) return R_ITEM_CMD_META;
      return R_SKIP;
    case R_ITEM:
      if (is(e, sml_tag::Target)) return R_ITEM_TARGET;
      if (is(e, sml_tag::Source)) return R_ITEM_SOURCE;
      if (is(e, sml_tag::Data)) return collect(d, &item_.data), R_FIELD;
      if (is(e, sml_tag::MoreData)) return flag(d, &item_.more_data), R_FLAG;
      if (is(e, sml_tag::Meta)) return R_ITEM_META;
      return R_SKIP;
    case R_ITEM_TARGET:
      if (is(e, sml_tag::LocURI)) return collect(d, &item_.target), R_FIELD;
      return R_SKIP;
    case R_ITEM_SOURCE:
      if (is(e, sml_tag::LocURI)) return collect(d, &item_.source), R_FIELD;
      return R_SKIP;
    case R_ITEM_META:
      if (is(e, metinf_tag::Type)) return collect(d, &item_.type), R_FIELD;
      if (is(e, metinf_tag::Size)) return collect(d, &item_.size_text), R_FIELD;
      if (is(e, metinf_tag::MetInf)) return R_ITEM_META;
      return R_SKIP;
    case R_SKIP:
    case R_FIELD:
    case R_FLAG:
    case R_FINAL:
      return R_SKIP;
  }
  return R_SKIP;
}

int wsync_parser::parse(const unsigned char* data, std::size_t size,
                        wsync_message_handler& handler) {
  message_ = wsync_received{data, size};
  handler_ = &handler;
  final_ = false;
  roles_[0] = R_DOCUMENT;
  items_.clear();
  scratch_.clear();
  if (trace_ != nullptr) trace_->begin(data, size);
  const int result = reader_.read(data, size, *this);
  if (trace_ != nullptr) {
    trace_->finish();
    trace_->report(result, reader_.position);
  }
  items_.clear();
  handler_ = nullptr;
  return result;
}

const wsync_received& wsync_parser::current() {
  message_.scratch = scratch_.data();
  return message_;
}

int wsync_parser::element_start(const wbxml_element& element) {
  if (trace_ != nullptr) trace_->element_start(element);
  has_piece_[element.depth] = false;
  roles_[element.depth] = child_role(static_cast<role>(roles_[element.depth - 1]), element);
  return 0;
}

int wsync_parser::element_content(const wbxml_element& element) {
  if (trace_ != nullptr) trace_->element_content(element);
  const std::uint8_t depth = element.depth;
  if (roles_[depth] != R_FIELD) return 0;
  wsync_text_ref& field = *fields_[depth];
  if (!has_piece_[depth]) {
    has_piece_[depth] = true;
    field = wsync_text_ref{element.content_position, element.content_length, true, false};
    return 0;
  }
  // A text in several pieces: join them in the scratch buffer. The pieces of
  // one element arrive together, so its text is at the scratch buffer's end.
  const char* body = reinterpret_cast<const char*>(message_.data);
  try {
    if (!field.joined) {
      const std::size_t start = scratch_.size();
      scratch_.append(body + field.position, field.length);
      field.position = static_cast<std::uint32_t>(start);
      field.joined = true;
    }
    scratch_.append(body + element.content_position, element.content_length);
  } catch (const std::exception&) {
    return WSYNC_WRITE_NO_MEMORY;
  }
  if (scratch_.size() > 0xFFFFFFFFu) return WSYNC_WRITE_NO_MEMORY;
  field.length += element.content_length;
  return 0;
}

int wsync_parser::close_item(const wsync_item_command& closed) {
  wsync_item_command item = closed;
  item.has_size = item.size_text.present;
  item.size = wsync_read_decimal(current().text(item.size_text));
  if (item.more_data && !item.has_size) item.size = item.data.length;
  item.type_encrypted = wsync_prefix_matches(current().text(item.type), "en");
  try {
    items_.push_back(item);
  } catch (const std::exception&) {
    return WSYNC_WRITE_NO_MEMORY;
  }
  return 0;
}

int wsync_parser::element_end(const wbxml_element& element) {
  if (trace_ != nullptr) trace_->element_end(element);
  const std::uint8_t depth = element.depth;
  switch (static_cast<role>(roles_[depth])) {
    case R_FIELD:
      if (!has_piece_[depth]) *fields_[depth] = wsync_text_ref{0, 0, true, false};
      return 0;
    case R_FLAG:
      *flags_[depth] = true;
      return 0;
    case R_HDR: {
      const wsync_received& message = current();
      header_.max_msg_size = wsync_read_decimal(message.text(header_.max_msg_size_text));
      return handler_->header(message, header_);
    }
    case R_STATUS: {
      const wsync_received& message = current();
      status_.cmd_kind = wsync_match_command(message.text(status_.cmd));
      status_.cmd_ref_number = wsync_read_decimal(message.text(status_.cmd_ref));
      status_.code = wsync_read_decimal(message.text(status_.data));
      status_.chal_auth_kind =
          status_.has_chal ? chal_auth_kind(message.text(status_.chal_type)) : 0;
      return handler_->status(message, status_);
    }
    case R_CMD: {
      const wsync_received& message = current();
      command_.data_number = wsync_read_decimal(message.text(command_.data));
      return handler_->command(message, command_);
    }
    case R_ITEM:
      return close_item(item_);
    case R_ITEM_CMD:
      return items_in_command_ == 0 ? close_item(item_template_) : 0;
    case R_SYNC: {
      const wsync_received& message = current();
      sync_.number_of_changes = wsync_read_decimal(message.text(sync_.number_of_changes_text));
      const int result = handler_->sync(message, sync_, items_.data(), items_.size());
      items_.clear();
      return result;
    }
    case R_FINAL:
      final_ = true;
      return handler_->final_flag(current());
    case R_BODY:
      return handler_->body_end(current());
    default:
      return 0;
  }
}
