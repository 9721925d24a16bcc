#pragma once
// An editor without widgets for the editing tests: a frame, its undo lists and placement, and a
// view that records what the editor asks of the widgets.
#include <QStringList>
#include <ostream>

#include "LineGrid.h"
#include "LineUndo.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

struct TEditingView : ILineFrameView {
    QStringList messages;
    int treeRebuilds = 0;
    int undoUpdates = 0;
    void ShowError(const QString& caption, const QString& text) override { messages << caption + QLatin1Char('|') + text; }
    void RebuildTree() override { ++treeRebuilds; }
    void UndoActionsChanged() override { ++undoUpdates; }
};

struct TEditingFixture {
    TLineFrame frame;
    TEditingView view;
    TLineUndo undo{frame};
    TLinePlacement place{frame, undo};

    // A W x H canvas and one plain controller of family 0 (4 ports of 512, or of 1024 with
    // sizeMode 1) whose first port is current.
    explicit TEditingFixture(int32_t w = 20, int32_t h = 20, int32_t sizeMode = 0)
    {
        frame.SetView(&view);
        undo.AutoSavePath.clear();
        frame.FModelFamily = 0;
        frame.FPortFormat = 0;
        frame.SetPortSizeMode(sizeMode);
        frame.SetCanvasSize(w, h, false);
        place.AddDefaultController();
    }

    TCom* Port(int i) const { return frame.FDocument->GetComs().at(static_cast<size_t>(i)); }
    int PortCount() const { return static_cast<int>(frame.FDocument->GetComs().size()); }
    int IndexOf(const TCom* port) const
    {
        const TComList& c = frame.FDocument->GetComs();
        return static_cast<int>(std::find(c.begin(), c.end(), port) - c.begin());
    }
    // "(c,r) (c,r) ..." of a port's nodes.
    static QString Nodes(const TLnfDataList& list)
    {
        QStringList parts;
        for (const TLnfDataPtr& n : list)
            parts << QStringLiteral("(%1,%2)").arg(n->Column).arg(n->Row);
        return parts.join(QLatin1Char(' '));
    }
    static QString Path(const std::vector<QPoint>& path)
    {
        QStringList parts;
        for (const QPoint& p : path)
            parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
        return parts.join(QLatin1Char(' '));
    }
};
