#pragma once

// The data cells the library exports: the string function and language
// index the add-in handed over, and its seven windows (null until the
// windows exist). The add-in does not read them.

#include "export.h"

class QWidget;

QM_UI_EXPORT const char* (*__GetLanguageString)(int language, int row);
QM_UI_EXPORT int* __LanguageIndex;

QM_UI_EXPORT QWidget* _Form2;     // settings dialog
QM_UI_EXPORT QWidget* _Form4;     // first-use wizard
QM_UI_EXPORT QWidget* _SyncForm;  // progress window
QM_UI_EXPORT QWidget* _SyncLog;   // log viewer
QM_UI_EXPORT QWidget* _AboutBox;  // about box
QM_UI_EXPORT QWidget* _Form5;     // error report
QM_UI_EXPORT QWidget* _Form9;     // contact selection
