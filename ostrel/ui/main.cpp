/*
 * Hands the command line to COstrelApp::Run and returns its exit status.
 */
#include "ostrel_app.h"

int main(int argc, char** argv) {
    zelvo::ostrel::COstrelApp app;
    return app.Run(argc, argv);
}
