/*
 * Refuses to start unless the document has a master address list with no empty entry, then wires a
 * converter and prepares a sender sized from it. The first check that fails ends the start with
 * its message, before a sender is made. On success both objects move into the returned start
 * result.
 */
#include "AlderOutput.h"

#include "ConvertWiring.h"
#include "MainFormServices.h"
#include "VrLEDChipHelper.h"

TOutputStart StartAlderOutput(const TLEDControlHelper& Doc, TMainFrmSettings& Settings)
{
    // Every Alder master is addressed on its own: without its address its frames go nowhere.
    std::unique_ptr<QStringList> hosts = Doc.GetMasterAddressList();
    if (!hosts)
        return TOutputStart::Refuse(QStringLiteral("主控的IP地址编号未开启，无法输出"));
    for (int32_t c = 0; c < hosts->size(); ++c)
        if ((*hosts)[c].isEmpty())
            return TOutputStart::Refuse(
                QStringLiteral("主控 %1 没有IP地址，无法输出").arg(ControllerText(Doc.GetControl(c), c)));
    auto conv = std::make_unique<TConvertDataAlder>();
    QString message;
    if (!WireMasters(*conv, Doc, Settings, message))
        return TOutputStart::Refuse(message);
    auto sender = std::make_unique<TSendDataAlder>();
    // A pause below 1 is replaced in Settings itself, so the caller's settings hold 300
    // afterwards.
    if (Settings.Alder < 1)
        Settings.Alder = alder::DefaultPassWait;
    sender->SetPassWait(Settings.Alder);
    sender->ChipCodes = BuildChipCodeLists(Doc);
    sender->Setup(Doc.GetControlCount(), conv->ControllerBytes(), hosts.get());
    return TOutputStart::Ready(std::move(conv), std::move(sender), NetMinPeriod);
}
