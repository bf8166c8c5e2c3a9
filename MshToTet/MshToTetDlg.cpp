// CMshToTetDlg: the IDD_CONVERT_DIALOG template (306 x 47 dialog units, controls at fixed
// positions in tab order) and its handlers. The window manager's own menu cannot take items, so
// the window menu with the About item is the dialog's context menu; its commands go through
// OnSysCommand as they would from a system menu.
#include "MshToTetDlg.h"

#include "AboutDlg.h"
#include "MshToTetRes.h"
#include "msh_convert.h"
#include "resource.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <cstdio>

namespace {

wxRect Units(wxWindow* dialog, int x, int y, int width, int height)
{
    return wxRect(dialog->ConvertDialogToPixels(wxPoint(x, y)),
                  dialog->ConvertDialogToPixels(wxSize(width, height)));
}

}  // namespace

wxBEGIN_EVENT_TABLE(CMshToTetDlg, wxDialog)
    EVT_MENU_RANGE(IDM_ABOUTBOX, IDM_ABOUTBOX + 0xF, CMshToTetDlg::OnSysCommand)
    EVT_MENU(wxID_CLOSE, CMshToTetDlg::OnSysCommand)
    EVT_PAINT(CMshToTetDlg::OnPaint)
    EVT_BUTTON(IDC_FIND, CMshToTetDlg::OnBnClickedFind)
    EVT_BUTTON(IDC_CONVERT, CMshToTetDlg::OnBnClickedConvert)
    EVT_INIT_DIALOG(CMshToTetDlg::OnInitDialogEvent)
    EVT_CONTEXT_MENU(CMshToTetDlg::OnContextMenu)
wxEND_EVENT_TABLE()

CMshToTetDlg::CMshToTetDlg(wxWindow* parent)
    : m_hIcon(LoadResourceIcon(IDR_MAINFRAME))
{
    // Popup, caption, window menu and sizing frame; own taskbar entry (no parent).
    Create(parent, IDD_CONVERT_DIALOG, "Convert", wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxDIALOG_NO_PARENT);
    SetFont(wxFont(wxFontInfo(9).FaceName("MS Shell Dlg")));
    SetClientSize(ConvertDialogToPixels(wxSize(306, 47)));

    // Controls in tab order; they keep their places when the dialog is resized.
    const wxRect label = Units(this, 2, 0, 57, 10);
    new wxStaticText(this, wxID_ANY, "Select a msh file", label.GetPosition(), label.GetSize(),
                     wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    const wxRect path = Units(this, 2, 11, 268, 13);
    m_path = new wxTextCtrl(this, IDC_MSH_PATH, wxEmptyString, path.GetPosition(), path.GetSize(),
                            wxBORDER_SUNKEN);
    const wxRect find = Units(this, 273, 10, 28, 13);
    new wxButton(this, IDC_FIND, "Find", find.GetPosition(), find.GetSize());
    const wxRect convert = Units(this, 126, 28, 53, 13);
    new wxButton(this, IDC_CONVERT, "Convert", convert.GetPosition(), convert.GetSize());
    Centre();
}

CMshToTetDlg::~CMshToTetDlg() = default;

void CMshToTetDlg::OnInitDialogEvent(wxInitDialogEvent& event)
{
    OnInitDialog();
    event.Skip(false);
}

bool CMshToTetDlg::OnInitDialog()
{
    // Base dialog initialisation: move data into the controls.
    TransferDataToWindow();
    UpdateWindowUI();

    // The window menu: Close, then a separator and the About item.
    m_systemMenu = std::make_unique<wxMenu>();
    m_systemMenu->Append(wxID_CLOSE, "&Close\tAlt+F4");
    const wxString about = LoadResourceString(IDS_ABOUTBOX);
    if (!about.empty()) {
        m_systemMenu->AppendSeparator();
        m_systemMenu->Append(IDM_ABOUTBOX, about);
    }

    // Big and small icon.
    SetIcons(m_hIcon);
    return true;
}

void CMshToTetDlg::OnContextMenu(wxContextMenuEvent&)
{
    if (m_systemMenu) PopupMenu(m_systemMenu.get());
}

void CMshToTetDlg::OnSysCommand(wxCommandEvent& event)
{
    const int nID = event.GetId();
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.ShowModal();
    } else if (nID == wxID_CLOSE) {
        Close();
    } else {
        event.Skip();
    }
}

void CMshToTetDlg::OnPaint(wxPaintEvent& event)
{
    if (!IsIconized()) {
        event.Skip();
        return;
    }
    // Minimised: the icon centred in the client area.
    wxPaintDC dc(this);
    const int cxIcon = wxSystemSettings::GetMetric(wxSYS_ICON_X, this);
    const int cyIcon = wxSystemSettings::GetMetric(wxSYS_ICON_Y, this);
    const wxSize client = GetClientSize();
    const int x = (client.x - cxIcon + 1) / 2;
    const int y = (client.y - cyIcon + 1) / 2;
    dc.DrawIcon(m_hIcon.GetIcon(wxSize(cxIcon, cyIcon), wxIconBundle::FALLBACK_NEAREST_LARGER), x, y);
}

void CMshToTetDlg::OnBnClickedFind(wxCommandEvent&)
{
    // Open mode, no default extension or file name, starting in the program's own folder.
    const wxString folder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    wxFileDialog dlg(nullptr, wxFileSelectorPromptStr, folder, wxEmptyString,
                     "SIMNIBS file (*.msh)|*.msh", wxFD_OPEN);
    if (dlg.ShowModal() == wxID_OK) m_path->SetValue(dlg.GetPath());
}

void CMshToTetDlg::OnBnClickedConvert(wxCommandEvent&)
{
    const wxString path = m_path->GetValue();
    try {
        ConvertMshFile(std::string(path.fn_str()));
    } catch (const MshConvertError& error) {
        // Show what went wrong and stay open so that the path can be corrected.
        std::fprintf(stderr, "%s\n", error.what());
        wxMessageBox(wxString::FromUTF8(error.what()), "MshToTet", wxOK | wxICON_ERROR, this);
        return;
    }
    Close();
}
