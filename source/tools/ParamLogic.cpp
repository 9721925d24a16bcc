/*
 * Holds the decisions behind the parameter dialog as plain functions and small classes without
 * widgets. Step ticks become an ordered list in PlanSteps, and TParamStepRunner carries that list
 * out through a callback. Firmware files are indexed by upper-cased name in TFirmwareDictionary,
 * whose names BuildFirmwareMenu groups by prefix; a chosen prefix and item lead back to the path
 * through Lookup.
 */
#include "ParamLogic.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "Numbers.h"

std::vector<TParamStep> PlanSteps(const TStepTicks& ticks)
{
    std::vector<TParamStep> steps;
    // The order of this table is the order of sending, so a new step goes where it has to run, not
    // simply at the end.
    const std::pair<bool, TParamStep> order[] = {
        {ticks.IP, TParamStep::SendIP},
        {ticks.Sculpt, TParamStep::SendLayout},
        {ticks.IC, TParamStep::SendChipFirmware},
        {ticks.RGB, TParamStep::SendColorOrder},
        {ticks.Custom, TParamStep::SendCustomOrder},
        {ticks.Clock, TParamStep::SendClockSettings},
        {ticks.Brightness || ticks.GammaR || ticks.GammaG || ticks.GammaB, TParamStep::SendGamma},
    };
    for (const auto& [ticked, step] : order)
        if (ticked)
            steps.push_back(step);
    return steps;
}

// GBR with white last is 3 + 6 = 9 and goes out as 10; BRG without white is 4 and goes out as 3.
int32_t ColorCode(int32_t orderIndex, bool whiteLast)
{
    int32_t code = orderIndex + (whiteLast ? 6 : 0);
    if (code < 0 || code > 11)
        code = 0;
    switch (code) {
    case 3: return 4;
    case 4: return 3;
    case 9: return 10;
    case 10: return 9;
    default: return code;
    }
}

int32_t ClockDivider(const QString& megahertzText)
{
    bool ok = false;
    const double x = megahertzText.trimmed().toDouble(&ok);
    // Written as a negation so that a NaN is refused along with zero and negative values.
    if (!ok || !(x > 0))
        return DefaultClockDivider;
    const double q = 50.0 / x;
    // A tiny frequency would give a quotient too large for the cast to 32 bits below.
    if (q > 1e9)
        return DefaultClockDivider;
    const int64_t divider = glimora::DelphiRound(q);
    // "16.7" gives 2.99 and so 3; "100" gives 0.5, which rounds to the even 0 and falls back to
    // the default.
    return divider < 1 ? DefaultClockDivider : static_cast<int32_t>(divider);
}

// --- firmware ------------------------------------------------------------------------------------

void TFirmwareDictionary::Load(const QString& folder)
{
    m_entries.clear();
    for (const QString& dir : {folder, folder + QStringLiteral("/Hazel")}) {
        QDir d(dir);
        if (!d.exists())
            continue;
        const QFileInfoList files = d.entryInfoList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            const QString fileName = file.fileName();
            // A name of four characters or fewer has nothing left once ".bin" is cut off.
            if (fileName.size() <= 4 || file.size() >= MaxFileBytes)
                continue;
            const QString key = fileName.left(fileName.size() - 4).toUpper();
            m_entries.emplace(key, file.absoluteFilePath());  // keeps the first
        }
    }
}

QString TFirmwareDictionary::Lookup(const QString& prefix, const QString& chipName) const
{
    // Upper-cased like the keys in Load, which makes the search independent of letter case.
    const QString key = (prefix.isEmpty() ? chipName : prefix + QLatin1Char('-') + chipName).toUpper();
    if (key.isEmpty())
        return {};
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? QString() : it->second;
}

QStringList TFirmwareDictionary::Names() const
{
    QStringList names;
    for (const auto& entry : m_entries)
        names << entry.first;
    return names;
}

void SplitChipName(const QString& name, QString& prefix, QString& item)
{
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        prefix = QStringLiteral("CUSTOM");
        item = name;
        return;
    }
    prefix = name.left(dash).toUpper();
    item = name.mid(dash + 1);
}

std::vector<TFirmwareGroup> BuildFirmwareMenu(const TFirmwareDictionary& dictionary, bool small, int32_t languageID)
{
    static const std::map<QString, QString> kCaptions = {
        {QStringLiteral("SM"), QStringLiteral("明微SM")},       {QStringLiteral("UCS"), QStringLiteral("联芯科UCS")},
        {QStringLiteral("TM"), QStringLiteral("天微TM")},       {QStringLiteral("QMW"), QStringLiteral("擎茂微QMW")},
        {QStringLiteral("MBI"), QStringLiteral("聚积MBI")},     {QStringLiteral("WS"), QStringLiteral("华彩微WS")},
        {QStringLiteral("CUSTOM"), QStringLiteral("自定义")},
    };
    QStringList names;
    for (const QString& name : dictionary.Names())
        if (name.contains(QLatin1Char('K'), Qt::CaseInsensitive) != small)
            names << name;
    names.sort();
    std::vector<TFirmwareGroup> groups;
    for (const QString& name : names) {
        QString prefix, item;
        SplitChipName(name, prefix, item);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const TFirmwareGroup& g) { return g.Prefix == prefix; });
        if (it == groups.end()) {
            TFirmwareGroup group;
            group.Prefix = prefix;
            const auto caption = kCaptions.find(prefix);
            // Language 1 and prefixes missing from the table show the bare prefix.
            group.Caption = languageID != 1 && caption != kCaptions.end() ? caption->second : prefix;
            group.Hint = prefix == QStringLiteral("CUSTOM") ? QString() : prefix;
            groups.push_back(group);
            // push_back may have moved the groups, so the iterator is taken afresh before an item
            // is added.
            it = groups.end() - 1;
        }
        it->Items << item;
    }
    return groups;
}

bool ParseChannelLine(const QString& line, int32_t& channels, int32_t& count)
{
    static const QRegularExpression kSeparators(QStringLiteral("[ ,./:;\\\\]"));
    // Empty fields count too: "170,512" is accepted, but "170, 512" splits into three fields and
    // is refused.
    const QStringList fields = line.split(kSeparators);
    if (fields.size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    // Both outputs are written even when the line is then refused, so callers must go by the
    // result.
    channels = fields[0].toInt(&ok1);
    count = fields[1].toInt(&ok2);
    return ok1 && ok2 && channels > 0 && count > 0;
}

// --- the run -------------------------------------------------------------------------------------

bool TParamStepRunner::Run(const std::vector<TParamStep>& steps, const std::function<bool(TParamStep)>& runStep)
{
    if (steps.empty())
        return true;
    // A step that raises or fails must not leave the result boxes off for every later command.
    TFlagRestorer restore(m_resultMessages);
    if (steps.size() == 1)
        return runStep(steps.front());
    m_resultMessages = false;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        // An abort counts as success, which keeps a deliberate stop from being reported as a
        // failed step.
        if (m_aborted())
            return true;
        if (!runStep(steps[i])) {
            // The step ran with its result box switched off, so this callback is the one report
            // the runner itself gives of the failure.
            if (SilentFailure)
                SilentFailure(steps[i]);
            return false;
        }
    }
    m_resultMessages = true;
    if (m_aborted())
        return true;
    return runStep(steps.back());
}
