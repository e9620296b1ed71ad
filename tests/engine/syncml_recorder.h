#pragma once

// A message handler for tests that writes every collected record as one
// line of text, so a whole walk compares with one list of expected lines.

#include <string>
#include <vector>

#include "syncml_parser.h"

namespace qm::test {

class record_lines : public wsync_message_handler {
 public:
  std::vector<std::string> lines;
  int fail_on_status = 0;  // the n-th Status handler fails with 55

  int header(const wsync_received& m, const wsync_header_record& r) override {
    lines.push_back("header target=" + t(m, r.target) + " source=" + t(m, r.source) +
                    " msgid=" + t(m, r.msg_id) + " resp=" + t(m, r.resp_uri) +
                    " max=" + t(m, r.max_msg_size_text) + "(" + std::to_string(r.max_msg_size) +
                    ")" + " noresp=" + b(r.no_resp));
    return 0;
  }
  int status(const wsync_received& m, const wsync_status_record& r) override {
    std::string line = "status cmd=" + t(m, r.cmd) + "(" + std::to_string(r.cmd_kind) + ")" +
                       " ref=" + t(m, r.cmd_ref) + "(" + std::to_string(r.cmd_ref_number) + ")" +
                       " data=" + t(m, r.data) + "(" + std::to_string(r.code) + ")" +
                       " sref=" + t(m, r.source_ref) + " tref=" + t(m, r.target_ref);
    if (r.has_chal) {
      line += " chal type=" + t(m, r.chal_type) + "(" + std::to_string(r.chal_auth_kind) + ")" +
              " format=" + t(m, r.chal_format) + " nonce=" + t(m, r.next_nonce);
    }
    lines.push_back(line);
    return (fail_on_status != 0 && ++statuses_ == fail_on_status) ? 55 : 0;
  }
  int command(const wsync_received& m, const wsync_command_record& r) override {
    lines.push_back(command_line(m, r));
    return 0;
  }
  int sync(const wsync_received& m, const wsync_command_record& r, const wsync_item_command* items,
           std::size_t count) override {
    lines.push_back(command_line(m, r) + " changes=" + t(m, r.number_of_changes_text) + "(" +
                    std::to_string(r.number_of_changes) + ") items=" + std::to_string(count));
    for (std::size_t i = 0; i < count; ++i) {
      const wsync_item_command& c = items[i];
      lines.push_back("  item " + std::to_string(c.kind) + " id=" + t(m, c.cmd_id) +
                      " src=" + t(m, c.source) + " tgt=" + t(m, c.target) +
                      " type=" + t(m, c.type) + " en=" + b(c.type_encrypted) +
                      " size=" + t(m, c.size_text) + "(" + std::to_string(c.size) + "," +
                      b(c.has_size) + ")" + " more=" + b(c.more_data) + " data=" + t(m, c.data));
    }
    return 0;
  }
  int final_flag(const wsync_received&) override {
    lines.push_back("final");
    return 0;
  }
  int body_end(const wsync_received&) override {
    lines.push_back("end");
    return 0;
  }

 private:
  static std::string t(const wsync_received& m, const wsync_text_ref& ref) {
    return ref.present ? "'" + std::string(m.text(ref)) + "'" : "-";
  }
  static std::string b(bool value) { return value ? "1" : "0"; }
  static std::string command_line(const wsync_received& m, const wsync_command_record& r) {
    return "command " + std::to_string(r.kind) + " id=" + t(m, r.cmd_id) + " data=" + t(m, r.data) +
           "(" + std::to_string(r.data_number) + ")" + " tgt=" + t(m, r.target) +
           " src=" + t(m, r.source) + " noresp=" + b(r.no_resp);
  }
  int statuses_ = 0;
};

}  // namespace qm::test
