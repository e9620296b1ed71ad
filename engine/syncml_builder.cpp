#include "syncml_builder.h"

#include <algorithm>
#include <cstring>

#include "syncml_tokens.h"
#include "wbxml_writer.h"
#include "wsync_auth.h"

namespace {

// Writes a sequence of tokens and keeps the first failure.
class emitter {
 public:
  explicit emitter(wsync_buffer& buffer) : buffer_(buffer) {}

  emitter& reserve(std::uint32_t bytes, std::uint32_t step = WSYNC_GROWTH_STEP) {
    if (result_ == 0) result_ = buffer_.reserve(bytes, step);
    return *this;
  }
  emitter& open(sml_tag tag) { return apply(wbxml_write_open(buffer_, tok(tag))); }
  emitter& open(metinf_tag tag) { return apply(wbxml_write_open(buffer_, tok(tag))); }
  emitter& empty(sml_tag tag) { return apply(wbxml_write_empty(buffer_, tok(tag))); }
  emitter& empty(metinf_tag tag) { return apply(wbxml_write_empty(buffer_, tok(tag))); }
  emitter& end() { return apply(wbxml_write_end(buffer_)); }
  emitter& page(std::uint8_t number) { return apply(wbxml_write_switch_page(buffer_, number)); }
  emitter& text(sml_tag tag, std::string_view value) {
    return apply(wbxml_write_text_element(buffer_, tok(tag), value));
  }
  emitter& text(metinf_tag tag, std::string_view value) {
    return apply(wbxml_write_text_element(buffer_, tok(tag), value));
  }
  emitter& number(sml_tag tag, std::uint32_t value) {
    return apply(wbxml_write_number_element(buffer_, tok(tag), value));
  }
  emitter& number(metinf_tag tag, std::uint32_t value) {
    return apply(wbxml_write_number_element(buffer_, tok(tag), value));
  }
  emitter& opaque(sml_tag tag, const unsigned char* bytes, std::uint32_t count) {
    open(tag);
    apply(wbxml_write_opaque(buffer_, bytes, count));
    return end();
  }
  // <tag><LocURI>uri</LocURI></tag>
  emitter& location(sml_tag tag, std::string_view uri) {
    open(tag);
    text(sml_tag::LocURI, uri);
    return end();
  }
  int result() const { return result_; }

 private:
  emitter& apply(int result) {
    if (result_ == 0) result_ = result;
    return *this;
  }
  wsync_buffer& buffer_;
  int result_ = 0;
};

// Runs a writer; when it fails, the buffer and the counters go back to what
// they were.
template <typename Body>
int guarded(wsync_builder& builder, Body&& body) {
  const std::uint32_t length = builder.output.length;
  const std::uint32_t cmd_id = builder.next_cmd_id;
  const std::uint32_t msg_id = builder.next_msg_id;
  const int result = body();
  if (result != WSYNC_WRITE_OK) {
    builder.output.length = length;
    builder.next_cmd_id = cmd_id;
    builder.next_msg_id = msg_id;
  }
  return result;
}

bool missing(std::string_view text) { return text.data() == nullptr; }

// Length of a text as an inline string writes it (up to its first zero byte).
std::uint32_t inline_length(std::string_view text) {
  const void* zero = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
  return static_cast<std::uint32_t>(zero != nullptr ? static_cast<const char*>(zero) - text.data()
                                                    : text.size());
}

std::uint32_t digit_count(std::uint32_t value) {
  char digits[10];
  return static_cast<std::uint32_t>(wbxml_decimal_digits(value, digits));
}

emitter& write_cmd_id(emitter& out, wsync_builder& builder) {
  return out.number(sml_tag::CmdID, builder.next_cmd_id++);
}

bool is_item_kind(int kind) {
  return kind == WSYNC_CMD_ADD || kind == WSYNC_CMD_REPLACE || kind == WSYNC_CMD_DELETE;
}

sml_tag item_tag(int kind) {
  switch (kind) {
    case WSYNC_CMD_ADD:
      return sml_tag::Add;
    case WSYNC_CMD_REPLACE:
      return sml_tag::Replace;
    default:
      return sml_tag::Delete;
  }
}

}  // namespace

int wsync_write_document_start(wsync_builder& builder) {
  return guarded(builder,
                 [&] { return wbxml_write_header(builder.output, WBXML_PUBLIC_ID_SYNCML_1_1); });
}

int wsync_write_syncml_start(wsync_builder& builder) {
  return wbxml_write_open(builder.output, tok(sml_tag::SyncML));
}

int wsync_write_body_start(wsync_builder& builder) {
  return wbxml_write_open(builder.output, tok(sml_tag::SyncBody));
}

int wsync_write_cred(wsync_builder& builder, const wsync_cred_out& cred) {
  if (missing(cred.data)) return WSYNC_WRITE_MISSING_ARGUMENT;
  const char* scheme = wsync_auth_type(cred.auth_kind);
  return guarded(builder, [&] {
    emitter out(builder.output);
    out.reserve(WSYNC_RESERVE_CRED).open(sml_tag::Cred).open(sml_tag::Meta).page(WBXML_PAGE_METINF);
    out.text(metinf_tag::Format, WSYNC_CRED_FORMAT)
        .text(metinf_tag::Type, scheme)
        .page(WBXML_PAGE_SYNCML)
        .end();
    out.text(sml_tag::Data, cred.data).end();
    return out.result();
  });
}

int wsync_write_sync_hdr(wsync_builder& builder, std::string_view user,
                         const wsync_cred_out* cred) {
  if (missing(user)) return WSYNC_WRITE_MISSING_ARGUMENT;
  if (cred != nullptr && missing(cred->data)) {
    return WSYNC_WRITE_MISSING_ARGUMENT;
  }
  return guarded(builder, [&] {
    emitter out(builder.output);
    out.open(sml_tag::SyncHdr).text(sml_tag::VerDTD, "1.1").text(sml_tag::VerProto, "SyncML/1.1");
    out.text(sml_tag::SessionID, "1").number(sml_tag::MsgID, builder.next_msg_id++);
    out.location(sml_tag::Target, builder.server_url);
    out.open(sml_tag::Source)
        .text(sml_tag::LocURI, builder.device_id)
        .text(sml_tag::LocName, user)
        .end();
    if (out.result() != 0) return out.result();
    if (cred != nullptr) {
      if (int result = wsync_write_cred(builder, *cred); result != 0) return result;
    }
    out.open(sml_tag::Meta).page(WBXML_PAGE_METINF);
    out.number(metinf_tag::MaxMsgSize, WSYNC_DEFAULT_SIZE_LIMIT);
    out.number(metinf_tag::MaxObjSize, WSYNC_MAX_OBJ_SIZE);
    out.page(WBXML_PAGE_SYNCML).end().end();
    return out.result();
  });
}

int wsync_write_cmd_id(wsync_builder& builder) {
  return guarded(builder, [&] {
    emitter out(builder.output);
    return write_cmd_id(out, builder).result();
  });
}

int wsync_write_target(wsync_builder& builder, std::string_view loc_uri) {
  if (missing(loc_uri)) return WSYNC_WRITE_MISSING_ARGUMENT;
  return guarded(builder, [&] {
    emitter out(builder.output);
    return out.reserve(WSYNC_RESERVE_LOCATION).location(sml_tag::Target, loc_uri).result();
  });
}

int wsync_write_source(wsync_builder& builder, std::string_view loc_uri) {
  if (missing(loc_uri)) return WSYNC_WRITE_MISSING_ARGUMENT;
  return guarded(builder, [&] {
    emitter out(builder.output);
    return out.reserve(WSYNC_RESERVE_LOCATION).location(sml_tag::Source, loc_uri).result();
  });
}

int wsync_write_alert(wsync_builder& builder, std::uint32_t code) {
  return guarded(builder, [&] {
    emitter out(builder.output);
    out.reserve(WSYNC_RESERVE_COMMAND).open(sml_tag::Alert);
    write_cmd_id(out, builder).number(sml_tag::Data, code);
    out.open(sml_tag::Item).location(sml_tag::Target, builder.server_url);
    out.location(sml_tag::Source, builder.device_id).end().end();
    return out.result();
  });
}

int wsync_write_store_alert(wsync_builder& builder, std::uint32_t mode,
                            std::string_view remote_name, std::string_view local_name,
                            std::uint32_t last_anchor, std::uint32_t next_anchor) {
  if (missing(remote_name) || missing(local_name)) return WSYNC_WRITE_MISSING_ARGUMENT;
  return guarded(builder, [&] {
    emitter out(builder.output);
    out.reserve(WSYNC_RESERVE_COMMAND).open(sml_tag::Alert);
    write_cmd_id(out, builder).number(sml_tag::Data, mode);
    out.open(sml_tag::Item)
        .location(sml_tag::Target, remote_name)
        .location(sml_tag::Source, local_name);
    out.open(sml_tag::Meta).page(WBXML_PAGE_METINF);
    if (last_anchor == 0 && next_anchor == 0) {
      out.empty(metinf_tag::Anchor);
    } else {
      out.open(metinf_tag::Anchor);
      if (last_anchor != 0) out.number(metinf_tag::Last, last_anchor);
      if (next_anchor != 0) out.number(metinf_tag::Next, next_anchor);
      out.end();
    }
    out.number(metinf_tag::MaxObjSize, WSYNC_MAX_OBJ_SIZE).page(WBXML_PAGE_SYNCML).end();
    out.end().end();
    return out.result();
  });
}

int wsync_write_status(wsync_builder& builder, const wsync_status_out& status) {
  const char* name = wsync_command_name(status.cmd_kind);
  if (name == nullptr) return WSYNC_WRITE_UNKNOWN_ITEM_KIND;
  return guarded(builder, [&] {
    emitter out(builder.output);
    out.reserve(WSYNC_RESERVE_COMMAND).open(sml_tag::Status);
    write_cmd_id(out, builder).text(sml_tag::MsgRef, builder.server_msg_id);
    out.text(sml_tag::CmdRef, status.cmd_ref.empty() ? std::string_view("0") : status.cmd_ref);
    out.text(sml_tag::Cmd, name);
    if (!status.target_ref.empty()) out.text(sml_tag::TargetRef, status.target_ref);
    if (!status.source_ref.empty()) out.text(sml_tag::SourceRef, status.source_ref);
    out.number(sml_tag::Data, status.code).end();
    return out.result();
  });
}

int wsync_write_item_status(wsync_builder& builder, const wsync_status_out& status) {
  const char* name = wsync_command_name(status.cmd_kind);
  if (name == nullptr) return WSYNC_WRITE_UNKNOWN_ITEM_KIND;
  return guarded(builder, [&] {
    emitter out(builder.output);
    out.reserve(WSYNC_RESERVE_SMALL_COMMAND).open(sml_tag::Status);
    write_cmd_id(out, builder).text(sml_tag::MsgRef, builder.server_msg_id);
    if (!status.cmd_ref.empty()) out.text(sml_tag::CmdRef, status.cmd_ref);
    out.text(sml_tag::Cmd, name);
    if (!status.source_ref.empty()) {
      out.text(sml_tag::SourceRef, status.source_ref);
    } else if (!status.target_ref.empty()) {
      out.text(sml_tag::TargetRef, status.target_ref);
    }
    out.number(sml_tag::Data, status.code).end();
    return out.result();
  });
}

int wsync_write_sync_start(wsync_builder& builder, std::string_view remote_name,
                           std::string_view local_name) {
  if (missing(remote_name) || missing(local_name)) return WSYNC_WRITE_MISSING_ARGUMENT;
  return guarded(builder, [&] {
    emitter out(builder.output);
    out.reserve(WSYNC_RESERVE_COMMAND).open(sml_tag::Sync);
    write_cmd_id(out, builder).location(sml_tag::Target, remote_name);
    out.location(sml_tag::Source, local_name);
    return out.result();
  });
}

std::uint32_t wsync_item_command_overhead(const wsync_builder& builder, const wsync_item_out& item,
                                          bool with_size, bool more_data,
                                          std::uint32_t data_length) {
  // Kind token; CmdID; Meta with two page switches, Type and END; Item;
  // Source with LocURI; END of Item; END of the command.
  std::uint32_t size = 1 + (4 + digit_count(builder.next_cmd_id)) +
                       (6 + 4 + inline_length(item.content_type)) + 1 +
                       (6 + inline_length(item.luid)) + 1 + 1;
  if (with_size) size += 4 + digit_count(item.total_length);
  if (item.kind != WSYNC_CMD_DELETE) {
    size += 3 + static_cast<std::uint32_t>(wbxml_mb_u_int32_size(data_length));
  }
  if (more_data) size += 1;
  return size;
}

wsync_item_plan wsync_plan_item_command(const wsync_builder& builder, const wsync_item_out& item,
                                        bool message_has_last_chunk) {
  wsync_item_plan plan;
  const std::uint32_t used = builder.output.length;
  const std::uint32_t free = builder.size_limit > used ? builder.size_limit - used : 0;
  if (free <= WSYNC_ITEM_RESERVE || !is_item_kind(item.kind)) return plan;

  // The reserve is 100 bytes, or the command's own bytes and the message's
  // closing bytes when they need more (a long local id), so that a message
  // never outgrows the limit.
  auto reserve_for = [](std::uint32_t overhead) {
    return std::max<std::uint32_t>(WSYNC_ITEM_RESERVE, overhead + WSYNC_MESSAGE_TAIL);
  };

  if (item.kind == WSYNC_CMD_DELETE) {
    if (wsync_item_command_overhead(builder, item, false, false, 0) + WSYNC_MESSAGE_TAIL <= free) {
      plan.fit = wsync_item_fit::whole;
    }
    return plan;
  }

  const std::uint32_t remaining =
      item.offset < item.total_length ? item.total_length - item.offset : 0;
  const std::uint32_t whole_reserve =
      reserve_for(wsync_item_command_overhead(builder, item, false, false, remaining));
  if (free >= whole_reserve && remaining <= free - whole_reserve) {
    plan.fit = wsync_item_fit::whole;
    plan.chunk_length = remaining;
    return plan;
  }
  if (message_has_last_chunk) return plan;
  const std::uint32_t chunk_reserve =
      reserve_for(wsync_item_command_overhead(builder, item, item.offset == 0, true, free));
  if (free <= chunk_reserve) return plan;
  plan.fit = wsync_item_fit::chunk;
  plan.chunk_length = free - chunk_reserve;
  return plan;
}

int wsync_write_item_command(wsync_builder& builder, const wsync_item_out& item,
                             bool message_has_last_chunk, wsync_item_plan* plan) {
  if (plan != nullptr) *plan = wsync_item_plan{};
  if (!is_item_kind(item.kind)) return WSYNC_WRITE_UNKNOWN_ITEM_KIND;
  if (missing(item.content_type) || missing(item.luid)) return WSYNC_WRITE_MISSING_ARGUMENT;
  if (item.kind != WSYNC_CMD_DELETE && item.data == nullptr && item.total_length != 0) {
    return WSYNC_WRITE_MISSING_ARGUMENT;
  }
  const wsync_item_plan planned = wsync_plan_item_command(builder, item, message_has_last_chunk);
  if (planned.fit == wsync_item_fit::full) return WSYNC_WRITE_OK;

  const bool chunk = planned.fit == wsync_item_fit::chunk;
  const bool with_size = chunk && item.offset == 0;
  const int result = guarded(builder, [&] {
    emitter out(builder.output);
    const std::uint32_t exact =
        wsync_item_command_overhead(builder, item, with_size, chunk, planned.chunk_length) +
        planned.chunk_length;
    out.reserve(exact).open(item_tag(item.kind));
    write_cmd_id(out, builder).open(sml_tag::Meta).page(WBXML_PAGE_METINF);
    out.text(metinf_tag::Type, item.content_type);
    if (with_size) out.number(metinf_tag::Size, item.total_length);
    out.page(WBXML_PAGE_SYNCML).end();
    out.open(sml_tag::Item).location(sml_tag::Source, item.luid);
    if (item.kind != WSYNC_CMD_DELETE) {
      const unsigned char* from = item.data != nullptr ? item.data + item.offset : nullptr;
      out.opaque(sml_tag::Data, from, planned.chunk_length);
    }
    if (chunk) out.empty(sml_tag::MoreData);
    out.end().end();
    return out.result();
  });
  if (result == WSYNC_WRITE_OK && plan != nullptr) *plan = planned;
  return result;
}

int wsync_write_map(wsync_builder& builder, std::string_view remote_name,
                    std::string_view local_name, std::string_view server_id,
                    std::string_view local_id) {
  if (missing(remote_name) || missing(local_name) || missing(server_id) || missing(local_id)) {
    return WSYNC_WRITE_MISSING_ARGUMENT;
  }
  return guarded(builder, [&] {
    emitter out(builder.output);
    out.reserve(WSYNC_RESERVE_SMALL_COMMAND).open(sml_tag::Map);
    write_cmd_id(out, builder).location(sml_tag::Target, remote_name);
    out.location(sml_tag::Source, local_name);
    out.open(sml_tag::MapItem).location(sml_tag::Target, server_id);
    out.location(sml_tag::Source, local_id).end().end();
    return out.result();
  });
}

int wsync_write_final(wsync_builder& builder) {
  return wbxml_write_empty(builder.output, tok(sml_tag::Final));
}

int wsync_write_end(wsync_builder& builder) { return wbxml_write_end(builder.output); }

int wsync_write_message_end(wsync_builder& builder) {
  return guarded(builder, [&] {
    emitter out(builder.output);
    return out.end().end().result();
  });
}
