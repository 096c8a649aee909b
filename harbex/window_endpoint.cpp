/*
 * Ties a dialog to a message endpoint that the caller then owns: the filter goes in before
 * listening starts, and a request from outside brings the dialog forward.
 */
#include "window_endpoint.h"

#include <QWidget>

namespace zelvo::harbex {

std::unique_ptr<zelvo::MessageEndpoint> RegisterProgramWindow(QWidget* dialog,
                                                              zelvo::MessageWindow* window,
                                                              OutsideMessages accept) {
    auto endpoint = std::make_unique<zelvo::MessageEndpoint>(window);
    endpoint->SetMessageFilter(std::move(accept));
    if (!endpoint->Listen(kDialogClass, kProgramName)) return nullptr;
    // The handler keeps the raw pointer, so the dialog must outlive the endpoint.
    endpoint->SetBringToFrontHandler([dialog] {
        dialog->showNormal();
        dialog->raise();
        dialog->activateWindow();
    });
    return endpoint;
}

}  // namespace zelvo::harbex
