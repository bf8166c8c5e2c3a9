// CAboutDlg: the About box (IDD_ABOUTBOX): icon, name and version, one more line, and "확인".
#pragma once

#include <wx/dialog.h>

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
    ~CAboutDlg() override;

private:
    wxDECLARE_EVENT_TABLE();
};
