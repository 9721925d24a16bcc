#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>

#include "LineForm.h"

namespace {

// A 64 x 32 layout of four ports: each port a snake over eight rows of the canvas.
void FourPortLayout(TLineFrame& f)
{
    f.FLoaded = true;
    f.SetCanvasSize(64, 32, false);
    auto c = std::make_unique<TSDControl>();
    c->SetModel(3);
    f.FDocument->AddControl(std::move(c));
    for (int p = 0; p < 4; ++p) {
        TCom* port = f.FDocument->GetComs()[static_cast<size_t>(p)];
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 64; ++k) {
                const int col = r % 2 ? 63 - k : k, row = p * 8 + r;
                auto n = TLnfData::Create();
                n->Column = col;
                n->Row = row;
                n->ViewX = (col + 1) * 10.0f;
                n->ViewY = (row + 1) * 10.0f;
                port->Add(n);
            }
    }
}

}  // namespace

TEST(LineFrameForm, ShowsTheTreeTheViewAndTheStatusOfADocument)
{
    TLineFrame f;
    FourPortLayout(f);
    TLineFrameForm form(f);
    form.resize(1000, 600);
    form.show();
    f.UpdatePortLabels();
    form.RebuildTree(false);
    ASSERT_EQ(form.tv1->topLevelItemCount(), 1);
    QTreeWidgetItem* top = form.tv1->topLevelItem(0);
    ASSERT_EQ(top->childCount(), 4);
    EXPECT_EQ(top->child(1)->text(0), f.FDocument->GetComs()[1]->GetCaptionText());
    EXPECT_EQ(form.NodeOfPort(f.FDocument->GetComs()[1]), top->child(1));
    EXPECT_EQ(f.FCurrentPort, f.FDocument->GetComs()[0]);

    // Unticking a port in the tree hides it in the document.
    top->child(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(f.FDocument->GetComs()[2]->Enabled, 0);
    // Clicking a port makes it current.
    form.tv1->setCurrentItem(top->child(3));
    EXPECT_EQ(f.FCurrentPort, f.FDocument->GetComs()[3]);

    // Dropping onto the hidden port only warns.
    QString message;
    form.OnMessage = [&](const QString& caption, const QString& text) { message = caption + text; };
    form.DropNode(top->child(0), top->child(2));
    EXPECT_EQ(message, QStringLiteral("警告此端口是隐藏状态不能交换"));

    form.ImgView321->TimeOut = 0;
    form.ImgView321->SetScale(1.0f);
    form.ImgView321->View().CenterOn({330, 170});
    form.ImgView321->PaintBuffer();
    const TBitmap32& buffer = form.ImgView321->Buffer();
    ASSERT_FALSE(buffer.Empty());
    int coloured = 0;
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x)
            if ((buffer.Pixel(x, y) & 0xFFFFFF) == 0xC80000)
                ++coloured;
    EXPECT_GT(coloured, 100);

    // Double-clicking shows the current port's end: a grid step grows to 50 pixels.
    form.ShowPortEnd(true);
    EXPECT_FLOAT_EQ(form.ImgView321->View().Scale(), 5.0f);

    // The pointer resting on a point of the hidden port names it in the status bar.
    form.ImgView321->SetScale(2.0f);
    form.ImgView321->View().CenterOn({330, 170});
    form.ImgView321->PaintBuffer();
    const QPointF at = form.ImgView321->View().ToScreenRounded({330, 170});
    QMouseEvent move(QEvent::MouseMove, at, form.ImgView321->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.ImgView321, &move);
    EXPECT_EQ(form.StatusPanels[1]->text(), QStringLiteral("[X:33,Y:17]"));
    EXPECT_EQ(form.StatusPanels[3]->text(), QStringLiteral("[第C1-P3端口-第33点]"));

    // For a look under a real display: GLIMORA_SHOT_DIR names the folder of the picture.
    const QString shots = qEnvironmentVariable("GLIMORA_SHOT_DIR");
    if (!shots.isEmpty()) {
        form.grab().save(shots + QStringLiteral("/layoutview.png"));
        form.ImgView321->ZoomToFit();
        form.ImgView321->PaintBuffer();
        form.grab().save(shots + QStringLiteral("/layoutview-fit.png"));
    }
}
