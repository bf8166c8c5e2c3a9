// CAboutDlg: the IDD_ABOUTBOX template, 170 x 62 dialog units, laid out at fixed positions.
#include "AboutDlg.h"

#include "MshToTetRes.h"
#include "resource.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

wxRect Units(wxWindow* dialog, int x, int y, int width, int height)
{
    return wxRect(dialog->ConvertDialogToPixels(wxPoint(x, y)),
                  dialog->ConvertDialogToPixels(wxSize(width, height)));
}

}  // namespace

wxBEGIN_EVENT_TABLE(CAboutDlg, wxDialog)
wxEND_EVENT_TABLE()

CAboutDlg::CAboutDlg(wxWindow* parent)
{
    Create(parent, IDD_ABOUTBOX, wxString::FromUTF8("MshToTet 정보"), wxDefaultPosition,
           wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // The font is set before any size or position is converted, because dialog units are measured
    // from the dialog font's character size; converting earlier would place the controls for
    // another font.
    SetFont(wxFont(wxFontInfo(9).FaceName("MS Shell Dlg")));
    SetClientSize(ConvertDialogToPixels(wxSize(170, 62)));

    // The bundle holds several sizes and the 32-pixel icon is taken from it; it is drawn in a box
    // of 21 by 20 dialog units.
    const wxIconBundle icons = LoadResourceIcon(IDR_MAINFRAME);
    const wxRect icon_box = Units(this, 14, 14, 21, 20);
    new wxStaticBitmap(this, wxID_ANY, icons.GetIcon(32), icon_box.GetPosition(),
                       icon_box.GetSize());
    const wxRect name_box = Units(this, 42, 14, 114, 8);
    new wxStaticText(this, wxID_ANY, wxString::FromUTF8("MshToTet, 버전 1.0"),
                     name_box.GetPosition(), name_box.GetSize(), wxST_NO_AUTORESIZE);
    const wxRect line_box = Units(this, 42, 26, 114, 8);
    new wxStaticText(this, wxID_ANY, "Gmsh .msh to TetGen .node/.ele", line_box.GetPosition(),
                     line_box.GetSize(), wxST_NO_AUTORESIZE);
    const wxRect ok_box = Units(this, 113, 41, 50, 14);
    wxButton* ok = new wxButton(this, wxID_OK, wxString::FromUTF8("확인"), ok_box.GetPosition(),
                                ok_box.GetSize());
    // The OK button is the default, so Enter closes the box, and it takes the keyboard focus.
    ok->SetDefault();
    ok->SetFocus();
    // Centring comes after the client size is set, so the final size is centred.
    CentreOnParent();
}

CAboutDlg::~CAboutDlg() = default;
