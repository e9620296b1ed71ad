// Prints the device identifier, so a test can compare it across processes.
#include <cstdio>

#include "device_id.h"

int main() {
  std::printf("%s\n", device_id().c_str());
  return 0;
}
