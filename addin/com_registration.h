#pragma once

// What registering the add-in module writes: its three classes (the add-in
// and the two option pages) with their ProgIDs, the mail client's add-in
// key that makes it load the add-in at start-up, and the type library and
// its three interfaces as registry keys.

#include <string>

#include "win32/guid.h"
#include "win32/types.h"

inline constexpr char kAddinClassId[] = "{C704648D-6030-47E9-ADBA-1E13B6A784AE}";
inline constexpr char kPropPageClassId[] = "{BE1A7148-9F02-40F9-AB5A-5AD4E7D11E62}";
inline constexpr char kLitePageClassId[] = "{21881BCB-9F1E-42CE-BD5B-ED0E13379A54}";
inline constexpr char kTypeLibraryId[] = "{EDDBDEA4-5C07-453F-BE8C-81D738984381}";
inline constexpr char kAddinProgId[] = "Tarsel.Addin";
inline constexpr char kMailClientAddinKey[] = "Software\\Microsoft\\Office\\Outlook\\Addins\\Tarsel.Addin";

inline constexpr CLSID CLSID_Addin = {0xC704648D, 0x6030, 0x47E9, {0xAD, 0xBA, 0x1E, 0x13, 0xB6, 0xA7, 0x84, 0xAE}};
inline constexpr CLSID CLSID_PropPage = {0xBE1A7148, 0x9F02, 0x40F9, {0xAB, 0x5A, 0x5A, 0xD4, 0xE7, 0xD1, 0x1E, 0x62}};
inline constexpr CLSID CLSID_LitePage = {0x21881BCB, 0x9F1E, 0x42CE, {0xBD, 0x5A, 0xED, 0x0E, 0x13, 0x37, 0x9A, 0x54}};

// Writes every key with `module` (the module's full path) as the server;
// the class keys are replaced whole. S_OK, or the error of the first key
// that could not be written (nothing after it is written).
HRESULT register_addin_server(const std::string& module);

// Removes what registration wrote; keys already gone are no error. The
// "CLSID" key and the mail client's add-ins key stay.
HRESULT unregister_addin_server();
