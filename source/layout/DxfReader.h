#pragma once
// Reading of CAD drawings in the text form of the DXF format, and the extraction of an LED
// installation from them: LED centres (circles, round ellipses and splines, points), wiring chains
// (lines and polylines), port labels such as "1-p2" or "1-2-p3", and the LEDs of every chain in
// wiring order. The reader takes files from anywhere: it is bounded by the file size, never reads
// past a line list and reports every malformed entity by a message instead of guessing.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "XwCollections.h"

// A list of 8-bit lines as the drawing text holds them.
class TAnsiStringList {
public:
    // Splits at CR, LF or CR LF; a zero byte ends the text; no empty line after the last break.
    void LoadFromBytes(const char* data, size_t size);
    // Every line followed by CR LF.
    std::string Text() const;
    void Add(std::string line) { Lines.push_back(std::move(line)); }
    size_t Count() const { return Lines.size(); }

    std::vector<std::string> Lines;
};

enum TObjectType : int32_t {
    otNone = 0,
    otLine = 1,
    otCircle = 2,
    otPolyLine = 3,
    otSPline = 4,
    otELLIPSE = 5,
    otMText = 6,
    otText = 7,
    otPolylineV = 8,
    otPoint = 9,
};

// What one entity yields: its points (drawing units, later normalised), and for circles and
// ellipses the radius in millimetres, for texts the cleaned text and its height.
struct TDxfEntityPoints {
    TObjectType Kind = otNone;
    TFloatPointList Points;
    float Radius = 0;
    std::string Text;
    float Height = 0;
};

struct TDXFExtractData {
    TFloatPointList Leds;
    std::vector<TFloatPointList> Chains;
    float Radius = 0;
    TFloatPointList LabelPositions;
    std::vector<std::string> Labels;
    TFloatPointList TextPositions;
    std::vector<std::string> Texts;
    float LabelHeight = 0;
    bool KeepDuplicatePoints = false;
    bool KeepDuplicateSegments = false;
};

// A controller met in the labels: its number and its port numbers in the order met (repeats kept).
struct TCustomData {
    int32_t Number = 0;
    std::vector<int32_t> Ports;
    // The larger of the highest port number and the number of port entries.
    int32_t GetPortCount() const;
};

// A master with its sub-controllers, in order of first appearance.
struct TMasterData : TCustomData {
    std::vector<TCustomData> Subs;
    // The largest port count of its sub-controllers.
    int32_t GetPortCount() const;
    TCustomData& Sub(int32_t number);
};

// Masters and single controllers in order of first appearance; a master and a single controller
// may share a number.
class TDataManager {
public:
    struct TRecord {
        bool IsMaster = false;
        TMasterData Data;  // a single controller uses only the TCustomData part
        int32_t GetPortCount() const { return IsMaster ? Data.GetPortCount() : Data.TCustomData::GetPortCount(); }
    };

    void AddPort(int32_t master, int32_t controller, int32_t port);
    // The largest port count of all records.
    int32_t GetPortCount() const;
    bool Empty() const { return Records.empty(); }

    std::vector<TRecord> Records;
};

class TDXF {
public:
    static const QString SCannotOpen;        // "无法打开文件%1"
    static const QString STooLarge;          // "文件%1太大"
    static const QString SNoEntities;        // "DXF文件中没有ENTITIES段"
    static const QString SNoEndSec;          // "DXF文件的ENTITIES段没有ENDSEC结尾"
    static const QString SNoCoordinates;     // "DXF第%1行的%2图元没有坐标(组码10)"
    static const QString SNoVertex;          // "DXF第%1行的POLYLINE图元没有VERTEX"
    static const QString SBadNumber;         // "DXF第%1行的数值无效: %2"
    static const QString SOutOfRange;        // "DXF图形的坐标超出范围"

    // Files larger than this are refused before they are read.
    static constexpr int64_t MaxFileSize = 256 * 1024 * 1024;

    // Reads and splits the file; false with a message when it cannot be read or split.
    bool LoadFromFile(const QString& fileName, QString& error);
    bool LoadFromBytes(const char* data, size_t size, QString& error);
    void Clear();

    // The point lists of all entities of known kinds, in entity order, normalised into the
    // 1024 x 768 frame; false with a message when an entity lacks the lines its kind needs, a
    // number cannot be read or the drawing does not fit into single-precision coordinates.
    bool ExtractEntityPoints(std::vector<TDxfEntityPoints>& entities, QString& error);
    // LEDs, chains and labels of the normalised entities; the switches come in with the data.
    void Classify(const std::vector<TDxfEntityPoints>& entities, TDXFExtractData& data);

    static std::vector<TFloatPointList> ChainSegments(const TLinePointList& segments, float tolerance);
    // Merges Q into P when an end of P meets an end or an end segment of Q; Q is emptied then.
    static bool JoinChains(TFloatPointList& p, TFloatPointList& q, float r);
    // The LEDs along every chain of at least two points, in wiring order, divided by the pitch.
    // Each LED goes to one chain at most. The pitches must be positive.
    std::vector<TFloatPointList> OrderLeds(const std::vector<TFloatPointList>& chains, const TFloatPointList& leds,
                                           float tolerance, float pitchY, float pitchX) const;
    static float ComputeGridPitch(const TFloatPointList& leds, bool minimumSpacing, float radius);

    // Port labels.
    static std::string CleanText(const std::string& text);
    // The value of the last run of digits, -1 without digits; wraps at 32 bits.
    static int64_t LastNumberIn(const std::string& text);
    // Byte 0 port, byte 1 controller (or sub-controller), byte 2 master; -1 for no port label.
    static int32_t ParsePortLabel(const std::string& text);
    // 1 without labels, 2 when one is no port label, else 0.
    static int32_t ValidateLabels(const std::vector<std::string>& labels);
    // Sorts labels and positions by their codes (stable: equal codes keep the drawing's order)
    // and returns the sorted positions.
    static TFloatPointList MStringsSort(std::vector<std::string>& labels, TFloatPointList& positions);
    // Puts the chain nearest to each sorted label first, in label order, each starting at the end
    // nearer its label; chains no label took follow. Nothing happens with fewer chains than labels.
    static void AlignChains(std::vector<TFloatPointList>& chains, const TFloatPointList& sortedPositions);
    static TDataManager BuildDataManager(const std::vector<std::string>& labels);

    // Point on the segment (a, b) with tolerance e: at least e / 2 from a, the distances to a and b
    // add up to less than |ab| + 2 e, and at most e from the line through a and b.
    static bool OnSegment(const TFloatPoint& p, const TFloatPoint& a, const TFloatPoint& b, float e);

    double UnitFactor() const { return m_unitFactor; }
    double DownScale() const { return m_downScale; }
    const std::vector<std::string>& HeaderLines() const { return m_header; }
    const std::vector<std::vector<std::string>>& Entities() const { return m_entities; }
    const std::vector<std::string>& TailLines() const { return m_tail; }
    static TObjectType KindOf(const std::vector<std::string>& entity);

    // The LEDs must lie on the wiring line itself (tolerance 2 % of the radius) instead of within
    // one radius of it.
    bool ThroughCentres = false;

private:
    double GetUnitFactor() const;
    bool ReadEntity(size_t index, TDxfEntityPoints& out, QString& error) const;

    std::vector<std::string> m_header;
    std::vector<std::vector<std::string>> m_entities;
    std::vector<size_t> m_entityLine;  // first file line of every entity, for messages
    std::vector<std::string> m_tail;
    double m_unitFactor = 1;
    double m_downScale = 1;
    TFloatRect m_bounds;
};
