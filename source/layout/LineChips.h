#pragma once
// The chip, channel-order, white-channel, copy-mode and custom-pattern commands of the layout
// editor's controller, port and point menus, without the menus: what an entry does to the layout
// document and what the tree must show afterwards. The chip entries come from the chip table
// beside the program, read here into groups.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "Line.h"

// The chip table as the "IC" menu shows it: a line with ":" opens a group (its caption is the
// line without the colons); any other line is a chip "caption,tag" of the group opened last.
struct TChipMenuGroup {
    QString Caption;
    std::vector<std::pair<QString, int32_t>> Chips;  // caption, tag
};

struct TChipMenuTable {
    std::vector<TChipMenuGroup> Groups;
    // Why the build ended early (the file could not be opened, a tag was not a number); the
    // groups read up to there stay.
    QString Error;
};

// fileName only names the file in the message of a bad tag.
TChipMenuTable ParseChipMenu(const QStringList& lines, const QString& fileName = QString());
TChipMenuTable ReadChipMenu(const QString& fileName);

// What the tree shows after a command.
enum class TTreeRefresh { None, NodeText, Rebuild };

class TLineChips {
public:
    explicit TLineChips(TLineFrame& frame) : m_frame(frame) {}

    // Colour-order tags of the controller and port menus ("默认" 0 ... "RGB" 6) and of the point
    // menu ("default" -1, "RGB" 0 ... "BGR" 5); white modes of the point menu.
    enum : int32_t { pwNone = 0, pwW = 1, pwWY = 2 };

    // "IC": the selected controller takes the chip of that caption.
    TTreeRefresh ChipClick(const TLayoutObject& selected, const QString& caption);
    // "清除 IC"
    TTreeRefresh ClearChips();
    TTreeRefresh ControllerColorOrder(const TLayoutObject& selected, int32_t tag);
    TTreeRefresh PortColorOrder(const TLayoutObject& selected, int32_t tag);
    TTreeRefresh ControllerWhiteMode(const TLayoutObject& selected, int32_t tag);
    TTreeRefresh PortWhiteMode(const TLayoutObject& selected, int32_t tag);
    TTreeRefresh ControllerCopyMode(const TLayoutObject& selected, int32_t tag);
    void SetHdmi(bool checked);
    // "RGB自定义": -1 takes the custom pattern off, n gives pattern n (white mode 4).
    TTreeRefresh ControllerPattern(const TLayoutObject& selected, int32_t tag);
    TTreeRefresh PortPattern(const TLayoutObject& selected, int32_t tag);
    // The point menu, on every selected point of every port.
    void PointsColorOrder(int32_t tag);
    void PointsWhiteMode(int32_t tag);

    // Some but not all controllers carry a chip, respectively a colour order.
    bool SomeChipsAssigned() const;
    bool SomeOrdersAssigned() const;
    // Appends a channel-order entry unless one of that name exists; false then.
    bool AddChannelPattern(const QString& OrderText, const QString& Name, int32_t Value);

    // The "RGB自定义" entries: "无" (-1) and one per pattern name, none for an empty list.
    static std::vector<std::pair<QString, int32_t>> PatternMenu(const TLEDControlHelper& document);

    // The chip table for a language (1: English), read again only when the language changed.
    const TChipMenuTable& ChipMenu(int32_t languageIndex, bool* reread = nullptr);

private:
    TTreeRefresh ControllerRefresh(const TLEDControl& control) const;

    TLineFrame& m_frame;
    TChipMenuTable m_chipMenu;
    int32_t m_chipMenuLanguage = -1;
};
