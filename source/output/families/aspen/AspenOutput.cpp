/*
 * Wires the converter first, because the sender's Setup takes its byte count from it, and returns
 * the two as one start result. A failed wiring refuses the start with its message.
 */
#include "AspenOutput.h"

#include "ConvertWiring.h"
#include "MainFormServices.h"
#include "VrLEDChipHelper.h"

namespace {

constexpr uint8_t AspenMasterModel = 25;

}  // namespace

TOutputStart StartAspenOutput(const TLEDControlHelper& Doc, TMainFrmSettings& Settings)
{
    auto conv = std::make_unique<TConvertDataAspen>();
    QString message;
    if (!WireMasters(*conv, Doc, Settings, message))
        return TOutputStart::Refuse(message);
    auto sender = std::make_unique<TSendDataAspen>();
    sender->ChipCodes = BuildChipCodeLists(Doc);
    sender->SetPortSize(Doc.AllPortsWithin512() ? 512 : 1024);
    // Read from the sender's own lists, so ChipCodes must be filled before this.
    sender->DefaultPortValue = FirstChipCode(sender->ChipCodes);
    const QStringList hosts = SubnetHosts(Doc, AspenMasterModel);
    sender->Setup(Doc.GetControlCount(), conv->ControllerBytes(), hosts.isEmpty() ? nullptr : &hosts);
    return TOutputStart::Ready(std::move(conv), std::move(sender), NetMinPeriod);
}
