/*
 * One setting picks the converter: one is mapped from counts alone, the other from plain points
 * and counts plus port codes. Both paths meet in Started, which builds the sender from the mapped
 * converter and pairs the two. When SetMapping fails, its message becomes the refusal and no
 * sender is made.
 */
#include "BirchOutput.h"

#include "ConvertWiring.h"
#include "MainFormServices.h"
#include "VrLEDChipHelper.h"

namespace {

std::unique_ptr<TSendDataBirch> MakeBirchSender(const TLEDControlHelper& Doc, const TConvertData& Conv)
{
    auto sender = std::make_unique<TSendDataBirch>();
    sender->Channels[0] = {Doc.GammaR, Doc.MaxR, Doc.FloorR};
    sender->Channels[1] = {Doc.GammaG, Doc.MaxG, Doc.FloorG};
    sender->Channels[2] = {Doc.GammaB, Doc.MaxB, Doc.FloorB};
    // No host list is passed here; the single broadcast host is given to SetTarget instead.
    sender->Setup(Conv.Regions().ControllerCount(), Conv.ControllerBytes(), nullptr);
    sender->SetTarget(birch::Port, QString::fromLatin1(birch::BroadcastHost));
    return sender;
}

TOutputStart Started(std::unique_ptr<TConvertData> Conv, const TLEDControlHelper& Doc)
{
    // The sender has to be made before the next line moves Conv away, since it reads the
    // controller count and byte count from it.
    auto sender = MakeBirchSender(Doc, *Conv);
    return TOutputStart::Ready(std::move(Conv), std::move(sender), BirchMinPeriod);
}

TOutputStart StartBirchNetOutput(const TLEDControlHelper& Doc, const TMainFrmSettings& Settings)
{
    auto conv = std::make_unique<TConvertDataBirch>();
    QString message;
    // The converter must be mapped before Started runs, because the sender's sizes come from it.
    if (!conv->SetMapping({}, BuildBirchCounts(Doc), false, &message))
        return TOutputStart::Refuse(message);
    conv->Gamma = Settings.Gammaed;
    return Started(std::move(conv), Doc);
}

TOutputStart StartBirchOldNetOutput(const TLEDControlHelper& Doc, const TMainFrmSettings& Settings)
{
    auto conv = std::make_unique<TConvertDataBirchOldNet>();
    QString message;
    if (!conv->SetMapping(BuildPlainPoints(Doc, static_cast<float>(Settings.CopyModeScale)), BuildPlainCounts(Doc),
                          false, &message))
        return TOutputStart::Refuse(message);
    conv->PortCodes = BuildPlainPortCodes(Doc);
    conv->Gamma = Settings.Gammaed;
    return Started(std::move(conv), Doc);
}

}  // namespace

TOutputStart StartBirchOutput(const TLEDControlHelper& Doc, TMainFrmSettings& Settings)
{
    return Settings.NetOldSended ? StartBirchOldNetOutput(Doc, Settings) : StartBirchNetOutput(Doc, Settings);
}
