#pragma once

#include <string>

// The text describing the operating system for the error report: the
// product name, a blank and the edition ("Microsoft Windows XP
// Professional"). Empty when no version record can be had, or when an NT
// system without the extended record has no readable product type.
std::string windows_version();
