// The program's resources in code: the string table and the icon.
// In: a resource identifier. Out: the string (empty when there is none) or the icon bundle of
// IDR_MAINFRAME (16, 24, 32, 48 and 256 pixels, drawn for this program, embedded as PNG).
#pragma once

#include <wx/iconbndl.h>
#include <wx/string.h>

wxString LoadResourceString(int id);
wxIconBundle LoadResourceIcon(int id);
