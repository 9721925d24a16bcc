#include "TestDlgUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QIcon>
#include <QPixmap>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <thread>

#include "Convert.h"
#include "FrameDataUnit.h"
#include "Injectables.h"
#include "LEDView.h"
#include "MainFormServices.h"
#include "Numbers.h"
#include "ResourceStrings.h"
#include "SendMode.h"
#include "ShellServices.h"
#include "UiText.h"
#include "VrLEDChipHelper.h"
#include "VrLEDChipPorts.h"

namespace {

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c)
{
    return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) | (static_cast<TColor>(c.blue()) << 16);
}
QColor ToQColor32(TColor32 c) { return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c)); }

QString TestText(const char* text) { return glimora::UiText("TTestDlgFrm", QString::fromUtf8(text)); }

// A caption the dialog changes while it runs keeps its built-in text, so that a language switch
// shows it again in the new language.
const char* const kRunCaption = "glimoraRunCaption";

void SetCaption(QAbstractButton* button, const char* builtIn)
{
    button->setProperty(kRunCaption, QString::fromUtf8(builtIn));
    button->setText(TestText(builtIn));
}

void SetButtonColor(QPushButton* button, const QColor& color)
{
    button->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(color.name()));
}

QSpinBox* Spin(int minimum, int maximum, int value)
{
    auto* spin = new QSpinBox;
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

// The direction glyphs: an arrow per direction, rings, turns and mirror marks, drawn on black.
QIcon DirectionGlyph(int32_t glyph)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.translate(12, 12);
    static const int angles[8] = {180, 0, 270, 90, 225, 315, 135, 45};
    if (glyph < 8 || (glyph >= 8 && glyph < 16)) {
        p.rotate(angles[glyph % 8]);
        p.drawLine(-8, 0, 8, 0);
        p.drawLine(8, 0, 3, -5);
        p.drawLine(8, 0, 3, 5);
        if (glyph >= 8)
            p.drawLine(-8, -5, -8, 5);
    } else if (glyph < 22) {
        const int r = 3 + (glyph - 16);
        p.drawEllipse(QPoint(0, 0), r, r);
    } else {
        p.drawArc(-8, -8, 16, 16, (glyph - 22) * 90 * 16, 270 * 16);
    }
    return QIcon(pixmap);
}

}  // namespace

// The colour strip: the colour list in the upper band, the marker triangle below it.
class TTestStrip : public QWidget {
public:
    explicit TTestStrip(TTestDlgFrm& dialog) : m_dialog(dialog) { setMinimumSize(360, 48); }

protected:
    int Band() const { return static_cast<int>(glimora::DelphiRound(height() * 0.67)); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const TColorArray& colors = m_dialog.m_colors;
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
        for (size_t i = 0; i < colors.size(); ++i)
            p.fillRect(QRectF(i * w, 0, w + 1, band), ToQColor(colors[i]));
        p.setPen(Qt::darkGray);
        p.drawRect(0, 0, width() - 1, band - 1);
        const int tip = static_cast<int>(glimora::DelphiRound(m_dialog.m_stripMarker * w + w / 2));
        p.setBrush(Qt::black);
        p.setPen(Qt::black);
        const QPoint tri[3] = {{tip, band + 2}, {tip - 5, height() - 1}, {tip + 5, height() - 1}};
        p.drawPolygon(tri, 3);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->position().y() < Band())
            m_dialog.StripClick(e->modifiers() & Qt::ControlModifier);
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
        const int n = static_cast<int>(m_dialog.m_colors.size());
        if (n == 0 || width() <= 0)
            return;
        m_dialog.m_stripMarker = std::clamp(static_cast<int>(glimora::DelphiRound(x * n / width())), 0, n - 1);
        update();
    }
    TTestDlgFrm& m_dialog;
};

// The palette: 16 columns of 13 pixels by 7 rows.
class TTestPalette : public QWidget {
public:
    explicit TTestPalette(TTestDlgFrm& dialog) : m_dialog(dialog) { setFixedSize(209, 112); }

protected:
    QPoint Cell(QPointF pos) const
    {
        const int rowHeight = std::max(1, height() / 7);
        return {std::clamp(static_cast<int>(pos.x()) / 13, 0, 15), std::clamp(static_cast<int>(pos.y()) / rowHeight, 0, 6)};
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int rowHeight = height() / 7;
        const testdlg::TColor2Array& palette = m_dialog.m_palette;
        for (int r = 0; r < static_cast<int>(palette.size()); ++r)
            for (int c = 0; c < static_cast<int>(palette[r].size()); ++c)
                p.fillRect(c * 13, r * rowHeight, 13, rowHeight, ToQColor(palette[r][c]));
        p.setPen(QColor(0xFD, 0xFD, 0xFD));
        for (int c = 0; c <= 16; ++c)
            p.drawLine(c * 13, 0, c * 13, 7 * rowHeight);
        for (int r = 0; r <= 7; ++r)
            p.drawLine(0, r * rowHeight, 208, r * rowHeight);
        if (m_marked.x() >= 0) {
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(m_marked.x() * 13 + 3, m_marked.y() * rowHeight + rowHeight / 2, m_marked.x() * 13 + 10,
                       m_marked.y() * rowHeight + rowHeight / 2);
        }
        if (m_dragging) {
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
            m_dialog.PaletteClick(cell.y(), cell.x(), true);
        } else {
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
        m_dialog.PaletteDrag(m_press.y(), m_press.x(), cell.y(), cell.x());
    }

private:
    TTestDlgFrm& m_dialog;
    QPoint m_marked{-1, -1};
    bool m_dragging = false;
    QPoint m_press, m_pressPos, m_currentPos;
};

// ---------------------------------------------------------------------------------------------

TTestDlgFrm::TTestDlgFrm(ITestDlgHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setWindowTitle(TestText("测试"));
    AskColor = [this](const QColor& initial) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, this);
        if (!c.isValid())
            return std::nullopt;
        return c;
    };
    AskSaveFile = [this] {
        QString name = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("*.Dat"));
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".dat");
        return name;
    };
    SweepRandom = [] { return static_cast<int32_t>(glimora::Random().Next(6)); };

    auto* root = new QVBoxLayout(this);
    auto* tabs = new QHBoxLayout;
    const char* captions[5] = {"花样", "灰度测试", "网格测试", "端口测试", "控制台"};
    for (int i = 0; i < 5; ++i) {
        Tabs[i] = new QPushButton(QString::fromUtf8(captions[i]));
        Tabs[i]->setFlat(true);
        Tabs[i]->setAutoFillBackground(true);
        connect(Tabs[i], &QPushButton::clicked, this, [this, i] { SelectPage(i); });
        tabs->addWidget(Tabs[i]);
    }
    tabs->addStretch();
    root->addLayout(tabs);
    Pages = new QStackedWidget;
    root->addWidget(Pages);
    for (int i = 0; i < 5; ++i)
        Pages->addWidget(new QWidget);
    BuildPatternPage(Pages->widget(0));
    BuildGreyPage(Pages->widget(1));
    BuildGridPage(Pages->widget(2));
    BuildPortPage(Pages->widget(3));
    BuildConsolePage(Pages->widget(4));

    // Ctrl and a press on the panels, pages, groups or the port list drag the dialog.
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QGroupBox*>(w) || qobject_cast<QStackedWidget*>(w) || w->parent() == Pages ||
            w == PortList->viewport())
            w->installEventFilter(this);

    // Creation: palette, rainbow, N = 32, default parameters, "推移" chosen without a build.
    m_palette = testdlg::BuildPalette();
    m_colors = testdlg::RainbowColors();
    m_steps = 32;
    m_params.Step = 1;
    m_params.VertBlocks = 1;
    m_params.HorzBlocks = 1;
    m_params.FrameCount = 100;
    const testdlg::TEffectEntry& first = testdlg::EffectMenu().front();
    EffectEdit->setText(glimora::UiText("TTestDlgFrm", first.Caption));
    m_params.EffectType = first.Type;
    ShowEffectButtons(first);
    RefreshStrip();
}

TTestDlgFrm::~TTestDlgFrm()
{
    // No tick may reach a dialog that is gone.
    m_tickGate->Close();
    if (m_running)
        SetRunning(false, 0, 0);
}

// ----- building the pages ------------------------------------------------------------------------

void TTestDlgFrm::BuildPatternPage(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    auto* effectRow = new QHBoxLayout;
    EffectEdit = new QLineEdit;
    EffectEdit->setReadOnly(true);
    EffectButton = new QToolButton;
    EffectButton->setText(QStringLiteral("…"));
    EffectMenuWidget = new QMenu(this);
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

    StepSpin = Spin(1, 30, 1);
    VertSpin = Spin(1, 100, 1);
    HorzSpin = Spin(1, 100, 1);
    FrameCountSpin = Spin(1, 10000, 100);
    PatternRateSpin = Spin(1, 100, 20);
    BrightnessSpin = Spin(0, 100, 100);
    const std::pair<const char*, QSpinBox*> spins[6] = {{"步长", StepSpin},         {"竖直块数", VertSpin},
                                                        {"水平块数", HorzSpin},     {"生成帧数", FrameCountSpin},
                                                        {"频率", PatternRateSpin}, {"亮度", BrightnessSpin}};
    // Laid out as label/spin pairs, three rows of two.
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QString::fromUtf8(spins[i].first));
        grid->addWidget(label, 2 + i / 2, (i % 2) * 2);
        grid->addWidget(spins[i].second, 2 + i / 2, (i % 2) * 2 + 1);
    }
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
    connect(FrameCountSpin, &QSpinBox::valueChanged, this, &TTestDlgFrm::FrameCountChanged);
    connect(PatternRateSpin, &QSpinBox::valueChanged, this, [this] { ApplyRate(PatternRateSpin, 40); });
    connect(BrightnessSpin, &QSpinBox::valueChanged, this, &TTestDlgFrm::BrightnessChanged);

    auto* buttons = new QHBoxLayout;
    PlayButton = new QPushButton(QStringLiteral("播放"));
    OfflineButton = new QPushButton(QStringLiteral("脱机文件"));
    LocateButton = new QPushButton(QStringLiteral("坐标定位"));
    auto* load = new QPushButton(QStringLiteral("加载"));
    auto* save = new QPushButton(QStringLiteral("保存"));
    load->hide();
    save->hide();
    connect(PlayButton, &QPushButton::clicked, this, [this] { StartClick(0); });
    connect(OfflineButton, &QPushButton::clicked, this, &TTestDlgFrm::OfflineFileClick);
    connect(LocateButton, &QPushButton::clicked, this, [this] { m_host.ShowLocator(); });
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
    SetButtonColor(CurrentColorButton, ToQColor(m_currentColor));
    connect(CurrentColorButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<QColor> c = AskColor(ToQColor(m_currentColor)))
            SetCurrentColor(FromQColor(*c));
    });
    cl->addWidget(new QLabel(QStringLiteral("当前色")), 1, 2);
    cl->addWidget(CurrentColorButton, 1, 3);
    StepsCombo = new QComboBox;
    StepsCombo->setEditable(true);
    StepsCombo->addItems({"8", "16", "32", "64", "128", "256"});
    StepsCombo->setCurrentText(QStringLiteral("32"));
    StepsCombo->setValidator(new QIntValidator(0, 99999, StepsCombo));
    connect(StepsCombo, &QComboBox::currentTextChanged, this, &TTestDlgFrm::GradientStepsEdited);
    cl->addWidget(new QLabel(QStringLiteral("过度颜色数")), 2, 2);
    cl->addWidget(StepsCombo, 2, 3);
    CountEdit = new QLineEdit;
    CountEdit->setReadOnly(true);
    cl->addWidget(CountEdit, 3, 3);
    ClearButton = new QPushButton(QStringLiteral("清空"));
    DeleteButton = new QPushButton(QStringLiteral("删除"));
    connect(ClearButton, &QPushButton::clicked, this, &TTestDlgFrm::ClearColors);
    connect(DeleteButton, &QPushButton::clicked, this, &TTestDlgFrm::DeleteColor);
    cl->addWidget(ClearButton, 4, 2);
    cl->addWidget(DeleteButton, 4, 3);
    grid->addWidget(colours, 6, 0, 1, 4);
}

void TTestDlgFrm::BuildGreyPage(QWidget* page)
{
    auto* l = new QGridLayout(page);
    const char* names[4] = {"红色", "绿色", "蓝色", "白色"};
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::white};
    for (int i = 0; i < 4; ++i) {
        GreyRadios[i] = new QRadioButton(QString::fromUtf8(names[i]));
        auto* swatch = new QPushButton;
        swatch->setFixedSize(24, 16);
        SetButtonColor(swatch, colours[i]);
        connect(GreyRadios[i], &QRadioButton::clicked, this, [this, i] { SelectGreyChannel(i); });
        connect(swatch, &QPushButton::clicked, this, [this, i] {
            GreyRadios[i]->setChecked(true);
            SelectGreyChannel(i);
        });
        l->addWidget(GreyRadios[i], i, 0);
        l->addWidget(swatch, i, 1);
    }
    GreyRadios[0]->setChecked(true);
    GreyValueSpin = Spin(0, 255, 0);
    connect(GreyValueSpin, &QSpinBox::valueChanged, this, &TTestDlgFrm::PaintColorTest);
    GreyStillBox = new QCheckBox(QStringLiteral("颜色静止"));
    GreyRateSpin = Spin(1, 100, 25);
    connect(GreyRateSpin, &QSpinBox::valueChanged, this, [this] { ApplyRate(GreyRateSpin, 0); });
    GreyStartButton = new QPushButton(QStringLiteral("播放"));
    connect(GreyStartButton, &QPushButton::clicked, this, [this] { StartClick(1); });
    l->addWidget(new QLabel(QStringLiteral("颜色值")), 4, 0);
    l->addWidget(GreyValueSpin, 4, 1);
    l->addWidget(GreyStillBox, 5, 0);
    l->addWidget(new QLabel(QStringLiteral("频率")), 6, 0);
    l->addWidget(GreyRateSpin, 6, 1);
    l->addWidget(GreyStartButton, 7, 0);
    l->setRowStretch(8, 1);
}

void TTestDlgFrm::BuildGridPage(QWidget* page)
{
    auto* l = new QGridLayout(page);
    const TColor32 colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, clBlack32};
    const char* labels[4] = {"线条1", "线条2", "线条3", "背景"};
    for (int i = 0; i < 4; ++i) {
        GridPanels[i] = new QPushButton;
        GridPanels[i]->setFixedSize(40, 20);
        GridPanels[i]->setProperty("color32", QVariant::fromValue<uint>(colours[i]));
        SetButtonColor(GridPanels[i], ToQColor32(colours[i]));
        connect(GridPanels[i], &QPushButton::clicked, this, [this, i] {
            const TColor32 old = GridPanels[i]->property("color32").toUInt();
            const std::optional<QColor> c = AskColor(ToQColor32(old));
            if (!c)
                return;
            const TColor32 chosen = Color32(c->red(), c->green(), c->blue());
            GridPanels[i]->setProperty("color32", QVariant::fromValue<uint>(chosen));
            SetButtonColor(GridPanels[i], *c);
            if (i == 3)
                m_gridBack = chosen;
            else
                m_gridLine = chosen;
        });
        l->addWidget(new QLabel(QString::fromUtf8(labels[i])), 0, i);
        l->addWidget(GridPanels[i], 1, i);
    }
    GridModeCombo = new QComboBox;
    GridModeCombo->addItems({QStringLiteral("不变换"), QStringLiteral("双色变换"), QStringLiteral("三色变换")});
    l->addWidget(new QLabel(QStringLiteral("颜色变换")), 2, 0);
    l->addWidget(GridModeCombo, 2, 1, 1, 2);
    GridRateSpin = Spin(1, 100, 5);
    connect(GridRateSpin, &QSpinBox::valueChanged, this, [this] { ApplyRate(GridRateSpin, 0); });
    GridSpacingSpin = Spin(1, 2000, 16);
    connect(GridSpacingSpin, &QSpinBox::valueChanged, this, [this] { TickGrid(); });
    l->addWidget(new QLabel(QStringLiteral("频率")), 3, 0);
    l->addWidget(GridRateSpin, 3, 1);
    l->addWidget(new QLabel(QStringLiteral("间距")), 4, 0);
    l->addWidget(GridSpacingSpin, 4, 1);
    const char* kinds[4] = {"横线", "竖线", "左斜线", "右斜线"};
    for (int i = 0; i < 4; ++i) {
        GridKindBoxes[i] = new QCheckBox(QString::fromUtf8(kinds[i]));
        l->addWidget(GridKindBoxes[i], 5, i);
    }
    GridKindBoxes[0]->setChecked(true);
    GridStartButton = new QPushButton(QStringLiteral("播放"));
    connect(GridStartButton, &QPushButton::clicked, this, [this] { StartClick(2); });
    l->addWidget(GridStartButton, 6, 0);
    l->setRowStretch(7, 1);
}

void TTestDlgFrm::BuildPortPage(QWidget* page)
{
    auto* l = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    PortList = new QListWidget;
    PortList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(PortList, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_settingsReady)
            SelectPorts();
    });
    left->addWidget(PortList);
    auto* colourRow = new QHBoxLayout;
    const char* names[3] = {"红", "绿", "蓝"};
    for (int i = 0; i < 3; ++i) {
        PortColorBoxes[i] = new QCheckBox(QString::fromUtf8(names[i]));
        PortColorBoxes[i]->setChecked(true);
        connect(PortColorBoxes[i], &QCheckBox::clicked, this, &TTestDlgFrm::SelectPorts);
        colourRow->addWidget(PortColorBoxes[i]);
    }
    left->addLayout(colourRow);
    PortFlashButton = new QPushButton(QStringLiteral("端口闪烁"));
    connect(PortFlashButton, &QPushButton::pressed, this, [this] { PortFlash(true); });
    connect(PortFlashButton, &QPushButton::released, this, [this] { PortFlash(false); });
    PortAutoButton = new QPushButton(QStringLiteral("端口自动测试"));
    connect(PortAutoButton, &QPushButton::clicked, this, &TTestDlgFrm::PortAutoClick);
    left->addWidget(PortFlashButton);
    left->addWidget(PortAutoButton);
    l->addLayout(left);

    auto* pixel = new QGroupBox(QStringLiteral("逐点测试"));
    auto* pl = new QGridLayout(pixel);
    PortSpin = Spin(1, 256, 1);
    PixelSpin = Spin(1, 1024, 1);
    IncrementSpin = Spin(1, 1024, 1);
    PointRateSpin = Spin(1, 100, 10);
    connect(PortSpin, &QSpinBox::valueChanged, this, &TTestDlgFrm::SelectPortNumber);
    connect(PixelSpin, &QSpinBox::valueChanged, this, &TTestDlgFrm::PixelChanged);
    connect(PointRateSpin, &QSpinBox::valueChanged, this, [this] { ApplyRate(PointRateSpin, 0); });
    const std::pair<const char*, QSpinBox*> spins[4] = {
        {"端口", PortSpin}, {"像素点", PixelSpin}, {"像素点增量", IncrementSpin}, {"频率", PointRateSpin}};
    for (int i = 0; i < 4; ++i) {
        pl->addWidget(new QLabel(QString::fromUtf8(spins[i].first)), i, 0);
        pl->addWidget(spins[i].second, i, 1);
    }
    PointFlashButton = new QPushButton(QStringLiteral("闪烁"));
    connect(PointFlashButton, &QPushButton::pressed, this, [this] { PointFlash(true); });
    connect(PointFlashButton, &QPushButton::released, this, [this] { PointFlash(false); });
    PointAutoButton = new QPushButton(QStringLiteral("自动测试"));
    connect(PointAutoButton, &QPushButton::clicked, this, &TTestDlgFrm::PointAutoClick);
    SweepButton = new QPushButton(QStringLiteral("btn15"));
    SweepButton->setObjectName(QStringLiteral("btn15"));
    SweepButton->hide();
    connect(SweepButton, &QPushButton::clicked, this, &TTestDlgFrm::SweepBarClick);
    pl->addWidget(PointFlashButton, 4, 0);
    pl->addWidget(PointAutoButton, 4, 1);
    pl->addWidget(SweepButton, 5, 0);
    pl->setRowStretch(6, 1);
    l->addWidget(pixel);
}

void TTestDlgFrm::BuildConsolePage(QWidget* page)
{
    auto* l = new QGridLayout(page);
    const char* colours[5] = {"red", "lime", "blue", "white", "yellow"};
    for (int i = 0; i < 5; ++i) {
        Faders[i] = new QSlider(Qt::Vertical);
        Faders[i]->setRange(0, 100);
        Faders[i]->setInvertedAppearance(true);  // the position counts from the top
        Faders[i]->setValue(0);
        FaderEdits[i] = new QLineEdit(QStringLiteral("100"));
        FaderEdits[i]->setValidator(new QIntValidator(0, 99999, FaderEdits[i]));
        FaderEdits[i]->setFixedWidth(48);
        FaderEdits[i]->setStyleSheet(QStringLiteral("background-color: %1;").arg(QString::fromLatin1(colours[i])));
        FaderBoxes[i] = new QCheckBox;
        connect(Faders[i], &QSlider::valueChanged, this, [this, i] { FaderMoved(i); });
        connect(FaderEdits[i], &QLineEdit::textEdited, this, [this, i] { ConsoleEdited(i); });
        connect(FaderBoxes[i], &QCheckBox::clicked, this, [this, i] { ConsoleBoxClicked(i); });
        l->addWidget(new QLabel(QString::number(i + 1)), 0, i, Qt::AlignHCenter);
        l->addWidget(Faders[i], 1, i, Qt::AlignHCenter);
        l->addWidget(FaderEdits[i], 2, i, Qt::AlignHCenter);
        l->addWidget(FaderBoxes[i], 3, i, Qt::AlignHCenter);
    }
    ScaleBox = new QCheckBox(QStringLiteral("255"));
    connect(ScaleBox, &QCheckBox::clicked, this, &TTestDlgFrm::ConsoleScaleClicked);
    l->addWidget(ScaleBox, 4, 0);
    for (int i = 0; i < 3; ++i) {
        PreviewLabels[i] = new QLabel;
        PreviewLabels[i]->setFixedSize(60, 40);
        PreviewLabels[i]->setAutoFillBackground(true);
        l->addWidget(PreviewLabels[i], 5, i);
    }
    ConsoleStartButton = new QPushButton(QStringLiteral("开始"));
    connect(ConsoleStartButton, &QPushButton::clicked, this, [this] { StartClick(4); });
    l->addWidget(ConsoleStartButton, 6, 0, 1, 2);
    RefreshConsoleVisibility();
}

// ----- showing and language ----------------------------------------------------------------------

void TTestDlgFrm::PrepareShow()
{
    RefreshState();
    SelectPage(0);
    OfflineButton->setVisible(TSendMode(SendMode()).OffersOfflineExport());
    if (IPlayForm* play = m_host.Main().PlayForm()) {
        const QSize size = m_host.OutputSize();
        play->SetClientSize(size.width(), size.height());
        ResizeFrameToPlayWindow();
    }
}

void TTestDlgFrm::RefreshState()
{
    ApplyLanguage();
    m_settingsReady = false;
    BuildPortList();
    {
        const QSignalBlocker block(PortSpin);
        // The spin numbers the list's rows, which keep their ports.
        PortSpin->setMaximum(std::max<int32_t>(1, static_cast<int32_t>(m_portRows.size())));
    }
    const TTestDlgSettings s = m_host.Settings();
    for (int i = 0; i < 5; ++i)
        FaderBoxes[i]->setChecked(i <= s.ChannelIndex);
    ScaleBox->setChecked(s.ChannelMaxed);
    m_faderMax = s.ChannelMaxed ? 255 : 100;
    for (int i = 0; i < 5; ++i) {
        const QSignalBlocker block(Faders[i]);
        Faders[i]->setMaximum(m_faderMax);
        const int32_t v = i < static_cast<int>(s.ChannelDatas.size()) ? std::clamp(s.ChannelDatas[i], 0, m_faderMax) : 0;
        SetFaderValue(i, v);
    }
    RefreshConsoleVisibility();
    RedrawPreview();
    m_settingsReady = true;
}

void TTestDlgFrm::ApplyLanguage()
{
    setWindowTitle(TestText("测试"));
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const QVariant builtIn = button->property(kRunCaption);
        if (builtIn.isValid())
            button->setText(glimora::UiText("TTestDlgFrm", builtIn.toString()));
    }
    if (const testdlg::TEffectEntry* effect = testdlg::FindEffect(m_params.EffectType))
        EffectEdit->setText(glimora::UiText("TTestDlgFrm", effect->Caption));
}

void TTestDlgFrm::SelectPage(int32_t tag)
{
    if (tag < 0 || tag > 4)
        return;
    for (int i = 0; i < 5; ++i) {
        QPalette pal = Tabs[i]->palette();
        pal.setColor(QPalette::Button, i == tag ? palette().color(QPalette::Button) : palette().color(QPalette::Dark));
        Tabs[i]->setPalette(pal);
        Tabs[i]->setFlat(i != tag);
    }
    switch (tag) {
    case 0: ApplyRate(PatternRateSpin, 40); break;
    case 1: ApplyRate(GreyRateSpin, 0); break;
    case 2: ApplyRate(GridRateSpin, 0); break;
    case 3:
        RefreshState();
        ApplyRate(PointRateSpin, 0);
        break;
    default: break;
    }
    Pages->setCurrentIndex(tag);
    m_mode = tag == 4 ? tmConsole : tag;
    m_playPos = {-1, -1};
    SetPatternRunning(false);
    SetCaption(PlayButton, "播放");
    SetCaption(GreyStartButton, "播放");
    SetCaption(GridStartButton, "播放");
    SetCaption(PortAutoButton, "端口自动测试");
    SetCaption(PointAutoButton, "自动测试");
}

int32_t TTestDlgFrm::Page() const { return Pages->currentIndex(); }

void TTestDlgFrm::ApplyRate(QSpinBox* spin, int32_t minimum)
{
    const int32_t rate = std::max(spin->value(), 1);
    m_host.SetOutputPeriod(std::max(1000 / rate, minimum));
}

int32_t TTestDlgFrm::SendMode()
{
    TLEDControlHelper* doc = m_host.Document();
    return doc ? doc->GetOutputMode() : 0;
}

int32_t TTestDlgFrm::FullBrightness() { return testdlg::FamilyBrightness(SendMode(), 100); }

// ----- run and tick --------------------------------------------------------------------------------

void TTestDlgFrm::SetViewPhase(bool on)
{
    if (TLEDView* view = m_host.Main().CurrentView())
        view->SetDutyContentPhase(on);
}

void TTestDlgFrm::SetRunning(bool run, int32_t period, int32_t brightness)
{
    if (run) {
        if (IPlayForm* play = m_host.Main().PlayForm()) {
            const QPoint pos(play->Left(), play->Top());
            if (pos != m_playPos)
                m_playPos = pos;
        }
        // The alternation starts with its on phase whenever it is switched on: the flag that
        // gates the ticks also arms the first phase.
        const TTestDlgSettings s = m_host.Settings();
        if (s.schTestPlayed) {
            m_schedule.Start(testdlg::TTestSchedule::Clock::now(), s.schTestPlayLen, s.schTestStopLen);
            SetViewPhase(true);
        }
        // Each run ticks through a gate of its own. A tick the last stop overtook (begun, but not
        // yet at its gate) may reach it only after this start; reopening that gate would let the
        // old run's tick in, and it would hold the output thread for this run's first cycle.
        if (!m_tickGate->IsOpen())
            m_tickGate = std::make_shared<TSyncGate>();
        m_host.SetOutputWithHook(
            true, period, [this, gate = m_tickGate](TQvThread* thread) { TimerTick(thread, *gate); }, brightness);
        m_host.SetBlueToothActive(true);
    } else {
        m_playPos = {-1, -1};
        // A tick handed to the main thread but not begun is dropped first, so the stop never
        // waits for one and none runs after it.
        m_tickGate->Close();
        m_host.SetQuickStop(true);
        m_host.SetOutputWithHook(false, period, {}, brightness);
        m_host.SetQuickStop(false);
        m_host.SetBlueToothActive(false);
    }
    m_host.SetExpandActive(run);
    m_running = run;
}

void TTestDlgFrm::ForgetRun()
{
    m_tickGate->Close();
    m_running = false;
}

void TTestDlgFrm::StartOrStop(bool run, int32_t period)
{
    m_host.SetQuickStop(true);
    if (run != m_running)
        SetRunning(run, period, FullBrightness());
    m_host.SetQuickStop(false);
}

void TTestDlgFrm::KeepRunning()
{
    if (!m_running)
        SetRunning(true, 40, FullBrightness());
}

void TTestDlgFrm::SetPatternRunning(bool run)
{
    const int32_t rate = std::max(PatternRateSpin->value(), 1);
    if (run != m_running)
        SetRunning(run, 1000 / rate, testdlg::FamilyBrightness(SendMode(), BrightnessSpin->value()));
    SetCaption(PlayButton, m_running ? "停止" : "播放");
}

void TTestDlgFrm::TimerTick(TQvThread*, TSyncGate& gate)
{
    TQvThread::Synchronize([this] { DoTick(); }, gate);
}

void TTestDlgFrm::DoTick()
{
    const TTestDlgSettings s = m_host.Settings();
    if (!s.schTestPlayed || m_schedule.OnPhase()) {
        switch (m_mode) {
        case tmPattern: TickPattern(); break;
        case tmGrey: TickGrey(); break;
        case tmGrid: TickGrid(); break;
        case tmPoint: TickPoint(); break;
        case tmPointAuto: TickPointAuto(); break;
        case tmPortAuto: TickPortAuto(); break;
        case tmSweepBar: TickSweepBar(); break;
        case tmConsole: TickConsole(); break;
        default: break;
        }
        if (m_mode == tmPattern || m_mode == tmGrey || m_mode == tmGrid)
            SendFrame();
    }
    if (s.schTestPlayed) {
        const int32_t change = m_schedule.Advance(testdlg::TTestSchedule::Clock::now());
        if (change != 0)
            SetViewPhase(change > 0);
        if (change < 0) {
            m_frame.Clear(clBlack32);
            PaintFrame();
        }
    }
}

void TTestDlgFrm::SendFrame()
{
    if (m_host.Settings().Expanded)
        m_host.DrawExpand(m_frame);
}

void TTestDlgFrm::ForwardFrame()
{
    if (m_host.Settings().BlueToothed)
        m_host.DrawBlueTooth(m_frame);
}

void TTestDlgFrm::PaintFrame()
{
    if (!m_host.PlayWindowVisible())
        m_host.ShowPlayWindow(false);
    if (IPlayForm* play = m_host.Main().PlayForm())
        play->PaintFrame(m_frame, m_frame.BoundsRect(), 0, 0);
}

void TTestDlgFrm::ResizeFrameToPlayWindow()
{
    if (IPlayForm* play = m_host.Main().PlayForm())
        if (m_frame.Width() != play->ClientWidth() || m_frame.Height() != play->ClientHeight())
            m_frame.SetSize(play->ClientWidth(), play->ClientHeight());
}

void TTestDlgFrm::StartClick(int32_t page)
{
    const bool wasRunning = m_running;
    if (!wasRunning) {
        m_host.ShowPlayWindow(true);
        if (page == 0)
            ApplyPattern(false);
    }
    QPushButton* button = nullptr;
    switch (page) {
    case 0:
        button = PlayButton;
        if (wasRunning)
            SetPatternRunning(false);
        else if (!m_running)
            SetPatternRunning(true);
        break;
    case 1:
        button = GreyStartButton;
        StartOrStop(!wasRunning, 1000 / std::max(GreyRateSpin->value(), 1));
        break;
    case 2:
        button = GridStartButton;
        StartOrStop(!wasRunning, 1000 / std::max(GridRateSpin->value(), 1));
        break;
    case 4:
        button = ConsoleStartButton;
        m_mode = tmConsole;
        StartOrStop(!wasRunning, 50);
        break;
    default: return;
    }
    if (wasRunning) {
        SetCaption(button, "播放");
        ResizeFrameToPlayWindow();
        m_frame.Clear(clBlack32);
        if (IPlayForm* play = m_host.Main().PlayForm())
            play->PaintFrame(m_frame, m_frame.BoundsRect(), 0, 0);
    } else {
        SetCaption(button, "停止");
    }
}

// ----- grey and grid -----------------------------------------------------------------------------

void TTestDlgFrm::SelectGreyChannel(int32_t channel)
{
    GreyRadios[std::clamp(channel, 0, 3)]->setChecked(true);
    {
        const QSignalBlocker block(GreyValueSpin);
        GreyValueSpin->setValue(255);
    }
    if (!m_running) {
        m_mode = tmGrey;
        StartOrStop(true, 1000 / std::max(GreyRateSpin->value(), 1));
        SetCaption(GreyStartButton, "停止");
    }
    PaintColorTest();
}

void TTestDlgFrm::PaintColorTest()
{
    const auto v = static_cast<uint8_t>(GreyValueSpin->value());
    int channel = 0;
    for (int i = 0; i < 4; ++i)
        if (GreyRadios[i]->isChecked())
            channel = i;
    const TColor32 colours[4] = {Color32(v, 0, 0), Color32(0, v, 0), Color32(0, 0, v), Color32(v, v, v)};
    ResizeFrameToPlayWindow();
    m_frame.Clear(colours[channel]);
    PaintFrame();
}

void TTestDlgFrm::TickGrey()
{
    if (GreyStillBox->isChecked())
        return;
    const int32_t v = GreyValueSpin->value();
    GreyValueSpin->setValue(v == 0 ? 255 : v - 1);  // paints
}

void TTestDlgFrm::TickGrid()
{
    const int32_t spacing = std::max(GridSpacingSpin->value(), 1);
    if (m_gridPhase >= spacing)
        m_gridPhase = 0;
    ResizeFrameToPlayWindow();
    m_frame.Clear(m_gridBack);
    std::array<TColor32, 3> panels{};
    for (int i = 0; i < 3; ++i)
        panels[i] = GridPanels[i]->property("color32").toUInt();
    m_gridLine = testdlg::NextGridColor(GridModeCombo->currentIndex(), m_gridLine, panels);
    uint8_t kinds = 0;
    for (int i = 0; i < 4; ++i)
        if (GridKindBoxes[i]->isChecked())
            kinds |= 1 << i;
    testdlg::DrawGridLines(m_frame, spacing, m_gridPhase, kinds, m_gridLine);
    PaintFrame();
    ++m_gridPhase;
}

// ----- ports and pixels --------------------------------------------------------------------------

void TTestDlgFrm::BuildPortList()
{
    const QSignalBlocker block(PortList);
    PortList->clear();
    TLEDControlHelper* doc = m_host.Document();
    m_portRows = doc ? testdlg::BuildPortRows(*doc) : std::vector<testdlg::TPortRow>();
    for (const testdlg::TPortRow& row : m_portRows)
        PortList->addItem(row.Caption);
}

TCom* TTestDlgFrm::PortAt(int32_t row) const
{
    return row >= 0 && row < static_cast<int32_t>(m_portRows.size()) ? m_portRows[row].Port : nullptr;
}

TCom* TTestDlgFrm::PortOfSpin() const { return PortAt(PortSpin->value() - 1); }

TColor32 TTestDlgFrm::PortLevelColor(int32_t level) const
{
    const auto v = static_cast<uint8_t>(std::clamp(level, 0, 255));
    return Color32(PortColorBoxes[0]->isChecked() ? v : 0, PortColorBoxes[1]->isChecked() ? v : 0,
                   PortColorBoxes[2]->isChecked() ? v : 0);
}

void TTestDlgFrm::LightSelectedPorts(int32_t level)
{
    ResizeFrameToPlayWindow();
    m_frame.Clear(clBlack32);
    const TColor32 colour = PortLevelColor(level);
    int32_t last = -1;
    for (int32_t row = 0; row < PortList->count(); ++row)
        if (PortList->item(row)->isSelected()) {
            if (TCom* port = PortAt(row))
                testdlg::LightPoints(m_frame, port, 0, port->Count(), colour);
            last = row;
        }
    if (last >= 0) {
        const QSignalBlocker block(PortSpin);
        PortSpin->setValue(last + 1);
    }
    SendFrame();
    PaintFrame();
}

void TTestDlgFrm::SelectPorts()
{
    LightSelectedPorts(255);
    m_mode = tmPort;
    KeepRunning();
}

void TTestDlgFrm::SelectPortNumber(int32_t number)
{
    if (!m_settingsReady || number < 1 || number > PortList->count())
        return;
    {
        const QSignalBlocker block(PortList);
        PortList->clearSelection();
        PortList->item(number - 1)->setSelected(true);
    }
    SelectPorts();
}

void TTestDlgFrm::PortFlash(bool pressed) { LightSelectedPorts(pressed ? 255 : 0); }

void TTestDlgFrm::PortAutoClick()
{
    m_mode = tmPortAuto;
    m_portAutoIndex = 0;
    const bool run = !m_running;
    StartOrStop(run, 1000 / std::max(PointRateSpin->value(), 1));
    SetCaption(PortAutoButton, run ? "停止" : "端口自动测试");
}

void TTestDlgFrm::TickPortAuto()
{
    const int32_t count = PortList->count();
    if (count == 0)
        return;
    m_portAutoIndex = m_portAutoIndex + 1 >= count ? 0 : m_portAutoIndex + 1;
    {
        const QSignalBlocker list(PortList);
        const QSignalBlocker spin(PortSpin);
        PortList->clearSelection();
        PortList->item(m_portAutoIndex)->setSelected(true);
        PortSpin->setValue(m_portAutoIndex + 1);
    }
    LightSelectedPorts(255);
}

void TTestDlgFrm::TickPoint()
{
    ResizeFrameToPlayWindow();
    m_frame.Clear(clBlack32);
    const auto v = static_cast<uint8_t>(m_level);
    testdlg::LightPoints(m_frame, PortOfSpin(), m_pixelIndex, std::max(IncrementSpin->value(), 1),
                         Color32(v, v, v));
    SendFrame();
    PaintFrame();
    KeepRunning();
}

void TTestDlgFrm::PixelChanged(int32_t value)
{
    m_level = 255;
    m_mode = tmPoint;
    m_pixelIndex = value - 1;
    TickPoint();
}

void TTestDlgFrm::PointFlash(bool pressed)
{
    m_level = pressed ? 255 : 0;
    m_mode = tmPoint;
    TickPoint();
}

void TTestDlgFrm::PointAutoClick()
{
    m_mode = tmPointAuto;
    m_pixelIndex = 0;
    const bool run = !m_running;
    StartOrStop(run, 1000 / std::max(PointRateSpin->value(), 1));
    if (run) {
        m_level = 255;
        SetCaption(PointAutoButton, "停止");
    } else {
        m_level = 0;
        ResizeFrameToPlayWindow();
        m_frame.Clear(clBlack32);
        SendFrame();
        PaintFrame();
        SetCaption(PointAutoButton, "自动测试");
    }
}

void TTestDlgFrm::TickPointAuto()
{
    const TCom* port = PortOfSpin();
    const int32_t n = std::min(port ? port->Count() : 0, PixelSpin->maximum());
    m_pixelIndex = testdlg::NextAutoPixel(m_pixelIndex, IncrementSpin->value(), n);
    {
        const QSignalBlocker block(PixelSpin);
        PixelSpin->setValue(m_pixelIndex + 1);
    }
    TickPoint();
}

void TTestDlgFrm::SweepBarClick()
{
    m_mode = tmSweepBar;
    StartOrStop(!m_running, 40);
}

void TTestDlgFrm::TickSweepBar()
{
    ResizeFrameToPlayWindow();
    m_sweep.Tick(m_frame, SweepRandom);
    PaintFrame();
    SendFrame();
}

// ----- console -----------------------------------------------------------------------------------

int32_t TTestDlgFrm::FaderValue(int32_t index) const { return m_faderMax - Faders[index]->value(); }

void TTestDlgFrm::SetFaderValue(int32_t index, int32_t value)
{
    const int32_t v = std::clamp(value, 0, m_faderMax);
    {
        const QSignalBlocker block(Faders[index]);
        Faders[index]->setValue(m_faderMax - v);
    }
    FaderEdits[index]->setText(QString::number(v));
    const QColor colour = ToQColor(testdlg::ChannelColor(index, testdlg::FaderLevel(v, m_faderMax)));
    FaderEdits[index]->setStyleSheet(QStringLiteral("background-color: %1; color: gray;").arg(colour.name()));
}

std::vector<uint8_t> TTestDlgFrm::ConsoleLevels() const
{
    std::vector<uint8_t> levels;
    for (int i = 0; i < 5 && FaderBoxes[i]->isChecked(); ++i)
        levels.push_back(static_cast<uint8_t>(std::clamp(testdlg::FaderLevel(FaderValue(i), m_faderMax), 0, 255)));
    return levels;
}

void TTestDlgFrm::RefreshConsoleVisibility()
{
    bool leading = true;
    for (int i = 0; i < 5; ++i) {
        leading = leading && FaderBoxes[i]->isChecked();
        Faders[i]->setVisible(leading);
        FaderEdits[i]->setVisible(leading);
    }
}

void TTestDlgFrm::ConsoleBoxClicked(int32_t index)
{
    if (FaderBoxes[index]->isChecked()) {
        if (index > 0 && !FaderBoxes[index - 1]->isChecked())
            FaderBoxes[index]->setChecked(false);
    } else {
        for (int i = index + 1; i < 5; ++i)
            FaderBoxes[i]->setChecked(false);
    }
    RefreshConsoleVisibility();
    RedrawPreview();
}

void TTestDlgFrm::FaderMoved(int32_t index)
{
    if (!m_settingsReady || !FaderBoxes[index]->isChecked())
        return;
    SetFaderValue(index, FaderValue(index));
    RedrawPreview();
}

void TTestDlgFrm::ConsoleEdited(int32_t index)
{
    bool ok = false;
    const int32_t typed = FaderEdits[index]->text().toInt(&ok);
    if (!ok)
        return;
    SetFaderValue(index, typed);
    RedrawPreview();
}

void TTestDlgFrm::ConsoleScaleClicked()
{
    const int32_t oldMax = m_faderMax;
    m_faderMax = ScaleBox->isChecked() ? 255 : 100;
    for (int i = 0; i < 5; ++i) {
        const QSignalBlocker block(Faders[i]);
        const int32_t pos = testdlg::RescaleFader(Faders[i]->value(), m_faderMax, oldMax);
        Faders[i]->setMaximum(m_faderMax);
        Faders[i]->setValue(pos);
        SetFaderValue(i, FaderValue(i));
    }
    m_host.StoreChannelMaxed(ScaleBox->isChecked());
    RedrawPreview();
}

void TTestDlgFrm::RedrawPreview()
{
    const std::vector<uint8_t> l = ConsoleLevels();
    auto show = [this](int i, bool visible, const QColor& c) {
        PreviewLabels[i]->setVisible(visible);
        PreviewLabels[i]->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
    };
    const size_t k = l.size();
    show(0, k >= 1, QColor(k >= 1 ? l[0] : 0, k >= 2 ? l[1] : 0, k >= 3 ? l[2] : 0));
    show(1, k >= 4, k >= 4 ? QColor(l[3], l[3], l[3]) : QColor());
    show(2, k >= 5, k >= 5 ? QColor(l[4], l[4], 0) : QColor());
}

void TTestDlgFrm::TickConsole()
{
    ResizeFrameToPlayWindow();
    testdlg::FillConsoleFrame(m_frame, ConsoleLevels());
    PaintFrame();
}

// ----- pattern page ------------------------------------------------------------------------------

void TTestDlgFrm::ShowEffectButtons(const testdlg::TEffectEntry& effect)
{
    for (size_t i = 0; i < DirectionButtons.size(); ++i) {
        QToolButton* b = DirectionButtons[i];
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

void TTestDlgFrm::ChooseEffect(int32_t type)
{
    const testdlg::TEffectEntry* effect = testdlg::FindEffect(type);
    if (!effect)
        return;
    EffectEdit->setText(glimora::UiText("TTestDlgFrm", effect->Caption));
    m_params.EffectType = type;
    ShowEffectButtons(*effect);
    if (effect->Buttons.empty()) {
        // Applied with the parameters as they stand; the spins are not read.
        m_params.Variant = effect->Variant;
        ApplyPattern(false);
    } else {
        DirectionClick(effect->Buttons.front().Tag);
    }
}

void TTestDlgFrm::DirectionClick(int32_t tag)
{
    const testdlg::TEffectEntry* effect = testdlg::FindEffect(m_params.EffectType);
    if (!effect)
        return;
    for (const testdlg::TDirectionButton& b : effect->Buttons)
        if (b.Tag == tag)
            m_params.Variant = b.Variant;
    ReadPatternParams();
    if (m_params.EffectType == 0 && !m_running)
        m_host.ShowPlayWindow(true);  // "推移" also presses "播放"
    ApplyPattern(false);
    if (m_params.EffectType == 0)
        SetCaption(PlayButton, m_running ? "停止" : "播放");
}

void TTestDlgFrm::ReadPatternParams()
{
    m_params.VertBlocks = VertSpin->value();
    m_params.HorzBlocks = HorzSpin->value();
    m_params.FrameCount = FrameCountSpin->value();
    m_params.Step = StepSpin->value();
}

void TTestDlgFrm::ApplyPattern(bool keepFrameCount)
{
    m_host.ShowPlayWindow(false);
    if (!keepFrameCount) {
        BuildAction(m_params, false);
        ResetPattern();
        if (m_section) {
            const QSignalBlocker block(FrameCountSpin);
            FrameCountSpin->setValue(m_section->Count());
        }
    } else {
        m_params.FrameCount = FrameCountSpin->value();
        BuildAction(m_params, true);
        ResetPattern();
    }
    if (!m_running)
        SetPatternRunning(true);
}

void TTestDlgFrm::BuildAction(const TActionParams& params, bool fixed)
{
    const QSize size = m_host.OutputSize();
    m_frame.SetSize(size.width(), size.height());
    m_frame.Clear(clBlack32);
    std::unique_ptr<TActionSection> built =
        testdlg::BuildPatternSection(params, fixed, size.width(), size.height(), m_colors);
    if (built) {
        m_section = std::move(built);
        m_fixedFrameCount = fixed;
    } else if (m_section && (m_colors.empty() || params.EffectType == 10)) {
        // Nothing to build from: the section stays but falls silent.
        m_section->ResetCount();
    }
    ResetPattern();
}

void TTestDlgFrm::ResetPattern()
{
    m_frameIndex = 0;
    ShowSectionFrame(0);
}

void TTestDlgFrm::ShowSectionFrame(int32_t index)
{
    if (SectionIsEmpty(m_section.get()))
        return;
    TFrameData* data = index < m_section->Count() ? m_section->GetFrame(index) : m_section->GetWorkFrame();
    if (!data)
        return;
    if (m_frame.Width() != data->Width() || m_frame.Height() != data->Height())
        m_frame.SetSize(data->Width(), data->Height());
    data->CopyToBitmap32(m_frame, TPixelRGBType(0));
    ForwardFrame();
    PaintFrame();
}

void TTestDlgFrm::TickPattern()
{
    if (SectionIsEmpty(m_section.get())) {
        SetPatternRunning(false);
        return;
    }
    if (m_frameIndex >= m_section->Count())
        m_frameIndex = 0;
    ShowSectionFrame(m_frameIndex);
    ++m_frameIndex;
}

void TTestDlgFrm::FrameCountChanged(int32_t value)
{
    if (m_running)
        SetPatternRunning(false);
    if (value >= FrameCountSpin->minimum() && value <= FrameCountSpin->maximum())
        ApplyPattern(true);
}

void TTestDlgFrm::BrightnessChanged(int32_t value)
{
    const int32_t b = testdlg::FamilyBrightness(SendMode(), value);
    m_host.SetOutputBrightness(glimora::MulDiv(b, m_host.Settings().BriBirch, 100));
}

void TTestDlgFrm::SetCurrentColor(TColor color)
{
    m_currentColor = color;
    SetButtonColor(CurrentColorButton, ToQColor(color));
}

void TTestDlgFrm::RefreshStrip()
{
    CountEdit->setText(m_colors.empty() ? QString() : QString::number(m_colors.size()));
    m_stripMarker = std::min<int32_t>(m_stripMarker, std::max<int32_t>(0, static_cast<int32_t>(m_colors.size()) - 1));
    Strip->update();
}

void TTestDlgFrm::ColorsChanged()
{
    RefreshStrip();
    ApplyPattern(false);
}

void TTestDlgFrm::StripClick(bool ctrl)
{
    testdlg::AppendColor(m_colors, m_currentColor, ctrl, m_steps);
    ColorsChanged();
}

void TTestDlgFrm::PaletteClick(int32_t row, int32_t column, bool ctrl)
{
    if (!ctrl || row < 0 || row >= static_cast<int32_t>(m_palette.size()) || column < 0 ||
        column >= static_cast<int32_t>(m_palette[row].size()))
        return;
    testdlg::AppendColor(m_colors, m_palette[row][column], true, m_steps);
    ColorsChanged();
}

void TTestDlgFrm::PaletteDrag(int32_t pressRow, int32_t pressColumn, int32_t releaseRow, int32_t releaseColumn)
{
    const TColorArray cells = testdlg::PaletteRange(m_palette, pressRow, pressColumn, releaseRow, releaseColumn);
    m_colors.insert(m_colors.end(), cells.begin(), cells.end());
    ColorsChanged();
}

void TTestDlgFrm::ClearColors()
{
    m_colors.clear();
    RefreshStrip();
}

void TTestDlgFrm::DeleteColor()
{
    if (!m_colors.empty())
        m_colors.pop_back();
    ColorsChanged();
}

void TTestDlgFrm::GradientStepsEdited(const QString& text)
{
    bool ok = false;
    const int32_t n = text.toInt(&ok);
    if (ok)
        m_steps = testdlg::ClampGradientSteps(n);
}

// ----- offline export ----------------------------------------------------------------------------

void TTestDlgFrm::OfflineFileClick()
{
    if (!TSendMode(SendMode()).CanExportOffline())
        return;
    m_host.GetBlockCount();
    const QString fileName = AskSaveFile ? AskSaveFile() : QString();
    if (fileName.isEmpty())
        return;
    if (!ExportOfflineFile(fileName)) {
        if (!m_exportError.isEmpty())
            QMessageBox::critical(this, glimora::ResString(rs::SError), m_exportError);
        return;
    }
    // The side files belong to a written frames file only.
    const QString folder = QFileInfo(fileName).absolutePath();
    QStringList errors;
    errors << m_host.SaveParamFile(folder + QStringLiteral("/para.par"));
    errors << m_host.SaveOfflineConfig(folder + QStringLiteral("/QXJ.cfg"));
    errors.removeAll(QString());
    if (!errors.isEmpty())
        QMessageBox::critical(this, glimora::ResString(rs::SError), errors.join(QLatin1Char('\n')));
}

int32_t TTestDlgFrm::ExportFrameCount() const { return FrameCountSpin->value(); }

bool TTestDlgFrm::ExportOfflineFile(const QString& fileName)
{
    m_exportError.clear();
    // A section of its own, built as the one playing was (typed or computed count), so the file
    // holds the frame count on screen and the worker shares nothing with the live pattern.
    auto job = std::make_shared<testdlg::TPatternExportJob>();
    job->FileName = fileName;
    const QSize size = m_host.OutputSize();
    TActionParams params = m_params;
    params.FrameCount = FrameCountSpin->value();
    job->Section = testdlg::BuildPatternSection(params, m_fixedFrameCount, size.width(), size.height(), m_colors);
    if (!job->Section || job->Section->Count() <= 0) {
        m_exportError = TestText("没有可导出的帧");
        return false;
    }
    job->FrameCount = job->Section->Count();
    if (OnExportProgress)
        OnExportProgress(*job);
    std::thread worker([job] { testdlg::RunPatternExport(*job); });

    std::unique_ptr<QProgressDialog> progress;
    if (ShowExportProgress) {
        progress = std::make_unique<QProgressDialog>(QFileInfo(fileName).fileName(), glimora::ResString(rs::SCancel), 0,
                                                     job->FrameCount, this);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(300);
        connect(progress.get(), &QProgressDialog::canceled, this, [job] { job->Cancel = true; });
    }
    while (!job->Finished) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        if (progress)
            progress->setValue(job->FramesDone);
        if (OnExportProgress)
            OnExportProgress(*job);
    }
    worker.join();
    progress.reset();
    if (!job->Ok)
        m_exportError = job->Error;
    return job->Ok;
}

void TTestDlgFrm::WriteOfflineFrames(TStream& stream)
{
    const QSize size = m_host.OutputSize();
    TActionParams params = m_params;
    params.FrameCount = FrameCountSpin->value();
    std::unique_ptr<TActionSection> section =
        testdlg::BuildPatternSection(params, m_fixedFrameCount, size.width(), size.height(), m_colors);
    if (section)
        testdlg::WritePatternFrames(*section, section->Count(), stream);
}

// ----- window ------------------------------------------------------------------------------------

void TTestDlgFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Esc leaves like the close button (the console is stored on the way), and the output
        // the dialog started stops with it.
        m_host.StopAndHidePlayWindow();
        e->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TTestDlgFrm::closeEvent(QCloseEvent* e)
{
    SetPatternRunning(false);
    if (m_running)
        SetRunning(false, 0, 0);
    m_host.HidePlayWindow();
    int32_t index = -1;
    for (int i = 0; i < 5; ++i)
        if (FaderBoxes[i]->isChecked())
            index = i;
    std::vector<int32_t> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(FaderValue(i));
    m_host.StoreConsole(ScaleBox->isChecked(), index, values);
    QDialog::closeEvent(e);
}

bool TTestDlgFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->modifiers() & Qt::ControlModifier) {
            m_dragging = true;
            m_dragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
    } else if (event->type() == QEvent::MouseMove && m_dragging) {
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
        m_dragging = false;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
