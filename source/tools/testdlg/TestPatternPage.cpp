/*
 * Edits a colour list and effect parameters, builds an animated section from them, plays it
 * through the dialog and exports it as frames. Changes to the effect, the block spins or the
 * colours mostly end in ApplyPattern, which builds a section by BuildAction, shows its first frame
 * and starts playing if the dialog is idle; TickPattern then steps through the frames. The strip
 * and palette widgets work directly on the page's members and report clicks back to it. An export
 * builds a separate section from the same parameters, so the live one can go on playing meanwhile.
 */
#include "TestPatternPage.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <thread>

#include "Numbers.h"
#include "ResourceStrings.h"
#include "SendMode.h"
#include "TestDlgParts.h"
#include "TestDlgUnit.h"
#include "UiText.h"

namespace {

// The direction glyphs: an arrow per direction, rings, turns and mirror marks, drawn on black.
QIcon DirectionGlyph(int32_t glyph)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    // Moves the origin to the middle of the pixmap, so that rotating turns the arrow about its
    // centre and the rings and arcs can use coordinates around 0.
    p.translate(12, 12);
    // The arrow is drawn pointing right and turned clockwise, so 180 points left, 270 up and 225
    // up and to the left. Glyphs 8 to 15 reuse the eight directions with a bar at the tail: glyph
    // 10 gives 10 % 8 = 2, an upward arrow.
    static const int angles[8] = {180, 0, 270, 90, 225, 315, 135, 45};
    if (glyph < 8 || (glyph >= 8 && glyph < 16)) {
        p.rotate(angles[glyph % 8]);
        p.drawLine(-8, 0, 8, 0);
        p.drawLine(8, 0, 3, -5);
        p.drawLine(8, 0, 3, 5);
        if (glyph >= 8)
            p.drawLine(-8, -5, -8, 5);
    } else if (glyph < 22) {
        // Glyphs 16 to 21 are circles that grow by a pixel, from radius 3 to radius 8.
        const int r = 3 + (glyph - 16);
        p.drawEllipse(QPoint(0, 0), r, r);
    } else {
        // QPainter takes arc angles in sixteenths of a degree. This is a three-quarter arc whose
        // start moves on by 90 degrees per glyph: glyph 23 starts at 1 * 90 * 16 = 1440.
        p.drawArc(-8, -8, 16, 16, (glyph - 22) * 90 * 16, 270 * 16);
    }
    return QIcon(pixmap);
}

}  // namespace

// The colour strip: the colour list in the upper band, the marker triangle below it.
class TTestStrip : public QWidget {
public:
    explicit TTestStrip(TTestPatternPage& page) : m_page(page) { setMinimumSize(360, 48); }

protected:
    // Painting and mouse handling share this split, so a press lands on the part that is drawn
    // there. At a height of 48 the band is 48 * 0.67 = 32.16, rounded to 32.
    int Band() const { return static_cast<int>(glimora::DelphiRound(height() * 0.67)); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const TColorArray& colors = m_page.m_colors;
        const int band = Band();
        if (colors.empty()) {
            QFont f = font();
            f.setPointSize(12);
            p.setFont(f);
            p.setPen(Qt::red);
            p.drawText(QRect(0, 0, width(), band), Qt::AlignCenter, glimora::ResString(rs::SEmptyStr));
            return;
        }
        const double w = double(width()) / colors.size();
        // Cells have fractional widths: 7 colours over 360 pixels take about 51.4 each. The extra
        // pixel covers the seam between neighbours, and the next cell then paints over it.
        for (size_t i = 0; i < colors.size(); ++i)
            p.fillRect(QRectF(i * w, 0, w + 1, band), testdlgui::ToQColor(colors[i]));
        p.setPen(Qt::darkGray);
        p.drawRect(0, 0, width() - 1, band - 1);
        // The tip sits in the middle of the marked colour's cell: with 4 colours over 360 pixels a
        // cell is 90 wide, and marker 1 puts the tip at 90 + 45 = 135.
        const int tip = static_cast<int>(glimora::DelphiRound(m_page.m_stripMarker * w + w / 2));
        p.setBrush(Qt::black);
        p.setPen(Qt::black);
        const QPoint tri[3] = {{tip, band + 2}, {tip - 5, height() - 1}, {tip + 5, height() - 1}};
        p.drawPolygon(tri, 3);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press in the band appends the current colour to the list, wherever along the band it
        // falls. The horizontal position counts only below the band, where it moves the marker.
        if (e->position().y() < Band())
            m_page.StripClick(e->modifiers() & Qt::ControlModifier);
        else
            MoveMarker(e->position().x());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if ((e->buttons() & Qt::LeftButton) && e->position().y() >= Band())
            MoveMarker(e->position().x());
    }

private:
    void MoveMarker(double x)
    {
        const int n = static_cast<int>(m_page.m_colors.size());
        if (n == 0 || width() <= 0)
            return;
        // The clamp keeps the marker on an existing colour near the right edge and when a drag
        // leaves the widget: with 4 colours over 360 pixels, x = 350 rounds to 4 and becomes 3.
        // The empty list has to be ruled out before, since n - 1 would be below the lower bound.
        m_page.m_stripMarker = std::clamp(static_cast<int>(glimora::DelphiRound(x * n / width())), 0, n - 1);
        update();
    }
    TTestPatternPage& m_page;
};

// The palette: 16 columns of 13 pixels by 7 rows.
class TTestPalette : public QWidget {
public:
    // The 16 columns take 16 * 13 = 208 pixels, and one more holds the closing grid line. The
    // height gives 112 / 7 = 16 pixels a row.
    explicit TTestPalette(TTestPatternPage& page) : m_page(page) { setFixedSize(209, 112); }

protected:
    // Returns the column in x and the row in y. Positions outside are pulled to the nearest edge
    // cell, so a drag may end beyond the widget: x = 220 gives 220 / 13 = 16, clamped to 15, and y
    // = 40 gives row 40 / 16 = 2.
    QPoint Cell(QPointF pos) const
    {
        const int rowHeight = std::max(1, height() / 7);
        return {std::clamp(static_cast<int>(pos.x()) / 13, 0, 15), std::clamp(static_cast<int>(pos.y()) / rowHeight, 0, 6)};
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int rowHeight = height() / 7;
        const testdlg::TColor2Array& palette = m_page.m_palette;
        for (int r = 0; r < static_cast<int>(palette.size()); ++r)
            for (int c = 0; c < static_cast<int>(palette[r].size()); ++c)
                p.fillRect(c * 13, r * rowHeight, 13, rowHeight, testdlgui::ToQColor(palette[r][c]));
        p.setPen(QColor(0xFD, 0xFD, 0xFD));
        for (int c = 0; c <= 16; ++c)
            p.drawLine(c * 13, 0, c * 13, 7 * rowHeight);
        for (int r = 0; r <= 7; ++r)
            p.drawLine(0, r * rowHeight, 208, r * rowHeight);
        // A column of -1 means that nothing is marked yet. The mark set by a right click is for
        // display only and does not touch the colour list.
        if (m_marked.x() >= 0) {
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(m_marked.x() * 13 + 3, m_marked.y() * rowHeight + rowHeight / 2, m_marked.x() * 13 + 10,
                       m_marked.y() * rowHeight + rowHeight / 2);
        }
        if (m_dragging) {
            // XOR with white inverts the pixels underneath, so the rubber band takes its look from
            // the cells it crosses. The rectangle is normalized because a drag can also run up or
            // to the left.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(QPen(Qt::white, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(m_pressPos, m_currentPos).normalized());
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint cell = Cell(e->position());
        if (e->button() == Qt::RightButton) {
            m_marked = cell;
            update();
        } else if (e->modifiers() & Qt::ControlModifier) {
            // A Ctrl press acts at once and leaves m_dragging false, so the release that follows
            // is ignored and adds nothing more.
            m_page.PaletteClick(cell.y(), cell.x(), true);
        } else {
            // A plain press only opens a drag, and the colours are added on release. A click
            // without movement is thus a drag from a cell to itself. The cell is kept for the
            // selection and the pixel position for the rubber band.
            m_dragging = true;
            m_press = cell;
            m_pressPos = m_currentPos = e->position().toPoint();
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_dragging) {
            m_currentPos = e->position().toPoint();
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!m_dragging)
            return;
        m_dragging = false;
        update();
        const QPoint cell = Cell(e->position());
        m_page.PaletteDrag(m_press.y(), m_press.x(), cell.y(), cell.x());
    }

private:
    TTestPatternPage& m_page;
    QPoint m_marked{-1, -1};
    bool m_dragging = false;
    QPoint m_press, m_pressPos, m_currentPos;
};

// Spins and the steps box get their starting values before their signals are connected, and the
// members are filled last, so nothing is built while the page is half made. m_section stays null
// until the first ApplyPattern.
TTestPatternPage::TTestPatternPage(TTestDlgFrm& dialog) : m_dialog(dialog)
{
    auto* grid = new QGridLayout(this);
    auto* effectRow = new QHBoxLayout;
    EffectEdit = new QLineEdit;
    EffectEdit->setReadOnly(true);
    EffectButton = new QToolButton;
    EffectButton->setText(QStringLiteral("…"));
    EffectMenuWidget = new QMenu(&m_dialog);
    for (const testdlg::TEffectEntry& e : testdlg::EffectMenu()) {
        QAction* a = EffectMenuWidget->addAction(e.Caption);
        a->setVisible(!e.Hidden);
        const int32_t type = e.Type;
        connect(a, &QAction::triggered, this, [this, type] { ChooseEffect(type); });
    }
    connect(EffectButton, &QToolButton::clicked, this,
            [this] { EffectMenuWidget->popup(EffectEdit->mapToGlobal(QPoint(0, EffectEdit->height()))); });
    effectRow->addWidget(new QLabel(QStringLiteral("效果")));
    effectRow->addWidget(EffectEdit);
    effectRow->addWidget(EffectButton);
    grid->addLayout(effectRow, 0, 0, 1, 4);

    auto* directions = new QHBoxLayout;
    for (int i = 0; i < 8; ++i) {
        DirectionButtons[i] = new QToolButton;
        DirectionButtons[i]->setObjectName(QStringLiteral("btn%1").arg(6 + i));
        DirectionButtons[i]->setIconSize(QSize(24, 24));
        directions->addWidget(DirectionButtons[i]);
    }
    directions->addStretch();
    grid->addLayout(directions, 1, 0, 1, 4);

    StepSpin = testdlgui::Spin(1, 30, 1);
    VertSpin = testdlgui::Spin(1, 100, 1);
    HorzSpin = testdlgui::Spin(1, 100, 1);
    FrameCountSpin = testdlgui::Spin(1, 10000, 100);
    PatternRateSpin = testdlgui::Spin(1, 100, 20);
    BrightnessSpin = testdlgui::Spin(0, 100, 100);
    const std::pair<const char*, QSpinBox*> spins[6] = {{"步长", StepSpin},         {"竖直块数", VertSpin},
                                                        {"水平块数", HorzSpin},     {"生成帧数", FrameCountSpin},
                                                        {"频率", PatternRateSpin}, {"亮度", BrightnessSpin}};
    // Laid out as label/spin pairs, three rows of two.
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QString::fromUtf8(spins[i].first));
        // Two columns of the grid go to a pair: i = 3 lands in row 2 + 3 / 2 = 3, with its label
        // in column 2 and its spin in column 3.
        grid->addWidget(label, 2 + i / 2, (i % 2) * 2);
        grid->addWidget(spins[i].second, 2 + i / 2, (i % 2) * 2 + 1);
    }
    // The step and block spins store just their own parameter and rebuild without a fixed frame
    // count; the count that comes out is then shown in FrameCountSpin. Typing into FrameCountSpin
    // takes the other way, through FrameCountChanged, and asks for that count.
    connect(StepSpin, &QSpinBox::valueChanged, this, [this](int v) {
        m_params.Step = v;
        ApplyPattern(false);
    });
    connect(VertSpin, &QSpinBox::valueChanged, this, [this](int v) {
        m_params.VertBlocks = v;
        ApplyPattern(false);
    });
    connect(HorzSpin, &QSpinBox::valueChanged, this, [this](int v) {
        m_params.HorzBlocks = v;
        ApplyPattern(false);
    });
    connect(FrameCountSpin, &QSpinBox::valueChanged, this, &TTestPatternPage::FrameCountChanged);
    connect(PatternRateSpin, &QSpinBox::valueChanged, this, [this] { m_dialog.ApplyRate(PatternRateSpin, 40); });
    connect(BrightnessSpin, &QSpinBox::valueChanged, this, &TTestPatternPage::BrightnessChanged);

    auto* buttons = new QHBoxLayout;
    PlayButton = new QPushButton(QStringLiteral("播放"));
    OfflineButton = new QPushButton(QStringLiteral("脱机文件"));
    LocateButton = new QPushButton(QStringLiteral("坐标定位"));
    auto* load = new QPushButton(QStringLiteral("加载"));
    auto* save = new QPushButton(QStringLiteral("保存"));
    load->hide();
    save->hide();
    connect(PlayButton, &QPushButton::clicked, this, [this] { m_dialog.StartClick(0); });
    connect(OfflineButton, &QPushButton::clicked, this, &TTestPatternPage::OfflineFileClick);
    connect(LocateButton, &QPushButton::clicked, this, [this] { m_dialog.Host().ShowLocator(); });
    for (QPushButton* b : {PlayButton, OfflineButton, LocateButton, load, save})
        buttons->addWidget(b);
    grid->addLayout(buttons, 5, 0, 1, 4);

    auto* colours = new QGroupBox(QStringLiteral("颜色"));
    auto* cl = new QGridLayout(colours);
    auto* strip = new TTestStrip(*this);
    Strip = strip;
    auto* palette = new TTestPalette(*this);
    PaletteView = palette;
    cl->addWidget(Strip, 0, 0, 1, 6);
    cl->addWidget(PaletteView, 1, 0, 4, 2);
    CurrentColorButton = new QPushButton;
    CurrentColorButton->setFixedSize(40, 20);
    testdlgui::SetButtonColor(CurrentColorButton, testdlgui::ToQColor(m_currentColor));
    connect(CurrentColorButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<QColor> c = m_dialog.AskColor(testdlgui::ToQColor(m_currentColor)))
            SetCurrentColor(testdlgui::FromQColor(*c));
    });
    cl->addWidget(new QLabel(QStringLiteral("当前色")), 1, 2);
    cl->addWidget(CurrentColorButton, 1, 3);
    StepsCombo = new QComboBox;
    StepsCombo->setEditable(true);
    StepsCombo->addItems({"8", "16", "32", "64", "128", "256"});
    StepsCombo->setCurrentText(QStringLiteral("32"));
    StepsCombo->setValidator(new QIntValidator(0, 99999, StepsCombo));
    connect(StepsCombo, &QComboBox::currentTextChanged, this, &TTestPatternPage::GradientStepsEdited);
    cl->addWidget(new QLabel(QStringLiteral("过度颜色数")), 2, 2);
    cl->addWidget(StepsCombo, 2, 3);
    CountEdit = new QLineEdit;
    CountEdit->setReadOnly(true);
    cl->addWidget(CountEdit, 3, 3);
    ClearButton = new QPushButton(QStringLiteral("清空"));
    DeleteButton = new QPushButton(QStringLiteral("删除"));
    connect(ClearButton, &QPushButton::clicked, this, &TTestPatternPage::ClearColors);
    connect(DeleteButton, &QPushButton::clicked, this, &TTestPatternPage::DeleteColor);
    cl->addWidget(ClearButton, 4, 2);
    cl->addWidget(DeleteButton, 4, 3);
    grid->addWidget(colours, 6, 0, 1, 4);

    AskSaveFile = [this] {
        QString name = QFileDialog::getSaveFileName(&m_dialog, QString(), QString(), QStringLiteral("*.Dat"));
        // A name without a suffix gets one, so "demo" becomes "demo.dat" while "demo.bin" stays.
        // An empty name means the dialog was cancelled and must stay empty, because
        // OfflineFileClick stops on it.
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".dat");
        return name;
    };
    // Creation: palette, rainbow, N = 32, default parameters, "推移" chosen without a build.
    m_palette = testdlg::BuildPalette();
    m_colors = testdlg::RainbowColors();
    m_steps = 32;
    m_params.Step = 1;
    m_params.VertBlocks = 1;
    m_params.HorzBlocks = 1;
    m_params.FrameCount = 100;
    // Needs at least one entry in the effect menu; front() on an empty list is undefined.
    const testdlg::TEffectEntry& first = testdlg::EffectMenu().front();
    EffectEdit->setText(glimora::UiText("TTestDlgFrm", first.Caption));
    m_params.EffectType = first.Type;
    ShowEffectButtons(first);
    RefreshStrip();
}

void TTestPatternPage::ApplyLanguage()
{
    if (const testdlg::TEffectEntry* effect = testdlg::FindEffect(m_params.EffectType))
        EffectEdit->setText(glimora::UiText("TTestDlgFrm", effect->Caption));
}

void TTestPatternPage::SetPatternRunning(bool run)
{
    const int32_t rate = std::max(PatternRateSpin->value(), 1);
    // The dialog is called only on a real change of state. The spin holds frames per second and
    // the dialog gets the interval in milliseconds, so a rate of 20 passes 1000 / 20 = 50.
    if (run != m_dialog.Running())
        m_dialog.SetRunning(run, 1000 / rate, testdlg::FamilyBrightness(m_dialog.SendMode(), BrightnessSpin->value()));
    // The caption follows what the dialog reports and not the state asked for, so it is right even
    // if the call above did not change it.
    testdlgui::SetCaption(PlayButton, m_dialog.Running() ? "停止" : "播放");
}

void TTestPatternPage::TickPattern()
{
    // Playback ends itself here when the section has no frames, for instance after the colour list
    // was emptied and BuildAction reset the count.
    if (SectionIsEmpty(m_section.get())) {
        SetPatternRunning(false);
        return;
    }
    // Checked before showing, because a rebuild can leave fewer frames than the index has reached.
    // The index is raised only after its frame is shown, so with 3 frames the ticks show 0, 1, 2,
    // 0.
    if (m_frameIndex >= m_section->Count())
        m_frameIndex = 0;
    ShowSectionFrame(m_frameIndex);
    ++m_frameIndex;
}

void TTestPatternPage::ShowEffectButtons(const testdlg::TEffectEntry& effect)
{
    for (size_t i = 0; i < DirectionButtons.size(); ++i) {
        QToolButton* b = DirectionButtons[i];
        // The same eight buttons serve all effects. Without dropping the old connections, a click
        // would also send the tag of the effect chosen before. An effect with three buttons fills
        // the first three and hides the other five.
        b->disconnect();
        if (i >= effect.Buttons.size()) {
            b->hide();
            continue;
        }
        const testdlg::TDirectionButton d = effect.Buttons[i];
        b->setIcon(DirectionGlyph(d.Glyph));
        b->setProperty("tag", d.Tag);
        b->show();
        const int32_t tag = d.Tag;
        connect(b, &QToolButton::clicked, this, [this, tag] { DirectionClick(tag); });
    }
}

void TTestPatternPage::ChooseEffect(int32_t type)
{
    const testdlg::TEffectEntry* effect = testdlg::FindEffect(type);
    if (!effect)
        return;
    EffectEdit->setText(glimora::UiText("TTestDlgFrm", effect->Caption));
    // Must be stored before DirectionClick runs, since that looks the effect up again by this
    // number. An unknown type has already returned, leaving the current effect as it was.
    m_params.EffectType = type;
    ShowEffectButtons(*effect);
    if (effect->Buttons.empty()) {
        // Applied with the parameters as they stand; the spins are not read.
        m_params.Variant = effect->Variant;
        ApplyPattern(false);
    } else {
        // An effect with directions starts with its first one, as if that button had been clicked.
        DirectionClick(effect->Buttons.front().Tag);
    }
}

void TTestPatternPage::DirectionClick(int32_t tag)
{
    const testdlg::TEffectEntry* effect = testdlg::FindEffect(m_params.EffectType);
    if (!effect)
        return;
    // The tag is only a key within the current effect; the build uses the variant found under it.
    // A tag the effect does not have leaves the previous variant in place.
    for (const testdlg::TDirectionButton& b : effect->Buttons)
        if (b.Tag == tag)
            m_params.Variant = b.Variant;
    ReadPatternParams();
    if (m_params.EffectType == 0 && !m_dialog.Running())
        m_dialog.Host().ShowPlayWindow(true);  // "推移" also presses "播放"
    ApplyPattern(false);
    // ApplyPattern sets the caption only when it has to start playback, so with the dialog already
    // running it is brought up to date here.
    if (m_params.EffectType == 0)
        testdlgui::SetCaption(PlayButton, m_dialog.Running() ? "停止" : "播放");
}

// m_params can lag behind the controls: ApplyPattern writes the built count into FrameCountSpin
// under a signal blocker, and m_params.FrameCount keeps its old value until it is read here.
void TTestPatternPage::ReadPatternParams()
{
    m_params.VertBlocks = VertSpin->value();
    m_params.HorzBlocks = HorzSpin->value();
    m_params.FrameCount = FrameCountSpin->value();
    m_params.Step = StepSpin->value();
}

// With keepFrameCount false the build is not held to the frame count and the spin takes over the
// result; with true the count in the spin is handed to the build as fixed. Both ways show frame 0
// and leave the pattern playing.
void TTestPatternPage::ApplyPattern(bool keepFrameCount)
{
    m_dialog.Host().ShowPlayWindow(false);
    if (!keepFrameCount) {
        BuildAction(m_params, false);
        ResetPattern();
        if (m_section) {
            // Without the blocker, setValue would call FrameCountChanged, which stops playback and
            // builds again with the count fixed. A build that gives 64 frames just changes the
            // spin from 100 to 64.
            const QSignalBlocker block(FrameCountSpin);
            FrameCountSpin->setValue(m_section->Count());
        }
    } else {
        m_params.FrameCount = FrameCountSpin->value();
        BuildAction(m_params, true);
        ResetPattern();
    }
    // Any applied change starts playback if it was stopped. If the build left no frames,
    // TickPattern stops it again.
    if (!m_dialog.Running())
        SetPatternRunning(true);
}

void TTestPatternPage::BuildAction(const TActionParams& params, bool fixed)
{
    const QSize size = m_dialog.Host().OutputSize();
    m_dialog.Frame().SetSize(size.width(), size.height());
    m_dialog.Frame().Clear(clBlack32);
    std::unique_ptr<TActionSection> built =
        testdlg::BuildPatternSection(params, fixed, size.width(), size.height(), m_colors);
    if (built) {
        // The flag is stored only together with a new section, so it describes how the current one
        // was built, and the export repeats that choice. When a build fails outside the case
        // below, the old section and its flag stay in use.
        m_section = std::move(built);
        m_fixedFrameCount = fixed;
    } else if (m_section && (m_colors.empty() || params.EffectType == 10)) {
        // Nothing to build from: the section stays but falls silent.
        m_section->ResetCount();
    }
    ResetPattern();
}

void TTestPatternPage::ResetPattern()
{
    m_frameIndex = 0;
    ShowSectionFrame(0);
}

void TTestPatternPage::ShowSectionFrame(int32_t index)
{
    if (SectionIsEmpty(m_section.get()))
        return;
    // An index at or past the count takes the section's work frame instead of a numbered one. If
    // there is no frame to be had, the picture on screen stays.
    TFrameData* data = index < m_section->Count() ? m_section->GetFrame(index) : m_section->GetWorkFrame();
    if (!data)
        return;
    // A section keeps the size it was built with, while the output size or another page may have
    // changed the shared frame since. The copy needs both to match.
    if (m_dialog.Frame().Width() != data->Width() || m_dialog.Frame().Height() != data->Height())
        m_dialog.Frame().SetSize(data->Width(), data->Height());
    data->CopyToBitmap32(m_dialog.Frame(), TPixelRGBType(0));
    m_dialog.ForwardFrame();
    m_dialog.PaintFrame();
}

void TTestPatternPage::FrameCountChanged(int32_t value)
{
    // Stopping first lets ApplyPattern find the dialog idle and start it again through
    // SetPatternRunning, so rate, brightness and caption are set anew.
    if (m_dialog.Running())
        SetPatternRunning(false);
    if (value >= FrameCountSpin->minimum() && value <= FrameCountSpin->maximum())
        ApplyPattern(true);
}

void TTestPatternPage::BrightnessChanged(int32_t value)
{
    const int32_t b = testdlg::FamilyBrightness(m_dialog.SendMode(), value);
    // Scales the page's brightness by the BriBirch setting as a percentage: b = 50 with a setting
    // of 80 sends 40.
    m_dialog.Host().SetOutputBrightness(glimora::MulDiv(b, m_dialog.Host().Settings().BriBirch, 100));
}

void TTestPatternPage::SetCurrentColor(TColor color)
{
    m_currentColor = color;
    testdlgui::SetButtonColor(CurrentColorButton, testdlgui::ToQColor(color));
}

void TTestPatternPage::RefreshStrip()
{
    CountEdit->setText(m_colors.empty() ? QString() : QString::number(m_colors.size()));
    // Keeps the marker inside a list that got shorter: marker 4 with 3 colours left becomes 2, and
    // an empty list gives 0. Code that changes m_colors has to come through here before the strip
    // paints, or the marker could point past the end.
    m_stripMarker = std::min<int32_t>(m_stripMarker, std::max<int32_t>(0, static_cast<int32_t>(m_colors.size()) - 1));
    Strip->update();
}

void TTestPatternPage::ColorsChanged()
{
    RefreshStrip();
    ApplyPattern(false);
}

void TTestPatternPage::StripClick(bool ctrl)
{
    testdlg::AppendColor(m_colors, m_currentColor, ctrl, m_steps);
    ColorsChanged();
}

void TTestPatternPage::PaletteClick(int32_t row, int32_t column, bool ctrl)
{
    // A press without Ctrl is handled as a drag, so it is ignored here. The row is checked first
    // because the column check indexes m_palette by it.
    if (!ctrl || row < 0 || row >= static_cast<int32_t>(m_palette.size()) || column < 0 ||
        column >= static_cast<int32_t>(m_palette[row].size()))
        return;
    testdlg::AppendColor(m_colors, m_palette[row][column], true, m_steps);
    ColorsChanged();
}

void TTestPatternPage::PaletteDrag(int32_t pressRow, int32_t pressColumn, int32_t releaseRow, int32_t releaseColumn)
{
    // Takes the press and release cells as they come, in either order, and leaves the selection to
    // PaletteRange. The cells are a separate list, so growing m_colors cannot disturb them.
    const TColorArray cells = testdlg::PaletteRange(m_palette, pressRow, pressColumn, releaseRow, releaseColumn);
    m_colors.insert(m_colors.end(), cells.begin(), cells.end());
    ColorsChanged();
}

void TTestPatternPage::ClearColors()
{
    // Only the strip is refreshed. A pattern already playing keeps its frames until something next
    // calls ApplyPattern, and that build then finds no colours and silences the section.
    m_colors.clear();
    RefreshStrip();
}

void TTestPatternPage::DeleteColor()
{
    // Removes the last colour of the list, whatever the strip marker points at. The rebuild
    // follows even when the list was already empty.
    if (!m_colors.empty())
        m_colors.pop_back();
    ColorsChanged();
}

void TTestPatternPage::GradientStepsEdited(const QString& text)
{
    bool ok = false;
    // Text that is no number, such as the empty box while retyping, keeps the last good value. A
    // new value counts for colours added from now on; the list already there is not changed.
    const int32_t n = text.toInt(&ok);
    if (ok)
        m_steps = testdlg::ClampGradientSteps(n);
}

void TTestPatternPage::OfflineFileClick()
{
    if (!TSendMode(m_dialog.SendMode()).CanExportOffline())
        return;
    m_dialog.Host().GetBlockCount();
    const QString fileName = AskSaveFile ? AskSaveFile() : QString();
    if (fileName.isEmpty())
        return;
    // A false result leaves without writing the side files, and shows a box only if the export
    // left an error text.
    if (!ExportOfflineFile(fileName)) {
        if (!m_exportError.isEmpty())
            QMessageBox::critical(&m_dialog, glimora::ResString(rs::SError), m_exportError);
        return;
    }
    // The side files belong to a written frames file only.
    const QString folder = QFileInfo(fileName).absolutePath();
    QStringList errors;
    // Both files are tried even if the first one fails. An empty string stands for success and is
    // removed, so what remains is joined into a single message.
    errors << m_dialog.Host().SaveParamFile(folder + QStringLiteral("/para.par"));
    errors << m_dialog.Host().SaveOfflineConfig(folder + QStringLiteral("/QXJ.cfg"));
    errors.removeAll(QString());
    if (!errors.isEmpty())
        QMessageBox::critical(&m_dialog, glimora::ResString(rs::SError), errors.join(QLatin1Char('\n')));
}

int32_t TTestPatternPage::ExportFrameCount() const { return FrameCountSpin->value(); }

// Blocks its caller until the worker has ended, but keeps handling events in short loops, so the
// window repaints and the Cancel button works. The typed frame count is taken from the spin
// because m_params may hold an older one.
bool TTestPatternPage::ExportOfflineFile(const QString& fileName)
{
    m_exportError.clear();
    // A section of its own, built as the one playing was (typed or computed count), so the file
    // holds the frame count on screen and the worker shares nothing with the live pattern.
    auto job = std::make_shared<testdlg::TPatternExportJob>();
    job->FileName = fileName;
    const QSize size = m_dialog.Host().OutputSize();
    TActionParams params = m_params;
    params.FrameCount = FrameCountSpin->value();
    job->Section = testdlg::BuildPatternSection(params, m_fixedFrameCount, size.width(), size.height(), m_colors);
    // Returns before a thread exists, so nothing has to be joined. No section, or one without
    // frames, counts as a failure with its own message.
    if (!job->Section || job->Section->Count() <= 0) {
        m_exportError = testdlgui::TestText("没有可导出的帧");
        return false;
    }
    job->FrameCount = job->Section->Count();
    // The worker has not started yet, so the hook may change the job here, for example set Cancel,
    // without the two running against each other.
    if (OnExportProgress)
        OnExportProgress(*job);
    // The lambda holds its own shared pointer, as does the one for the Cancel button, so the job
    // lives as long as either may use it.
    std::thread worker([job] { testdlg::RunPatternExport(*job); });

    std::unique_ptr<QProgressDialog> progress;
    if (ShowExportProgress) {
        progress = std::make_unique<QProgressDialog>(QFileInfo(fileName).fileName(), glimora::ResString(rs::SCancel), 0,
                                                     job->FrameCount, &m_dialog);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(300);
        connect(progress.get(), &QProgressDialog::canceled, this, [job] { job->Cancel = true; });
    }
    // Cancel only raises a flag; the loop goes on until Finished is set, so the worker can end its
    // work in order. Each pass handles events for about 50 ms and then updates the progress box.
    while (!job->Finished) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        if (progress)
            progress->setValue(job->FramesDone);
        if (OnExportProgress)
            OnExportProgress(*job);
    }
    // A std::thread must be joined before it is destroyed, or the program terminates. The join
    // also makes what the worker wrote to Ok and Error visible to the reads below.
    worker.join();
    progress.reset();
    if (!job->Ok)
        m_exportError = job->Error;
    return job->Ok;
}

// Builds the same frames as ExportOfflineFile, but on the calling thread and straight into the
// stream, with no progress and no cancel. If no section can be built, nothing is written.
void TTestPatternPage::WriteOfflineFrames(TStream& stream)
{
    const QSize size = m_dialog.Host().OutputSize();
    TActionParams params = m_params;
    params.FrameCount = FrameCountSpin->value();
    std::unique_ptr<TActionSection> section =
        testdlg::BuildPatternSection(params, m_fixedFrameCount, size.width(), size.height(), m_colors);
    if (section)
        testdlg::WritePatternFrames(*section, section->Count(), stream);
}
