/*
 * Tests the folder prompt both as a real dialog and through the hook that replaces it. Because the
 * call blocks while the dialog is open, a timer set beforehand inspects and cancels the dialog
 * from within its event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include "zelvo/message_box.h"
#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {

class FolderChooserTest : public test::SandboxedTest {};

TEST_F(FolderChooserTest, ShowsCaptionAndPromptAndCancelGivesNothing) {
    QString title;
    QStringList labels;
    // Looks at the dialog once it is up, then cancels it.
    QTimer::singleShot(0, [&] {
        // Returns true once a visible file dialog was found, read and cancelled; the caption and
        // labels are copied first, since the dialog may be gone after the call.
        const auto look = [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                title = dialog->windowTitle();
                for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
                dialog->reject();
                return true;
            }
            return false;
        };
        // If the dialog is not up yet, it is looked for again after 50 ms.
        if (!look()) QTimer::singleShot(50, look);
    });
    const QString chosen = ChooseFolder(nullptr, "Set folder", QString::fromStdString(Sandbox()),
                                        "Select Backup folder!");
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(title, "Set folder");
    EXPECT_TRUE(labels.contains("Select Backup folder!")) << labels.join("|").toStdString();
}

TEST_F(FolderChooserTest, HookAnswersWithoutADialog) {
    SetFolderHook([](const QString& initial) { return std::optional<QString>(initial + "/x"); });
    EXPECT_EQ(ChooseFolder(nullptr, "Set folder", "/tmp/a", "prompt"), "/tmp/a/x");
    // An empty optional stands for a cancelled dialog and gives an empty string.
    SetFolderHook([](const QString&) { return std::optional<QString>(); });
    EXPECT_TRUE(ChooseFolder(nullptr, "Set folder", "/tmp/a").isEmpty());
    // The hook outlives this test, so it is cleared to let later calls open the dialog again.
    SetFolderHook({});
}

}  // namespace
}  // namespace zelvo
