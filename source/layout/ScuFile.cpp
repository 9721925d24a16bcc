/*
 * Translates between SCU images and the controllers of a layout document, leaving the byte format
 * to ReadScuImage and WriteScuImage. Reading parses the whole image first, then builds one
 * controller per block, its form chosen by the number of ports and by whether one holds more than
 * 512 points, and fills the ports with nodes. Writing goes back through ScuPortsOf, which turns
 * ports into point blocks in a form taken from the document's first controller and
 * AllPortsWithin512. The two file functions wrap this in whole-file input and output.
 */
#include "ScuFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "UserFile.h"
#include "VrLEDChipHelper.h"

namespace {

void AddNode(TCom& port, const QPoint& p, float pitch)
{
    auto node = TLnfData::Create();
    node->Column = p.x();
    node->Row = p.y();
    node->X = float(p.x());
    node->Y = float(p.y());
    // The view position lies one cell further in than the grid position: column 3 at pitch 10 is
    // drawn at 40, column 0 at 10.
    node->ViewX = float(p.x() + 1) * pitch;
    node->ViewY = float(p.y() + 1) * pitch;
    port.Add(node);
}

// Adds the points from "from" up to but not including "to", cut to the number there are. A null
// port is skipped, which lets callers pass the result of comAt unchecked.
void Fill(TCom* port, const TScuPort& points, size_t from, size_t to, float pitch)
{
    if (!port)
        return;
    for (size_t i = from; i < std::min(to, points.size()); ++i)
        AddNode(*port, points[i], pitch);
}

TSDFenControl* AddSub(TMasterControl& master, uint8_t model, const QString& name)
{
    auto* sub = new TSDFenControl;
    sub->SetModel(model);
    sub->Name = name;
    sub->SetMaster(&master);  // the master owns it from here
    return sub;
}

// Chooses among three forms. Up to eight ports with one above 512 points give a single controller.
// Ports all within 512 give a master with sub-controllers of four ports each. Nine or more ports
// with one above 512 give a master whose first sub-controller is set aside for the first two file
// ports.
std::unique_ptr<TLEDControl> BuildController(const std::vector<TScuPort>& ports, int32_t number, float pitch)
{
    const size_t count = ports.size();
    const bool large = std::any_of(ports.begin(), ports.end(), [](const TScuPort& p) { return p.size() > 512; });
    const QString name = QStringLiteral("C%1").arg(number);
    auto comAt = [](const TComList& coms, size_t i) { return i < coms.size() ? coms[i] : nullptr; };

    if (large && count < 9) {
        auto single = std::make_unique<TSDControl>();
        // Up to four ports take model 5, five to eight take model 6.
        single->SetModel(count < 5 ? 5 : 6);
        single->Name = name;
        const TComList& coms = single->GetComs();
        for (size_t j = 0; j < count; ++j)
            Fill(comAt(coms, j), ports[j], 0, ports[j].size(), pitch);
        single->RenumberComs();
        return single;
    }

    auto master = std::make_unique<TMasterControl>();
    master->SetModel(8);
    master->SubsFromZero = 1;
    master->Name = name;
    if (!large) {
        master->SetSubLayout(4, 512);
        // Rounded up to whole sub-controllers: 5 ports give (5 + 3) / 4 = 2. A block without ports
        // still gets one.
        const size_t subs = std::max<size_t>(1, (count + 3) / 4);
        for (size_t s = 0; s < subs; ++s)
            AddSub(*master, 3, s == 0 ? QString() : QStringLiteral("C%1").arg(s + 1));
        // The ports are filled by their index over all sub-controllers, so the list is rebuilt
        // after the last one is added and before it is read.
        master->RebuildComList();
        const TComList& coms = master->AllComs();
        for (size_t j = 0; j < count; ++j)
            Fill(comAt(coms, j), ports[j], 0, ports[j].size(), pitch);
    } else {
        master->SetSubLayout(4, 1024);
        AddSub(*master, 3, QString());
        // At least nine ports arrive here, so the subtraction cannot wrap. Two are served by the
        // first sub-controller: 10 ports leave 8, which need (8 + 3) / 4 = 2 more.
        const size_t subs = (count - 2 + 3) / 4;
        for (size_t s = 0; s < subs; ++s)
            AddSub(*master, 16, QStringLiteral("C%1").arg(s + 2));
        master->RebuildComList();
        const TComList& coms = master->AllComs();
        // The first two file ports are each split over two ports of 512 of the first
        // sub-controller.
        for (size_t j = 0; j < 2; ++j)
            if (ports[j].size() > 512) {
                Fill(comAt(coms, 2 * j), ports[j], 0, 512, pitch);
                Fill(comAt(coms, 2 * j + 1), ports[j], 512, ports[j].size(), pitch);
            }
        // Two file ports stand for the first four ports of the master, so the rest move up by two:
        // file port 2 goes to index 4.
        for (size_t j = 2; j < count; ++j)
            Fill(comAt(coms, j + 2), ports[j], 0, ports[j].size(), pitch);
    }
    for (TSDFenControl* sub : master->Subs())
        sub->RenumberComs();
    master->RebuildComList();
    return master;
}

const TLnfDataList& Nodes(const TCom& port) { return port; }

// Takes the grid position of each node in wiring order; a null port gives an empty block.
TScuPort PointsOf(const TCom* port)
{
    TScuPort points;
    if (!port)
        return points;
    const TLnfDataList& nodes = Nodes(*port);
    for (int32_t i = 0; i < nodes.Count(); ++i) {
        const TLnfDataPtr& n = nodes.GetItem(i);
        points.emplace_back(n->Column, n->Row);
    }
    return points;
}

}  // namespace

bool ReadScu(std::span<const uint8_t> data, TLEDControlHelper& document, float gridPitch)
{
    TScuImage image;
    // Format and grid size are checked before Clear, so a refused image costs the user nothing of
    // the open document.
    if (!ReadScuImage(data, image) || !TLEDControlHelper::PlausibleGridSize(image.Width, image.Height))
        return false;
    document.Clear();
    for (size_t i = 0; i < image.Controllers.size(); ++i)
        document.AddControl(BuildController(image.Controllers[i], int32_t(i + 1), gridPitch));
    document.RebuildComList();
    document.RenumberAll();
    document.SetCellSize(10, 10);
    document.SetGridSize(image.Width, image.Height, false);
    return true;
}

// The inverse of BuildController's port split. A master with large ports has ports 0 and 1 joined
// into one block and 2 and 3 into the next; with ports used up to index 5 that makes 2 + 2 = 4
// blocks. In both master forms the first four ports are written even when empty.
std::vector<TScuPort> ScuPortsOf(const TLEDControl& control, bool masterForm, bool smallPorts)
{
    const TComList& coms = control.GetComs();
    // Empty ports at the end are left out, but one between used ports stays as an empty block so
    // that later ports keep their position.
    size_t used = 0;  // ports up to and including the last that holds points
    for (size_t i = 0; i < coms.size(); ++i)
        if (!Nodes(*coms[i]).IsEmpty())
            used = i + 1;
    auto at = [&](size_t i) { return i < coms.size() ? coms[i] : nullptr; };
    std::vector<TScuPort> blocks;
    size_t rest = 0;
    if (masterForm && smallPorts) {
        for (size_t i = 0; i < 4; ++i)
            blocks.push_back(PointsOf(at(i)));
        rest = 4;
    } else if (masterForm) {
        for (size_t i = 0; i < 4; i += 2) {
            TScuPort both = PointsOf(at(i));
            const TScuPort second = PointsOf(at(i + 1));
            both.insert(both.end(), second.begin(), second.end());
            blocks.push_back(std::move(both));
        }
        rest = 4;
    }
    for (size_t i = rest; i < used; ++i)
        blocks.push_back(PointsOf(at(i)));
    return blocks;
}

std::vector<uint8_t> WriteScu(const TLEDControlHelper& document)
{
    if (document.GetControlCount() == 0)
        return {};
    // The form is decided once, from the first controller, and applied to all of them.
    const bool masterForm = dynamic_cast<const TMasterControl*>(document.GetControl(0)) != nullptr;
    const bool smallPorts = document.AllPortsWithin512();
    TScuImage image;
    image.Width = uint16_t(document.GridWidth);
    image.Height = uint16_t(document.GridHeight);
    for (int32_t i = 0; i < document.GetControlCount(); ++i)
        image.Controllers.push_back(ScuPortsOf(*document.GetControl(i), masterForm, smallPorts));
    return WriteScuImage(image, smallPorts ? 512 : 1024);
}

bool LoadScuFile(const QString& fileName, TLEDControlHelper& document, float gridPitch)
{
    QByteArray bytes;
    if (!glimora::ReadWholeFile(fileName, bytes))
        return false;
    // The span only views the bytes, which therefore have to outlive the call.
    return ReadScu(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), document,
                   gridPitch);
}

bool SaveScuFile(const QString& fileName, const TLEDControlHelper& document)
{
    const std::vector<uint8_t> out = WriteScu(document);
    return glimora::WriteWholeFile(fileName,
                                   QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())));
}
