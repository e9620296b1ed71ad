#include "wsync_events.h"

const char* wsync_event_name(WPARAM event) {
  switch (event) {
    case WSYNC_FINISH:
      return "WSYNC_FINISH";
    case WSYNC_ERROR:
      return "WSYNC_ERROR";
    case WSYNC_INIT:
      return "WSYNC_INIT";
    case WSYNC_URL_REDIR:
      return "WSYNC_URL_REDIR";
    case WSYNC_CREDED:
      return "WSYNC_CREDED";
    case WSYNC_SEND:
      return "WSYNC_SEND";
    case WSYNC_RECV:
      return "WSYNC_RECV";
    case WSYNC_SLOW_SYNC:
      return "WSYNC_SLOW_SYNC";
    case WSYNC_REFRESH_REQUIRED:
      return "WSYNC_REFRESH_REQUIRED";
    case WSYNC_DB_ACCEPTED:
      return "WSYNC_DB_ACCEPTED";
    case WSYNC_DEVICE_FULL:
      return "WSYNC_DEVICE_FULL";
    case WSYNC_LOCAL_COUNTS:
      return "WSYNC_LOCAL_COUNTS";
    case WSYNC_SERVER_COUNTS:
      return "WSYNC_SERVER_COUNTS";
    default:
      return "unknown event";
  }
}
