// The Option and Port dialogs: the slider's figures, the folder chooser's rules and the
// port written at once.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <optional>

#include "modal_helper.h"
#include "option_dlg.h"
#include "ostrel_ids.h"
#include "port_dlg.h"
#include "zelvo/message_box.h"
#include "zelvo/profile.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel {
namespace {

using test::WhenModal;

// Drives the two dialogs through their own widgets: values go in by field, setter or settings
// file, keys and clicks are sent to controls found by id, and the result is read back. Where a
// dialog is used without a modal loop, the test calls OnInitDialog itself after setting the
// fields. RunPortDialog blocks in its own loop, so the action on it is queued with WhenModal
// beforehand. Control returns null when no child has that type and name, and the callers use the
// result unchecked.
template <typename W>
W* Control(QWidget* dialog, int id) {
    return dialog->findChild<W*>(ControlName(id));
}

TEST(OptionDialogTest, SliderFiguresFromSpeedAndBack) {
    struct Case {
        int speed;
        bool toMin;  // press Home on the slider before OK
        int position;
        int speedAfterOk;
    };
    // Position and speed mirror each other as 501 minus the value: speed 250 sits at 251, and
    // position 10 comes back as 491. Speed 600 lies beyond that scale, is shown at 101 and returns
    // as 400, so pressing OK alone changes it.
    const Case cases[] = {
        {1, false, 500, 1},     {1, true, 500, 491}, {600, false, 101, 400},
        {495, false, 10, 491},  // asks for 6, the slider clamps to its low end
        {250, false, 251, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        COptionDlg dialog;
        dialog.SetSpeed(c.speed);
        dialog.OnInitDialog();
        QSlider* slider = Control<QSlider>(&dialog, IDC_SPEED_SLIDER);
        ASSERT_EQ(slider, dialog.m_slider);
        EXPECT_EQ(slider->minimum(), 10);
        EXPECT_EQ(slider->maximum(), 500);
        // Checked before Home is pressed, so the second row still expects 500 here and 491 after
        // OK.
        EXPECT_EQ(slider->value(), c.position);
        if (c.toMin) QTest::keyClick(slider, Qt::Key_Home);
        QTest::mouseClick(Control<QPushButton>(&dialog, IDC_OK), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetSpeed(), c.speedAfterOk);
    }
}

TEST(OptionDialogTest, FolderChooserRefusesRootAndEmptyPaths) {
    struct Case {
        const char* path;
        bool confirmable;
    };
    const Case cases[] = {{"", false},           {"/", false},          {"//", false},
                          {"relative/x", false}, {"/srv/backup", true}, {"/srv/backup/", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsConfirmableFolder(QString::fromUtf8(c.path)), c.confirmable);

        COptionDlg dialog;
        dialog.m_strPath = QStringLiteral("/old");
        dialog.OnInitDialog();
        QString asked;
        // The hook stands in for the folder chooser and returns a filled optional even for an
        // empty path, so the refusal must come from the dialog. It refers to locals of this turn
        // and is cleared before they go.
        zelvo::SetFolderHook([&](const QString& initial) -> std::optional<QString> {
            asked = initial;
            return QString::fromUtf8(c.path);
        });
        QTest::mouseClick(Control<QPushButton>(&dialog, IDC_OPTION_CHANGE), Qt::LeftButton);
        zelvo::SetFolderHook({});
        EXPECT_EQ(asked, QStringLiteral("/old"));
        EXPECT_EQ(Control<QLineEdit>(&dialog, IDC_BACKUP_PATH)->text(),
                  c.confirmable ? QString::fromUtf8(c.path) : QStringLiteral("/old"));
    }
}

class PortDialogTest : public zelvo::test::SandboxedTest {
  protected:
    std::filesystem::path Options() { return Sandbox() / "config" / "RemoteBackup.ini"; }
};

TEST_F(PortDialogTest, ReadsAndWritesTheKeyOfTheRecordAtOnce) {
    struct Case {
        const char* name;
        const char* stored;  // value under key "12" before, or null
        const char* shown;
        const char* typed;  // null: Cancel
        const char* written;
    };
    const Case cases[] = {
        {"no key shows 6800", nullptr, "6800", "7000", "7000"},
        {"stored port", "7100", "7100", "7200", "7200"},
        {"negative kept", "7100", "7100", "-1", "-1"},
        {"not a number", "7100", "7100", "68a0", "0"},
        {"cancel writes nothing", "7300", "7300", nullptr, "7300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without the file, so a key written by the row before cannot pass for a
        // stored or default port.
        std::filesystem::remove(Options());
        if (c.stored) {
            ASSERT_TRUE(zelvo::ProfileWriteString(Options(), "PORT", "12", c.stored));
        }
        // A second key keeps the PORT section present in the row without key 12, and shows later
        // that saving leaves a neighbouring key alone.
        ASSERT_TRUE(zelvo::ProfileWriteString(Options(), "PORT", "3", "9999"));
        QString shown;
        QString title;
        WhenModal([&](QWidget* dialog) {
            auto* edit = Control<QLineEdit>(dialog, IDC_PORT_EDIT);
            shown = edit->text();
            title = dialog->windowTitle();
            if (!c.typed) {
                QTest::mouseClick(Control<QPushButton>(dialog, IDC_CANCEL), Qt::LeftButton);
                return;
            }
            edit->selectAll();
            // The typed text replaces the selection. 68a0 is no whole number and is saved as 0,
            // yet OK still counts as written.
            QTest::keyClicks(edit, QString::fromUtf8(c.typed));
            QTest::mouseClick(Control<QPushButton>(dialog, IDC_OK), Qt::LeftButton);
        });
        const bool written = RunPortDialog(nullptr, Options(), 12, QStringLiteral("north"), {});
        EXPECT_EQ(written, c.typed != nullptr);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        EXPECT_EQ(title, QStringLiteral("north"));
        EXPECT_EQ(zelvo::ProfileReadString(Options(), "PORT", "12", "none"), c.written);
        EXPECT_EQ(zelvo::ProfileReadString(Options(), "PORT", "3", ""), "9999");
    }
}

TEST_F(PortDialogTest, TextsComeFromTheLanguageFile) {
    // Texts unlike the defaults prove where they came from. The Option dialog reads the same
    // section: it shares key 1 for OK, while its title and Min label find no text here and keep
    // their defaults.
    const auto lang = WriteFile("Language/en/RBresource.ini",
                                "[OPTION DIALOG]\n1028=Steuerport\n1=Gut\n2=Abbruch\n");
    CPortDlg dialog;
    dialog.m_strLangFile = lang;
    dialog.m_strTitle = QStringLiteral("south");
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("south"));
    EXPECT_EQ(Control<QLabel>(&dialog, IDC_PORT_LABEL)->text(), QStringLiteral("Steuerport"));
    EXPECT_EQ(Control<QPushButton>(&dialog, IDC_OK)->text(), QStringLiteral("Gut"));
    EXPECT_EQ(Control<QPushButton>(&dialog, IDC_CANCEL)->text(), QStringLiteral("Abbruch"));

    COptionDlg option;
    option.m_strLangFile = lang;
    option.OnInitDialog();
    EXPECT_EQ(option.windowTitle(), QStringLiteral("Option"));
    EXPECT_EQ(Control<QLabel>(&option, IDC_SPEED_MIN_LABEL)->text(), QStringLiteral("Min"));
    EXPECT_EQ(Control<QPushButton>(&option, IDC_OK)->text(), QStringLiteral("Gut"));
}

TEST(ReadDialogIntTest, WholeNumbersOnly) {
    struct Case {
        const char* text;
        int value;
    };
    // Outer blanks are dropped, but a blank inside, trailing letters or a value too large for an
    // int give 0, not a partial or clamped number. The result alone does not tell those from a
    // real 0.
    const Case cases[] = {{"6800", 6800},
                          {"  42 ", 42},
                          {"-1", -1},
                          {"+7", 7},
                          {"", 0},
                          {"12abc", 0},
                          {"abc", 0},
                          {"99999999999", 0},
                          {"-2147483648", INT32_MIN},
                          {"4 2", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDialogInt(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace zelvo::ostrel
