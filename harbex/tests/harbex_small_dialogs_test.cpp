// The kind dialog and the remote set-up dialog.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "backup_type_dlg.h"
#include "fake_kesh.h"
#include "harbex_ids.h"
#include "harbex_setup_dlg.h"
#include "zelvo/control_names.h"
#include "zelvo/message_box.h"
#include "zelvo/test/sandbox.h"
#include "zelvo/test/text_fit.h"

namespace zelvo::harbex {
namespace {

using zelvo::test::WaitFor;

class HarbexKindDialog : public zelvo::test::SandboxedTest {};

TEST_F(HarbexKindDialog, OkGivesTheKindOfTheSelection) {
    const ExportTexts texts;
    // The kind is not the list index: item 0, the executable, gives 2 and item 1 gives 1. An
    // untouched list behaves like item 0, so it also gives 2.
    const struct {
        int item;  // -1: list untouched
        int kind;
    } cases[] = {{-1, 2}, {0, 2}, {1, 1}};
    for (const auto& c : cases) {
        CDlgBackupType dialog(texts);
        EXPECT_EQ(dialog.windowTitle(), "File Export");
        auto* list = FindControl<QComboBox>(&dialog, IDC_KIND_LIST);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(0), "executable(*.exe) file");
        EXPECT_EQ(FindControl<QPushButton>(&dialog, IDCANCEL_BUTTON)->text(), "&Cancel");
        if (c.item >= 0) list->setCurrentIndex(c.item);
        // The selection alone decides nothing. ChosenKind stays 0 until OK is pressed, and 0 is
        // also what remains after a cancel.
        EXPECT_EQ(dialog.ChosenKind(), 0);
        QTest::mouseClick(FindControl<QPushButton>(&dialog, IDOK_BUTTON), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.ChosenKind(), c.kind);
    }
}

TEST_F(HarbexKindDialog, WholeTextsAndNames) {
    const ExportTexts texts;
    CDlgBackupType dialog(texts);
    dialog.show();
    zelvo::NameControlsFromCaptions(&dialog);  // as the program does when it is shown
    const QStringList clipped = zelvo::test::ClippedTexts(&dialog);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
    const QStringList unnamed = zelvo::test::UnnamedControls(&dialog);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join('\n').toStdString();
}

TEST_F(HarbexKindDialog, CancelChoosesNothing) {
    const ExportTexts texts;
    CDlgBackupType dialog(texts);
    QTest::mouseClick(FindControl<QPushButton>(&dialog, IDCANCEL_BUTTON), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.ChosenKind(), 0);
}

// The fixture replaces the library functions with a fake that counts calls and lets a test send
// notifications itself. Message boxes are recorded with their flags, so a test can check the icon
// as well as the text.
class HarbexSetupDialog : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        InstallFakeKesh(m_kesh);
        m_params = ParseCommandLine("/setup=1 /ip=127.0.0.1 /port=9000 /user=admin /passwd=pw");
        zelvo::SetMessageBoxHook([this](const QString& text, const QString&, int flags) {
            m_boxes.emplace_back(text, flags);
            return zelvo::IDOK;
        });
    }
    void TearDown() override {
        zelvo::SetMessageBoxHook({});
        SandboxedTest::TearDown();
    }
    KeshLibrary m_kesh;
    HarbexParams m_params;
    std::vector<std::pair<QString, int>> m_boxes;
};

TEST_F(HarbexSetupDialog, ConnectsAndClosesOnTheEnd) {
    // An end code of 0 is a normal end and closes the dialog silently. A negative one such as -3
    // first shows the library's reason in an error box, and the dialog then closes as well.
    for (const int end : {0, -3}) {
        m_boxes.clear();
        // Installing the fake again clears its counters. Without this the second pass would count
        // set_wnd and setup_connect twice and fail the checks for 1.
        InstallFakeKesh(m_kesh);
        FakeKesh().reason = "the DVR closed the connection";
        {
            // The inner scope destroys the dialog before the last check, because the setup handle
            // is deleted by the destructor and not by closing.
            CHarbexSetupDlg dialog(m_kesh, m_params, 8);
            m_kesh.kesh_set_cb(8, &CHarbexSetupDlg::SetupNotify, &dialog);
            dialog.show();
            EXPECT_EQ(dialog.size(), QSize(800, 600));
            // Showing the dialog logs in, hands its window to the library and starts the set-up
            // connection, so these calls are already counted before any notification is sent.
            EXPECT_EQ(FakeKesh().Count("set_wnd"), 1);
            EXPECT_EQ(FakeKesh().Count("setup_connect"), 1);
            FakeKesh().Notify(NotifyConnect, 0);
            FakeKesh().Notify(NotifySetupLoad, 0);
            FakeKesh().Notify(NotifyDisconnect, end);
            // The notification is not necessarily handled inside Notify, so the test waits for the
            // dialog to hide instead of checking at once.
            ASSERT_TRUE(WaitFor([&] { return dialog.isHidden(); }));
            if (end == 0) {
                EXPECT_TRUE(m_boxes.empty());
            } else {
                ASSERT_EQ(m_boxes.size(), 1u);
                EXPECT_EQ(m_boxes[0].first, "the DVR closed the connection");
                EXPECT_EQ(m_boxes[0].second, zelvo::MB_OK | zelvo::MB_ICONERROR);
            }
        }
        EXPECT_EQ(FakeKesh().Count("setup_delete"), 1);
    }
}

TEST_F(HarbexSetupDialog, RefusedLoginLeavesTheDialogOpen) {
    FakeKesh().loginResult = -1;
    CHarbexSetupDlg dialog(m_kesh, m_params, 8);
    dialog.show();
    // The library's view comes in all the same, to say why; nothing connects.
    EXPECT_EQ(FakeKesh().Count("set_wnd"), 1);
    EXPECT_EQ(FakeKesh().Count("setup_connect"), 0);
    FakeKesh().callback = &CHarbexSetupDlg::SetupNotify;
    FakeKesh().context = &dialog;
    FakeKesh().Notify(NotifyConnect, -1);  // a late failure is only logged
    zelvo::PumpOneMessage();
    EXPECT_FALSE(dialog.isHidden());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(HarbexSetupDialog, EnterOrEscapeEndsAnEmptyDialog) {
    const struct {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Return, QDialog::Accepted},
                 {Qt::Key_Enter, QDialog::Accepted},
                 {Qt::Key_Escape, QDialog::Rejected}};
    for (const auto& c : cases) {
        InstallFakeKesh(m_kesh);
        // The reinstalled fake starts with its default login result, so the refusal has to be set
        // again on each pass, after the install and before show.
        FakeKesh().loginResult = -1;  // nothing is hosted: the dialog stays empty
        CHarbexSetupDlg dialog(m_kesh, m_params, 8);
        dialog.show();
        ASSERT_FALSE(dialog.isHidden());
        // With no hosted view there is no button to press, so the dialog handles the key itself:
        // both Enter keys accept and Escape rejects.
        QTest::keyClick(&dialog, c.key);
        EXPECT_TRUE(dialog.isHidden()) << c.key;
        EXPECT_EQ(dialog.result(), c.result) << c.key;
    }
}

TEST_F(HarbexSetupDialog, EnterPressesTheDefaultButtonOfTheHostedView) {
    CHarbexSetupDlg dialog(m_kesh, m_params, 8);
    dialog.show();
    // The button plays the part of the hosted view. The dialog is its parent and deletes it, and
    // it needs its own show call because it is added after the dialog became visible.
    auto* end = new QPushButton("End", &dialog);
    end->setDefault(true);
    end->show();
    int clicks = 0;
    QObject::connect(end, &QPushButton::clicked, [&] { ++clicks; });
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    // Enter must go to the default button alone. If the dialog also accepted the key, it would
    // close while the set-up view is still in use.
    EXPECT_FALSE(dialog.isHidden());
}

}  // namespace
}  // namespace zelvo::harbex
