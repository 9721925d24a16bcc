#pragma once
// The IP dialog of the controller tree: four octets for the master of the selected node. The
// octets keep their last values between showings; the master's present address is not shown.
#include <QDialog>
#include <functional>

class QSpinBox;
class QPushButton;

class TIPFrm : public QDialog {
    Q_OBJECT
public:
    explicit TIPFrm(QWidget* parent = nullptr);

    QSpinBox* se1 = nullptr;
    QSpinBox* se2 = nullptr;
    QSpinBox* se3 = nullptr;
    QSpinBox* se4 = nullptr;
    QPushButton* btnOK = nullptr;      // "确定"
    QPushButton* btnDelete = nullptr;  // "删除"
    QPushButton* btnCancel = nullptr;  // "取消"

    // Sets the address of the selected node's master (all zeros remove it).
    std::function<void(int32_t a, int32_t b, int32_t c, int32_t d)> OnAddress;

    void btnOKClick();
    void btnDeleteClick();
};
