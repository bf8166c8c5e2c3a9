// String table (UTF-8 texts) and icon loading from the PNG images embedded by mshtotet_icon.inc.
#include "MshToTetRes.h"

#include "resource.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

namespace {

#include "mshtotet_icon.inc"  // kIconImages: {size, png bytes, byte count} for every image

}  // namespace

wxString LoadResourceString(int id)
{
    switch (id) {
    case IDS_ABOUTBOX:
        return wxString::FromUTF8("MshToTet 정보(&A)...");
    default:
        return wxString();
    }
}

wxIconBundle LoadResourceIcon(int id)
{
    wxIconBundle bundle;
    if (id != IDR_MAINFRAME) return bundle;
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    for (const auto& image : kIconImages) {
        wxMemoryInputStream stream(image.png, image.bytes);
        wxImage picture(stream, wxBITMAP_TYPE_PNG);
        if (!picture.IsOk()) continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(picture));
        bundle.AddIcon(icon);
    }
    return bundle;
}
