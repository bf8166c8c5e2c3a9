// CMshToTetApp: the application object. Its start-up runs the converter dialog once, modally,
// and then ends the program (there is no message loop after the dialog). The command line is
// judged in main before the toolkit starts; the toolkit itself is handed none of it.
#pragma once

#include <wx/app.h>

class CMshToTetApp : public wxApp {
public:
    CMshToTetApp();
    ~CMshToTetApp() override;

    bool OnInit() override;   // the toolkit's start-up hook: runs InitInstance
    virtual bool InitInstance();

private:
    wxDECLARE_EVENT_TABLE();
};

// The one application object, created before main runs.
extern CMshToTetApp& theApp;
