#include "wsync_status_handle.h"

#include <cstdio>
#include <string>

wsync_status_handle::~wsync_status_handle() = default;
void wsync_status_handle::init_sent() {}
void wsync_status_handle::slow_sync(int) {}
void wsync_status_handle::url_redirected() {}
void wsync_status_handle::auth_refused() {}
void wsync_status_handle::auth_accepted() {}
void wsync_status_handle::send_begin() {}
void wsync_status_handle::send_end() {}
void wsync_status_handle::refresh_required(int) {}
void wsync_status_handle::db_accepted(int) {}
void wsync_status_handle::db_refused(int) {}
void wsync_status_handle::large_object_failed() {}
void wsync_status_handle::next_item_failed(int) {}
void wsync_status_handle::adapter_failed(int) {}
void wsync_status_handle::local_db_change(int, int, const char*, std::uint32_t, int) {}

void wsync_status_handle::server_db_change(int type_bit, int kind, const char* id,
                                           std::uint32_t id_length, int status) {
  const std::string terminated = id != nullptr ? std::string(id, id_length) : std::string();
  std::printf("on server_db_change:\n");
  std::printf("db type: %d\n", type_bit);
  std::printf("cmd type: %d\n", kind);
  std::printf("data id: %s\n", terminated.c_str());
  std::printf("status: %d\n", status);
  std::printf("\n");
  std::fflush(stdout);
}

void wsync_status_handle::decode_failed() {}
void wsync_status_handle::reserved_17() {}
void wsync_status_handle::reserved_18() {}
void wsync_status_handle::unknown_database() {}
void wsync_status_handle::device_full(int) {}
