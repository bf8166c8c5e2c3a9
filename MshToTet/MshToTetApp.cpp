// CMshToTetApp and the program's entry: judge the command line (only -h or --help is taken, and
// needs no display), start the toolkit with theApp, run InitInstance (the modal dialog), tear the
// toolkit down and end with status 0. A refused command line gets one line naming what was
// refused and the usage on standard error, and status 2. When the toolkit cannot start (no
// display) one line on standard error says so and the status is 1.
#include "MshToTetApp.h"

#include "MshToTetDlg.h"

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    // Base start-up (the toolkit is handed no arguments, so its own parsing finds none).
    if (!wxApp::OnInit()) return false;

    // The main dialog, made the main window and run modally; its result is not looked at.
    CMshToTetDlg dlg;
    SetTopWindow(&dlg);
    dlg.ShowModal();
    SetTopWindow(nullptr);

    // No message loop follows: the program ends.
    return false;
}

namespace {

const char kUsage[] =
    "Usage: MshToTet [-h | --help]\n"
    "Opens the dialog that converts a Gmsh MSH 2 binary mesh (NAME.msh, chosen in the dialog)\n"
    "into NAME.node and NAME.ele beside it. Needs a display: start it on a desktop, or under\n"
    "xvfb-run (the DISPLAY variable names the display).\n"
    "  -h, --help   print this usage on standard output and end\n"
    "No other argument or option is taken, not even the toolkit's own (--display, --verbose).\n";

bool IsHelp(const char* argument)
{
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// Judges the arguments before anything needs the display. Returns -1 when the dialog is to run;
// otherwise prints what is due and returns the exit status.
int JudgeArguments(int argc, char** argv)
{
    if (argc <= 1) return -1;
    if (argc == 2 && IsHelp(argv[1])) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const char* wrong = nullptr;
    for (int i = 1; i < argc && wrong == nullptr; ++i)
        if (!IsHelp(argv[i])) wrong = argv[i];
    if (wrong == nullptr)
        std::fprintf(stderr, "MshToTet: give -h or --help alone\n");
    else if (wrong[0] == '-' && wrong[1] != '\0')
        std::fprintf(stderr, "MshToTet: unknown option '%s'\n", wrong);
    else
        std::fprintf(stderr, "MshToTet: unexpected argument '%s': the .msh file is chosen in the "
                             "dialog\n", wrong);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // 1. The command line, judged the same with or without a display.
    if (const int status = JudgeArguments(argc, argv); status >= 0) return status;

    // 2. Hand the toolkit the application object made at start-up.
    wxApp::SetInstance(&theApp);

    // 3. Start the toolkit (display connection, GTK) with the program name alone, so that GTK
    //    takes no option of its own from the command line. It fails when GTK cannot open the
    //    display, and prints nothing then.
    int toolkit_argc = 1;
    char* toolkit_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(toolkit_argc, toolkit_argv)) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            std::fprintf(stderr, "MshToTet: cannot open the display (DISPLAY is not set): start "
                                 "it on a desktop, or under xvfb-run\n");
        else
            std::fprintf(stderr, "MshToTet: cannot open the display %s: start it on a desktop, "
                                 "or under xvfb-run\n", display);
        return 1;
    }

    // 4. Run InitInstance: the dialog, then the end of the program.
    theApp.CallOnInit();

    // 5. Tear the toolkit down; this also destroys theApp.
    wxEntryCleanup();
    return 0;
}
