/*
 * Turns the layout document into a matched converter and sender for one output run. The ports per
 * sub-controller are checked first because the grouping of counts and pixel totals depends on
 * them. A failed check or wiring returns a refusal with its message, and only a complete pair is
 * handed over as ready.
 */
#include "LarchOutput.h"

#include "ConvertWiring.h"
#include "MainFormServices.h"
#include "VrLEDChipHelper.h"

namespace {

constexpr uint8_t LarchMasterModel = 28;

}  // namespace

TOutputStart StartLarchOutput(const TLEDControlHelper& Doc, TMainFrmSettings& Settings)
{
    const int32_t n = GetPortsPerSub(Doc);
    QString message;
    if (!CheckPortsPerSub(n, &message))
        return TOutputStart::Refuse(message);
    TArrayofArrayOfArrayOfPoint points = BuildMasterPoints(Doc, static_cast<float>(Settings.CopyModeScale));
    // Counted before the wiring below, which takes the points by move; the sender's totals then
    // need only the counts.
    const TArrayofArrayofInteger counts = GroupPortCounts(points, n);
    auto conv = std::make_unique<TConvertDataLarch>();
    if (!WireMasters(*conv, Doc, Settings, std::move(points), counts, true, message))
        return TOutputStart::Refuse(message);
    auto sender = std::make_unique<TSendDataLarch>();
    sender->ChipCodes = BuildChipCodeLists(Doc);
    sender->DefaultPortValue = FirstChipCode(sender->ChipCodes);
    sender->PortsPerSub = n;
    sender->PixelsPerGroup = GroupPixelTotals(counts, n);
    const QStringList hosts = SubnetHosts(Doc, LarchMasterModel);
    sender->Setup(Doc.GetControlCount(), SumControllerBytes(counts), hosts.isEmpty() ? nullptr : &hosts);
    return TOutputStart::Ready(std::move(conv), std::move(sender), NetMinPeriod);
}
