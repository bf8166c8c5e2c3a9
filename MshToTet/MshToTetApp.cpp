// CMshToTetApp and the program's entry: start the toolkit with theApp, run InitInstance (the
// modal dialog), tear the toolkit down and end with status 0.
#include "MshToTetApp.h"

#include "MshToTetDlg.h"

#include <wx/init.h>

wxBEGIN_EVENT_TABLE(CMshToTetApp, wxApp)
wxEND_EVENT_TABLE()

// The toolkit deletes its application object at clean-up, so the object lives on the heap; it is
// still made during start-up, before main.
CMshToTetApp& theApp = *new CMshToTetApp;

CMshToTetApp::CMshToTetApp() = default;
CMshToTetApp::~CMshToTetApp() = default;

bool CMshToTetApp::OnInit()
{
    return InitInstance();
}

bool CMshToTetApp::InitInstance()
{
    // Base start-up: the toolkit's own command-line handling.
    if (!wxApp::OnInit()) return false;

    // The main dialog, made the main window and run modally; its result is not looked at.
    CMshToTetDlg dlg;
    SetTopWindow(&dlg);
    dlg.ShowModal();
    SetTopWindow(nullptr);

    // No message loop follows: the program ends.
    return false;
}

int main(int argc, char** argv)
{
    // 1. Hand the toolkit the application object made at start-up.
    wxApp::SetInstance(&theApp);

    // 2. Start the toolkit (display connection, GTK).
    if (!wxEntryStart(argc, argv)) return 1;

    // 3. Run InitInstance: the dialog, then the end of the program.
    theApp.CallOnInit();

    // 4. Tear the toolkit down; this also destroys theApp.
    wxEntryCleanup();
    return 0;
}
