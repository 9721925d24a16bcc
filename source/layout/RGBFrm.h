#pragma once
// The two "控制引脚设置" dialogs: TRGBFrm edits the named channel orders of the parameter
// dialog's custom order, TRGBExFrm the channel-order entries of the layout document (with the
// pin "X" and a pixel count). Both compose an order from up to 24 pin combos or from the quick
// input, and store it through the program's one preset store.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class TLineFrame;
class TRGBPinData;

class TRGBPinForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int PinCount = 24;
    static const QString SBadName;
    // SBadName in the interface language.
    static QString BadNameText();

    QLineEdit* edt1 = nullptr;     // pins of the control chip
    QComboBox* ComboBox1 = nullptr;  // preset name
    std::vector<QComboBox*> Pins;  // cbb1 .. cbb24
    QLineEdit* edt2 = nullptr;     // quick input
    QPushButton* btn1 = nullptr;   // "保存"
    QPushButton* btn2 = nullptr;   // "删除"
    QPushButton* btn3 = nullptr;   // "取消"

    TRGBPinData* PinData = nullptr;
    // Message boxes; tests put their own in.
    std::function<void(const QString& text, const QString& caption)> OnMessage;

    void EnablePins(int n);
    // The texts of the first n pin combos joined.
    QString ComposeOrder(int n) const;
    // The first min(count, tokens) pin combos show the tokens.
    void ShowTokens(const QStringList& tokens, int count);
    // The pin count typed in edt1; false when it is no integer.
    bool PinCountOf(int& n) const;

    void edt1Change();
    void cbb1Change();
    // One key typed into the quick input; false when it was dropped.
    bool edt2KeyPress(QChar key);

protected:
    TRGBPinForm(bool withX, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* e) override;
    void Message(const QString& text);
    // The order to save: the quick input, else the composed one.
    QString OrderToSave() const;
    void AddRow(class QGridLayout* grid, int row, const QString& caption, QWidget* field);

    class QGridLayout* m_fields = nullptr;

private:
    bool m_pinHandler = false;
};

class TRGBFrm : public TRGBPinForm {
    Q_OBJECT
public:
    explicit TRGBFrm(QWidget* parent = nullptr);

    // The parameter dialog's custom-order list takes the new name list after a save or delete.
    std::function<void(const QStringList& names)> OnNamesChanged;

    void PrepareShow() { LoadOrderNames(); }
    void LoadOrderNames();
    void ComboBox1Change();
    void btn1Click();
    void btn2Click();
};

class TRGBExFrm : public TRGBPinForm {
    Q_OBJECT
public:
    explicit TRGBExFrm(QWidget* parent = nullptr);

    QLineEdit* edt3 = nullptr;  // pixels per chip
    TLineFrame* Frame = nullptr;

    void PrepareShow();
    void LoadNames();
    void ComboBox1Change();
    void btn1Click();
    void btn2Click();
};

// The layout window's "自定义脚位": the dialog made once for the frame, prepared and shown.
TRGBExFrm* ShowRGBExDialog(TLineFrame& frame, QWidget* parent, bool modal = true);
