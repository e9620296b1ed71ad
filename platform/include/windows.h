#pragma once

// The Windows API subset of the product. Product code includes this header
// (or the single headers below) and nothing platform-specific.

#include "win32/types.h"
#include "win32/codepage.h"
#include "win32/module.h"
#include "win32/registry.h"
#include "win32/thread.h"
#include "win32/window.h"
