#pragma once
// "Select Backup Type": asks whether to export a self-playing package or AVI files.

#include <QDialog>
#include <memory>

#include "export_texts.h"
#include "size_texts.h"
#include "zelvo/message_endpoint.h"

class QComboBox;

namespace zelvo::harbex {

class CDlgBackupType final : public QDialog {
    Q_OBJECT
  public:
    explicit CDlgBackupType(const ExportTexts& texts, QWidget* parent = nullptr);
    ~CDlgBackupType() override;

    // 0 until OK was pressed, then 1 (AVI files) or 2 (package).
    int ChosenKind() const { return m_nKind; }

    void accept() override;

  private:
    void OnInitDialog();

    const ExportTexts& m_texts;
    QComboBox* m_kindList = nullptr;
    int m_nKind = 0;
    zelvo::MessageWindow m_window;
    std::unique_ptr<zelvo::MessageEndpoint> m_endpoint;
};

}  // namespace zelvo::harbex
