#pragma once

// Marks the names the library exports; everything else stays hidden.
#define QM_UI_EXPORT extern "C" __attribute__((visibility("default")))
