#include "run_error_text.h"

#include "wsync_result_codes.h"

int run_error_text_row(std::uint32_t code) {
  const std::uint32_t detail = code & 0xFFF;
  const bool engine_failure = (code & 0xF000) == 0xA000 || (code & 0xF000) == 0xB000 ||
                              (code & 0xFF000000) == 0x01000000;
  if (engine_failure && detail != 0xC01 && detail != 0xC02 && detail != 0xC06) {
    return kRunErrorReport;
  }
  switch (code) {
    case 0xF1050000:
      return 90;
    case 0xF1080000:
      return 92;
    case 0xF3010000:
      return 86;
    case 0xF3020000:
      return 87;
    case 0xF3030000:
      return 88;
    case 0xF3040000:
      return 89;
    case 0xF3060000:
      return 91;
    case 0xF3090000:
      return kRunErrorSilent;
    case 0xF30A0000:
      return 46;
    case 0xF30B0000:
      return 94;
    case 0xF30C0000:
      return 95;
    default:
      return wsync_result_text_row(code);
  }
}
