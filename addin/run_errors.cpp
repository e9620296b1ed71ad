/*
 * Chooses how a failed run is shown and builds the error report payload. show_run_error asks
 * error_text_for, which maps the code to a language row or to one of two markers. It then either
 * shows the row's text or calls build_error_report. build_error_report makes a report with
 * make_error_report, passes it to the error report window and frees it when the call returns.
 */
#include "run_errors.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "library_bridge.h"
#include "pc_sync.h"
#include "run_error_text.h"
#include "win32/message_box.h"
#include "windows_version.h"

namespace {

// Capacity of the payload buffer; items that would go past it are left out.
constexpr std::size_t kPayloadSize = 8192;

char* heap_copy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Null fields of the account are written as empty texts.
std::string text_of(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

run_error_text error_text_for(std::uint32_t code) {
  const int row = run_error_text_row(code);
  // The report marker leaves the text empty; the silent marker gives neither text nor report.
  if (row == kRunErrorReport) return {true, {}};
  if (row == kRunErrorSilent) return {false, {}};
  return {false, language_text(row)};
}

error_report make_error_report(const pc_sync* run, std::uint32_t code) {
  error_report report{};
  report.result_code = static_cast<std::int32_t>(code);
  report.payload = static_cast<char*>(std::calloc(kPayloadSize, 1));
  std::size_t length = 0;
  // Appends bytes while they fit the payload buffer.
  auto put = [&](const void* bytes, std::size_t size) {
    // An item that does not fit whole is dropped, not cut, and a smaller later item may still go
    // in; with no buffer, nothing is written and payload_length stays 0.
    if (report.payload == nullptr || size > kPayloadSize - length) return;
    std::memcpy(report.payload + length, bytes, size);
    length += size;
  };
  // Each text carries its NUL, so the fields follow each other as NUL-terminated strings.
  auto put_text = [&](const std::string& text) { put(text.c_str(), text.size() + 1); };
  if (run != nullptr) {
    const wsync_account& account = run->account();
    report.user = heap_copy(text_of(account.user));
    put_text(text_of(account.user));
    put_text(text_of(account.device_id));
    put_text(text_of(account.server_url));
    const wsync_db_config& contacts = run->registration(PC_SYNC_CONTACTS);
    put_text(std::to_string(contacts.sync_mode));
    put_text(text_of(contacts.change_file_path));
    put_text(text_of(contacts.remote_name));
    put_text(text_of(run->registration(PC_SYNC_CALENDAR).remote_name));
    put_text(text_of(run->registration(PC_SYNC_TASKS).remote_name));
    put_text(windows_version());
    put_text(run->client_version());
  } else {
    report.user = heap_copy("NOUID");
    // Code 0x12345678 is written as 78 56 34 12, whatever the machine's byte order.
    const std::uint8_t little_endian[4] = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                                           static_cast<std::uint8_t>(code >> 16),
                                           static_cast<std::uint8_t>(code >> 24)};
    put(little_endian, sizeof little_endian);
    const std::string system = windows_version();
    put(system.data(), system.size());
    // The system text has no NUL of its own; the two zero bytes end the payload.
    put("\0\0", 2);
  }
  report.payload_length = static_cast<std::int32_t>(length);
  return report;
}

void free_error_report(error_report& report) {
  std::free(report.user);
  std::free(report.payload);
  report.user = nullptr;
  report.payload = nullptr;
}

void build_error_report(pc_sync* run, std::uint32_t code) {
  error_report report = make_error_report(run, code);
  ui_set_qumo_window(WINDOW_ERROR_REPORT, 1, &report);
  // Freed as soon as the window call returns.
  free_error_report(report);
}

void show_run_error(pc_sync* run, std::uint32_t code) {
  const run_error_text message = error_text_for(code);
  if (message.report) {
    build_error_report(run, code);
  } else if (!message.text.empty()) {
    MessageBoxA(nullptr, message.text.c_str(), nullptr, MB_OK);
  }
}
