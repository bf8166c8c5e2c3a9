// CMshToTetApp: the application object. Its start-up runs the converter dialog once, modally,
// and then ends the program (there is no message loop after the dialog). The program takes no
// arguments of its own: a command line the toolkit's parser refuses (a path, an unknown option)
// prints the usage and sets ExitStatus() to 2; -h or --help prints it and leaves 0.
#pragma once

#include <wx/app.h>

class CMshToTetApp : public wxApp {
public:
    CMshToTetApp();
    ~CMshToTetApp() override;

    bool OnInit() override;   // the toolkit's start-up hook: runs InitInstance
    virtual bool InitInstance();
    bool OnCmdLineError(wxCmdLineParser& parser) override;

    // The program's exit status once InitInstance has returned.
    int ExitStatus() const { return m_exitStatus; }

private:
    int m_exitStatus = 0;

    wxDECLARE_EVENT_TABLE();
};

// The one application object, created before main runs.
extern CMshToTetApp& theApp;
