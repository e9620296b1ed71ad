#pragma once

// What the run tools print: each event of a run as it arrives (a counter
// event only when its counts changed), the result with its English text,
// and each store's counters.

#include <cstdint>
#include <string>

#include "win32/types.h"

class ws_db_adapter;

class run_event_printer {
 public:
  // Prints "event NAME ..." for one event; counter events whose counts equal
  // the last printed ones of their kind are left out.
  void print(WPARAM event, LPARAM parameter);

 private:
  std::string last_local_;
  std::string last_server_;
};

// Row `row` of the language table in English, from the language library
// beside the running program; empty when it cannot be loaded.
std::string english_text(int row);

// "result 0x0000 no error" or "result 0xBC08 <text>" (eight digits for the
// driver's 0xF... codes).
void print_result(std::uint32_t code, const std::string& text);

// One line of a store's counters; the expected count only when the server
// named one.
void print_store_counters(const char* kind, const ws_db_adapter& adapter);

// Why `url` cannot be used (only http:// is spoken), or empty.
std::string url_scheme_problem(const std::string& url);
