#pragma once

// Creating the mail client's application object and the host's side of it:
// the profile it works on, the explorer window, application events and the
// profile's change counter.
//
// The profile is one SQLite database shared by every thread and process
// that opens the same file: $QM_MAILSTORE, else
// $XDG_DATA_HOME/qm_mailhost/profile.db (created with mode 0600). Every Save
// and Delete is one transaction.

#include <cstdint>
#include <string>
#include <string_view>

#include "mailclient/object_model.h"

namespace qm::mailclient {

// A new application object on the process's profile, with one reference
// owned by the caller.
HRESULT CreateApplication(_Application** application);
CComPtr<_Application> CreateApplication();

// Opens the explorer that ActiveExplorer returns: the host's main window,
// its caption and its command bars (`commandBars` is queried for
// `commandBarsIid` when an add-in asks for them; may be null). A second call
// replaces the explorer.
HRESULT OpenExplorer(_Application* application, HWND window, std::u16string_view caption,
                     IUnknown* commandBars, REFIID commandBarsIid);
// After this ActiveExplorer returns no explorer.
HRESULT CloseExplorer(_Application* application);

// Raises an ApplicationEvents event (DISPID_Startup, DISPID_Quit, ...) on
// every advised sink, the arguments given first to last. Returns the number
// of sinks called, or -1 for an object that is not an application of this
// library.
int FireApplicationEvent(_Application* application, DISPID member, VARIANT* arguments = nullptr,
                         UINT count = 0);
// Sinks advised on ApplicationEvents (-1 for a foreign object).
int ApplicationEventSinks(_Application* application);

// The profile file the next connection opens.
std::string ProfilePath();

// A number that grows with every Save and Delete committed to the profile,
// by any thread or process; reading it is one query. A viewer compares it
// with the number it last saw to learn that its lists are stale.
HRESULT ProfileChangeCount(std::uint64_t* count);

// Closes this process's connection to the profile; the next call opens
// ProfilePath() anew (tests switch profiles this way).
void CloseProfile();

}  // namespace qm::mailclient
