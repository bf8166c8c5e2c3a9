// CMshToTetApp and the program's entry: start the toolkit with theApp, run InitInstance (the
// modal dialog), tear the toolkit down and end with status 0, or 2 when the command line was
// refused. When the toolkit cannot start (no display) one line on standard error says so and the
// status is 1.
#include "MshToTetApp.h"

#include "MshToTetDlg.h"

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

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

bool CMshToTetApp::OnCmdLineError(wxCmdLineParser& parser)
{
    // The parser has named what it refused; the base prints the usage.
    m_exitStatus = 2;
    return wxApp::OnCmdLineError(parser);
}

int main(int argc, char** argv)
{
    // 1. Hand the toolkit the application object made at start-up.
    wxApp::SetInstance(&theApp);

    // 2. Start the toolkit (display connection, GTK). It fails when GTK cannot open the display,
    //    and prints nothing then.
    if (!wxEntryStart(argc, argv)) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            std::fprintf(stderr, "MshToTet: cannot open the display (DISPLAY is not set): start "
                                 "it on a desktop, or under xvfb-run\n");
        else
            std::fprintf(stderr, "MshToTet: cannot open the display %s: start it on a desktop, "
                                 "or under xvfb-run\n", display);
        return 1;
    }

    // 3. Run InitInstance: the dialog, then the end of the program.
    theApp.CallOnInit();
    const int status = theApp.ExitStatus();

    // 4. Tear the toolkit down; this also destroys theApp.
    wxEntryCleanup();
    return status;
}
