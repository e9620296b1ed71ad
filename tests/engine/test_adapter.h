#pragma once

// A store adapter for tests: it reports a scripted list of items, applies
// the server's commands to an in-memory store, and records every call.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ws_db_adapter.h"

namespace qm::test {

struct test_item {
  std::string luid;
  std::string data;
  std::uint32_t stamp = 0;
};

// A scripted answer of add_item, replace_item or delete_item.
struct test_answer {
  int result = WS_DB_OK;
  std::int32_t status = 200;
};

class test_adapter : public ws_db_adapter {
 public:
  // Items that next_item reports, in this order.
  std::vector<test_item> items;
  // What next_item returns after the last item (1, 2, 3 or a failure).
  int end_result = WS_DB_NO_MORE_ITEMS;
  // When set, next_item returns `stop_result` instead of reporting the item
  // at index `stop_at`.
  std::size_t stop_at = static_cast<std::size_t>(-1);
  int stop_result = WS_DB_FAILED;
  // Hands items as copies from the C allocator with the owned flag set.
  bool hand_owned = false;

  // Answers for the server's commands, taken in order; without one the
  // command succeeds (status 201 for Add, 200 otherwise).
  std::deque<test_answer> answers;

  // The store as the server's commands left it: LUID to item text.
  std::map<std::string, std::string> store;
  // Every call in order: "next first", "next", "add <data>", "replace <luid> <data>",
  // "delete <luid>".
  std::vector<std::string> calls;
  int next_calls = 0;

  int next_item(ws_db_item* item, bool first) override {
    ++next_calls;
    calls.push_back(first ? "next first" : "next");
    if (first) position_ = 0;
    if (position_ == stop_at) return stop_result;
    if (position_ >= items.size()) return end_result;
    const test_item& source = items[position_++];
    if (hand_owned) {
      item->data = copy(source.data);
      item->luid = copy(source.luid);
      item->owned = 1;
    } else {
      item->data = source.data.data();
      item->luid = source.luid.data();
    }
    item->data_length = static_cast<std::uint32_t>(source.data.size());
    item->luid_length = static_cast<std::uint32_t>(source.luid.size());
    item->stamp = source.stamp;
    item->status = 200;
    return WS_DB_OK;
  }

  int add_item(ws_db_item* item) override {
    const std::string data = text(item->data, item->data_length);
    calls.push_back("add " + data);
    const test_answer answer = take({WS_DB_OK, 201});
    item->status = answer.status;
    if (answer.result != WS_DB_OK) return answer.result;
    new_luid_ = "new-" + std::to_string(++added_);
    store[new_luid_] = data;
    item->luid = new_luid_.data();
    item->luid_length = static_cast<std::uint32_t>(new_luid_.size());
    item->stamp = stamp_of(data);
    return WS_DB_OK;
  }

  int replace_item(ws_db_item* item) override {
    const std::string luid = text(item->luid, item->luid_length);
    const std::string data = text(item->data, item->data_length);
    calls.push_back("replace " + luid + " " + data);
    const test_answer answer = take({WS_DB_OK, 200});
    item->status = answer.status;
    if (answer.result != WS_DB_OK) return answer.result;
    store[luid] = data;
    item->stamp = stamp_of(data);
    return WS_DB_OK;
  }

  int delete_item(ws_db_item* item) override {
    const std::string luid = text(item->luid, item->luid_length);
    calls.push_back("delete " + luid);
    const test_answer answer = take({WS_DB_OK, 200});
    item->status = answer.status;
    if (answer.result != WS_DB_OK) return answer.result;
    store.erase(luid);
    return WS_DB_OK;
  }

  // The stamp the adapter gives an item it stored.
  static std::uint32_t stamp_of(const std::string& data) {
    std::uint32_t sum = 7;
    for (const char c : data) sum = sum * 31 + static_cast<unsigned char>(c);
    return sum;
  }

  // Calls other than next_item.
  std::vector<std::string> applied() const {
    std::vector<std::string> result;
    for (const std::string& call : calls) {
      if (call.rfind("next", 0) != 0) result.push_back(call);
    }
    return result;
  }

 private:
  static const char* copy(const std::string& text) {
    char* bytes = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    return bytes;
  }
  static std::string text(const char* bytes, std::uint32_t length) {
    return bytes != nullptr ? std::string(bytes, length) : std::string();
  }
  test_answer take(test_answer fallback) {
    if (answers.empty()) return fallback;
    const test_answer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::size_t position_ = 0;
  int added_ = 0;
  std::string new_luid_;
};

}  // namespace qm::test
