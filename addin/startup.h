#pragma once

// The start-up initialisation of a connection and the main window's
// replacement procedure.

#include "win32/window.h"

// Reads the options, allocates and loads the settings record, binds the
// libraries and hands over the callback block, takes over the active
// window's procedure, opens the first-use wizard once, makes the background
// run and starts it when "AtStartUp" is set. False only when the libraries
// could not be bound or the block was refused: then no toolbar is built.
bool startup_initialisation();

// WM_CLOSE hides the window, starts the shut-down run when "AtShutDown" is
// set, and ends the process now or when that run ends. Every other message
// goes to the previous procedure.
LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
