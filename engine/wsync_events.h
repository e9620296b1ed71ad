#pragma once

// The window message that carries a run's events to the run driver, and its
// event codes (the message's wParam).

#include "win32/types.h"

constexpr UINT WM_WSYNC_EVENT = 0x600;

// lParam: the wsync_handle, which the receiver then owns.
constexpr WPARAM WSYNC_FINISH = 0xFF70;
constexpr WPARAM WSYNC_ERROR = 0xFF72;
// lParam 0.
constexpr WPARAM WSYNC_INIT = 0xFF73;
constexpr WPARAM WSYNC_URL_REDIR = 0xFF74;
constexpr WPARAM WSYNC_CREDED = 0xFF75;
constexpr WPARAM WSYNC_SEND = 0xFF76;
constexpr WPARAM WSYNC_RECV = 0xFF77;
// lParam: the store's type bit.
constexpr WPARAM WSYNC_SLOW_SYNC = 0xFF81;
constexpr WPARAM WSYNC_REFRESH_REQUIRED = 0xFF82;
constexpr WPARAM WSYNC_DB_ACCEPTED = 0xFF83;
constexpr WPARAM WSYNC_DEVICE_FULL = 0xFF84;
// lParam: a wsync_counter_block.
constexpr WPARAM WSYNC_LOCAL_COUNTS = 0xFF91;
constexpr WPARAM WSYNC_SERVER_COUNTS = 0xFF92;

// The event's name ("WSYNC_INIT"), "unknown event" for another code.
const char* wsync_event_name(WPARAM event);
