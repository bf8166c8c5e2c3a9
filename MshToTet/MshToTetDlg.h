// CMshToTetDlg: the converter dialog (IDD_CONVERT_DIALOG). The user types a .msh path or picks
// one with "Find", then presses "Convert": ConvertMshFile runs on the path and the dialog
// closes; when the conversion fails its message is shown and the dialog stays open.
#pragma once

#include <wx/dialog.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>

#include <memory>

class wxTextCtrl;

class CMshToTetDlg : public wxDialog {
public:
    explicit CMshToTetDlg(wxWindow* parent = nullptr);
    ~CMshToTetDlg() override;

protected:
    bool OnInitDialog();
    void OnSysCommand(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnBnClickedFind(wxCommandEvent& event);
    void OnBnClickedConvert(wxCommandEvent& event);

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    wxIconBundle m_hIcon;                    // icon IDR_MAINFRAME
    wxTextCtrl* m_path = nullptr;            // IDC_MSH_PATH
    std::unique_ptr<wxMenu> m_systemMenu;    // the window menu, shown as the context menu

    wxDECLARE_EVENT_TABLE();
};
