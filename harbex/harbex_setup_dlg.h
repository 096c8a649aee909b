#pragma once
// "Remote Setup": an empty window in which the remote-access library shows its own
// set-up view of the DVR. It closes itself when the library reports the end.

#include <QDialog>
#include <memory>

#include "harbex_params.h"
#include "kesh_library.h"
#include "setup_job.h"
#include "zelvo/message_endpoint.h"

namespace zelvo::harbex {

// The window of the set-up job: it is where the library's view goes.
class CHarbexSetupDlg final : public QDialog, private SetupView {
    Q_OBJECT
  public:
    // `handle` comes from kesh_setup_new; the dialog owns it from here on.
    CHarbexSetupDlg(KeshLibrary& kesh, const HarbexParams& params, int handle,
                    QWidget* parent = nullptr);
    ~CHarbexSetupDlg() override;

    int Handle() const { return m_job.Handle(); }

    // The library's notification entry (any thread); context is the dialog. Returns 0.
    static int SetupNotify(void* context, int cbType, int value);

  protected:
    void showEvent(QShowEvent* event) override;
    // Enter ends the dialog as OK when no push button of the set-up view takes it.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // SetupView.
    void* HostWindow() override { return static_cast<QWidget*>(this); }
    void ShowError(const QString& reason) override;
    void Close() override { reject(); }

    bool OnInitDialog();

    SetupJob m_job;
    bool m_bInitDone = false;
    std::unique_ptr<zelvo::MessageEndpoint> m_endpoint;
};

}  // namespace zelvo::harbex
