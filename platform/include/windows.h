#pragma once

// The Windows API subset of the product. Product code includes this header
// (or the single headers below) and nothing platform-specific.

#include "win32/types.h"
#include "win32/clipboard.h"
#include "win32/codepage.h"
#include "win32/file.h"
#include "win32/global_memory.h"
#include "win32/guid.h"
#include "win32/message_box.h"
#include "win32/module.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/shell.h"
#include "win32/thread.h"
#include "win32/version.h"
#include "win32/window.h"
