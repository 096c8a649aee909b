#pragma once
// A fixture that opens the real blur dialog on an image made in the sandbox, and
// drives the embedded view with Qt Test's mouse input.

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "image_view.h"
#include "pixmute_dlg.h"
#include "test_images.h"
#include "zelvo/control_name.h"
#include "zelvo/message_box.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::pixmute::test {

class DialogTest : public zelvo::test::SandboxedTest {
  protected:
    void TearDown() override {
        zelvo::SetSaveFileHook({});
        zelvo::SetMessageBoxHook({});
        m_dlg.reset();
        SandboxedTest::TearDown();
    }

    std::string SaveImageFile(const std::string& name, const cv::Mat& image) {
        std::string path = (Sandbox() / name).string();
        EXPECT_TRUE(cv::imwrite(path, image));
        return path;
    }

    // Opens the dialog and waits until it has finished looking for the image.
    CPixmuteDlg& Open(const std::string& path, const std::string& save = "") {
        m_dlg = std::make_unique<CPixmuteDlg>(path, save, "Pixmute");
        m_dlg->OnInitDialog();
        EXPECT_TRUE(zelvo::test::WaitFor([this] { return m_dlg->IsStarted(); }));
        return *m_dlg;
    }

    CPixmuteDlg& OpenImage(const cv::Mat& image, const std::string& save = "") {
        return Open(SaveImageFile("shot.png", image), save);
    }

    QPushButton* Button(int id) const { return zelvo::FindControl<QPushButton>(m_dlg.get(), id); }

    // A drag on the view: press at `from`, moves through `path`, release at the end.
    void Drag(QPoint from, const std::vector<QPoint>& path,
              Qt::KeyboardModifiers keys = Qt::NoModifier) {
        CImageView* view = m_dlg->View();
        QTest::mousePress(view, Qt::LeftButton, keys, from);
        for (const QPoint& at : path) QTest::mouseMove(view, at);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier,
                            path.empty() ? from : path.back());
    }

    cv::Rect ImageRect(QPoint a, QPoint b) const;

    static QSize ScreenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

    std::unique_ptr<CPixmuteDlg> m_dlg;
};

}  // namespace zelvo::pixmute::test
