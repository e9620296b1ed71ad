#pragma once

// A status handle for tests that writes every call as one line of text, in
// call order: "init_sent", "slow_sync 1", "server_db_change 1 add k1 201", ...

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "wsync_status_handle.h"

namespace qm::test {

class recording_status : public wsync_status_handle {
 public:
  std::vector<std::string> calls;

  void init_sent() override { add("init_sent"); }
  void slow_sync(int type_bit) override { add("slow_sync", type_bit); }
  void url_redirected() override { add("url_redirected"); }
  void auth_refused() override { add("auth_refused"); }
  void auth_accepted() override { add("auth_accepted"); }
  void send_begin() override { add("send_begin"); }
  void send_end() override { add("send_end"); }
  void refresh_required(int type_bit) override { add("refresh_required", type_bit); }
  void db_accepted(int type_bit) override { add("db_accepted", type_bit); }
  void db_refused(int type_bit) override { add("db_refused", type_bit); }
  void large_object_failed() override { add("large_object_failed"); }
  void next_item_failed(int type_bit) override { add("next_item_failed", type_bit); }
  void adapter_failed(int type_bit) override { add("adapter_failed", type_bit); }
  void local_db_change(int type_bit, int kind, const char*, std::uint32_t, int status) override {
    add("local_db_change " + std::to_string(type_bit) + " " + kind_name(kind) + " " +
        std::to_string(status));
  }
  void server_db_change(int type_bit, int kind, const char* id, std::uint32_t id_length,
                        int status) override {
    add("server_db_change " + std::to_string(type_bit) + " " + kind_name(kind) + " " +
        (id != nullptr ? std::string(id, id_length) : std::string("-")) + " " +
        std::to_string(status));
  }
  void decode_failed() override { add("decode_failed"); }
  void unknown_database() override { add("unknown_database"); }
  void device_full(int type_bit) override { add("device_full", type_bit); }

  // How many calls start with `prefix`.
  std::size_t count(const std::string& prefix) const {
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  bool has(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // The calls whose text starts with one of the prefixes, in order.
  std::vector<std::string> only(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> result;
    for (const std::string& call : calls) {
      for (const char* prefix : prefixes) {
        if (call.rfind(prefix, 0) == 0) {
          result.push_back(call);
          break;
        }
      }
    }
    return result;
  }

 private:
  static std::string kind_name(int kind) {
    switch (kind) {
      case WSYNC_KIND_ADD:
        return "add";
      case WSYNC_KIND_REPLACE:
        return "replace";
      case WSYNC_KIND_DELETE:
        return "delete";
      default:
        return "kind" + std::to_string(kind);
    }
  }
  void add(std::string call) { calls.push_back(std::move(call)); }
  void add(const char* call, int type_bit) {
    calls.push_back(std::string(call) + " " + std::to_string(type_bit));
  }
};

}  // namespace qm::test
