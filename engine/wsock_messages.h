#pragma once

// Messages of the socket worker: the commands it takes as thread message
// 0x523 and the completion message of a plain HTTP exchange. The completion
// of a run is WM_WSYNC_EVENT (wsync_events.h).

#include "win32/types.h"

// Thread message to the worker: wParam the command, lParam the address of
// its request record, valid until the worker signals that it took it.
constexpr UINT WM_WSOCK_COMMAND = 0x523;
constexpr WPARAM WSOCK_QUIT = 0xFF01;
constexpr WPARAM WSOCK_ADD_HTTP = 0xFF02;
constexpr WPARAM WSOCK_ADD_SYNC = 0xFF04;
constexpr WPARAM WSOCK_ABORT_ALL = 0xFF06;

// Posted to the owner of a plain HTTP exchange; lParam the whttp_result.
constexpr UINT WM_WHTTP_DONE = 0x500;
constexpr WPARAM WHTTP_OK = 0xFF13;
constexpr WPARAM WHTTP_FAILED = 0xFF15;
