#pragma once

#include <string>

// The device identifier: "IMEI" under HKEY_CURRENT_USER\Software\Qumo. When
// it is missing or empty a new one is made from a fresh GUID (its 16 bytes
// in memory order as lowercase hexadecimal, 32 characters) and stored. An
// identifier that cannot be stored is still returned.
std::string device_id();
