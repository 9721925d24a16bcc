/*
 * One macro list drives the whole interface: it is expanded into the enum below and into the
 * source file's table of names and texts, so both have the same order and an id is the row of its
 * text. The functions take that id to read, replace or describe a text, and FindResString turns a
 * name back into an id, so that data keyed by name can reach SetResString. A new text needs one
 * new line in the list and no second place kept in step.
 */
#pragma once
// The texts the program itself shows (messages, captions built at run time, default names of
// nodes), each under its resource-string name with its built-in simplified-Chinese text. The
// language switch replaces the current texts; every place that shows one reads it here, so a
// switch reaches new nodes, renumbered names and messages alike. Read and changed on the main
// thread.
#include <QString>
#include <cstdint>

// X(name, built-in text), in registration order.
#define GLIMORA_RESOURCE_STRINGS(X) \
    X(SDisplay, "显示屏") \
    X(SUpdateBirchICFail, "Birch IC升级失败") \
    X(SUpdateBirchICOK, "Birch IC升级成功") \
    X(SSetupParamOK, "参数设置成功") \
    X(SSetupIP, "Birch IP 设置成功") \
    X(SComError, "串口错误") \
    X(SnotComError, "没有串口") \
    X(SExistsComError, "串口在用") \
    X(SPlayWindow, "播放窗") \
    X(SFileWindow, "文件窗") \
    X(SMovie, "视频") \
    X(SText, "文本") \
    X(SHY, "幻影") \
    X(STimegreaterNow, "时间要大于现在时间") \
    X(SPort, "端口") \
    X(SSendOk, "发送成功") \
    X(SWindowName, "多媒体窗口") \
    X(SDisplayMovieName, "视频窗口") \
    X(SNetCamera, "网络摄像头") \
    X(SItemName, "节目") \
    X(SEmptyStr, "--------------空--------------") \
    X(SPlayInfo, "播放") \
    X(SStopInfo, "停止") \
    X(SPauseInfo, "暂停") \
    X(SFrameInfo, "帧") \
    X(SWarning, "警告") \
    X(SError, "错误") \
    X(SInfo, "信息") \
    X(SNotControlPort, "没有控制器编号和端口号(1-P1)") \
    X(SControlNameFormat, "控制器编号和端口号格式不正确,应为1-p1") \
    X(SNoLine, "没有连线") \
    X(SNoEqualControlProtCount, "控制器端口数和接线图端不同") \
    X(SComMaxCount, "端口点数超过最大值") \
    X(SControlLEDCount, "控制器灯数") \
    X(SCopy, "复制") \
    X(SPaste, "粘贴") \
    X(SDel, "删除") \
    X(SUp, "向上") \
    X(SDown, "向下") \
    X(SNewItem, "新建节目") \
    X(SNewFileWindow, "文件窗") \
    X(SNewSWF, "SWF 文件") \
    X(SNewPic, "图片") \
    X(SStartEndError, "开始帧不能大于结束帧") \
    X(SFrameCopy, "复制帧") \
    X(SFrameCut, "剪切帧") \
    X(SframeDel, "删除帧") \
    X(SFrameCopyBlock, "复制帧块") \
    X(SFrameCutBlock, "剪切帧块") \
    X(SframeDelBlock, "删除帧块") \
    X(SFirstFrame, "第一帧") \
    X(SLastFrame, "最后一帧") \
    X(SStartFrame, "开始帧") \
    X(SEndFrame, "结束帧") \
    X(SOK, "确定") \
    X(SCancel, "取消") \
    X(SFrameDelCount, "删除帧数") \
    X(SFrameCopyCount, "复制帧数") \
    X(SRowCol, "行列") \
    X(SWidthHeightDepth, "宽高深") \
    X(SLineShunXuDanXian, "单线顺序") \
    X(SLineShunXuZheFan, "折返顺序") \
    X(SLineShunXuDanDian, "单点顺序") \
    X(SLineShunXuLianXu, "连续顺序") \
    X(SLineFengKong, "分控") \
    X(SLineFengKongEx, "分控扩展") \
    X(SLDFLineFilter, "线路文件(*.%s)|*.%s") \
    X(SFileFormatError, "文件格式错误") \
    X(SSaveFailed, "文件保存失败，原文件保持不变：%1") \
    X(SSongTi, "宋体") \
    X(SChipBinFilter, "芯片文件(*.bin)|*.bin") \
    X(SFengKongCountError, "分控数量错误") \
    X(SBlockCopyRowCols, "块复制行列") \
    X(SChongFuInput, "重复输入") \
    X(SMasterInfo, "主控") \
    X(SControlInfo, "控制器") \
    X(SFenControl, "分控") \
    X(SFenControlInfo, "分控信息") \
    X(SLayerNoInfo, "层号") \
    X(SSelectedPoint, "选中点") \
    X(SDontSelectChipType, "没有选择芯片类型") \
    X(SFKCountError, "分控数错误") \
    X(SCurSorInfo, "光标") \
    X(SProgramInfo, "节目信息") \
    X(SPortInfo, "端口信息") \
    X(SPortLEDCount, "端口灯数") \
    X(SNotOpenAVI, "无法打开视频文件") \
    X(SSelectAVIFile, "选择视频文件") \
    X(SLoadTiaoSepan, "载入调色盘") \
    X(SRowColCountNot, "行列数不符") \
    X(SRCInfo, "行列信息") \
    X(SFileFormatUpdate, "文件格式已更新") \
    X(SCADFileInfo, "CAD文件信息") \
    X(SStart, "开始") \
    X(SEnd, "结束") \
    X(SSDSaveOK, "脱机文件保存成功") \
    X(Swidth, "宽") \
    X(SHeight, "高") \
    X(SNoChangeCom, "不能更改端口") \
    X(SSelectWhiteTiaoSe, "选择白色调色") \
    X(SSelectYellowTiaoSe, "选择黄色调色") \
    X(SNewline, "新建造型") \
    X(SLinePlace, "造型放置") \
    X(SGoOnSetupIC, "继续设置芯片") \
    X(SGoOnSetupRGB, "继续设置RGB") \
    X(SSaveCurrentFile, "是否保存当前文件") \
    X(SNotLine, "没有造型") \
    X(SNoCircle, "没有圆") \
    X(SPlaceParste, "放置粘贴") \
    X(SComXianZhi, "端口限制") \
    X(SPortMaxCount512, "端口最多512个点") \
    X(SComHideError, "端口隐藏错误") \
    X(SComNoFind, "找不到端口") \
    X(SSelectICType, "选择芯片类型") \
    X(SScene, "场景") \
    X(SChangeFrameSize, "改变帧大小") \
    X(SFrameCount, "帧数") \
    X(SOutOfMemory, "内存不足") \
    X(SFont, "字") \
    X(SComAutoTest, "端口自动测试") \
    X(SPortAutoTest, "端口自动测试") \
    X(SSculptSize, "造型大小太大") \
    X(SPinFile, "脚位文件为空") \
    X(SConnectConsoleError, "无法连接控制台") \
    X(SGPSTimeOK, "基站校时成功") \
    X(SGPSTimeError, "基站校时失败") \
    X(SParamSetupIP, "设置IP") \
    X(SParamSculpt, "发送造型数据") \
    X(SParamIC, "发送IC文件") \
    X(SParamRGB, "发送RGB") \
    X(STestBirchCOMName, "Birch端口") \
    X(STestCedarCOMName, "Cedar端口") \
    X(STestAlderCOMName, "Alder端口") \
    X(SNo, "序号") \
    X(SChannel, "通道") \
    X(SCount, "数量") \
    X(SLEDTime, "时间") \
    X(STimeDay, "每天") \
    X(SWeek1, "星期一") \
    X(SWeek2, "星期二") \
    X(SWeek3, "星期三") \
    X(SWeek4, "星期四") \
    X(SWeek5, "星期五") \
    X(SWeek6, "星期六") \
    X(SWeek7, "星期日") \
    X(SUpdateICFail, " IC升级失败") \
    X(SUpdateICOK, " IC升级成功") \
    X(Stemp, "温度") \
    X(Svoltage, "电压") \
    X(Scurrent, "电流") \
    X(Snormal, "正常") \
    X(Sdamage, "损坏") \
    X(SIPMaxStr, "最后一个数字超过254") \
    X(SNoneStr, "无") \
    X(SPortPointCount, "共%1个点") \
    X(SMasterNodeCaption, "主控%1[%2]") \
    X(SControlNodeCaption, "控制器%1[%2]") \
    X(SFenNodeCaption, "分控%1[%2]") \
    X(SDetectFound, "检测完成：找到 %1 个控制器") \
    X(SDetectAnswered, "检测完成：%1 / %2 个控制器应答") \
    X(SDetectNone, "检测完成：没有可检测的控制器") \
    X(SNotANumber, "不是有效的数值") \
    X(SSendFail, "发送失败") \
    X(SChipTableMissing, "无法打开芯片表文件 \"%1\"，IC 菜单为空；控制器使用默认芯片代码。") \
    X(SChipTableDamaged, "芯片表文件 \"%1\" 第 %2 行的芯片代码 \"%3\" 不是整数；IC 菜单只列出此行之前的芯片。") \
    X(SPortPlace, "控制器%1-端口%2") \
    X(SMasterPortPlace, "主控%1-分控%2-端口%3") \
    X(SPointPlace, "第%1端口-第%2点") \
    X(SNoParamUnits, "没有可设置参数的控制器") \
    X(SMappingError, "造型数据错误") \
    X(SParamDataError, "参数数据错误") \
    X(SDateFormat, "%1月%2日") \
    X(SLunarFormat, "%1月%2")

namespace rs {
// The values count up from 0 without gaps: SDisplay is 0, SUpdateBirchICFail is 1, SItemName is
// 19. An entry inserted in the middle shifts the number of each one after it, so the name is the
// stable key and the number holds for one build only. With int32_t as the fixed underlying type,
// the -1 of FindResString can be cast to this enum and is then refused by the range check.
enum TResString : int32_t {
// Uses the name alone; the text parameter is there because the list hands both to whichever macro
// it is given. It is undefined again after the expansion, while the list macro stays defined for
// the table in the source file.
#define GLIMORA_RS_ENUM(name, text) name,
    // Each entry expands to its name and a comma, so ResStringCount follows the last one and takes
    // the number of entries as its value. It has to stay last: it sizes the array of current texts
    // and is the exclusive upper bound of a valid id.
    GLIMORA_RESOURCE_STRINGS(GLIMORA_RS_ENUM)
#undef GLIMORA_RS_ENUM
    ResStringCount
};
}  // namespace rs

namespace glimora {

// The current text.
const QString& ResString(rs::TResString id);
// The name ("SItemName") and the built-in text.
QString ResStringName(rs::TResString id);
// Read from the constant table and so unaffected by SetResString. Like the name, it is an empty
// string for an id outside the list.
QString ResStringDefault(rs::TResString id);
// -1 for a name that is not registered.
int32_t FindResString(const QString& name);
// An id outside the list is ignored. An empty text is stored like any other and does not bring the
// built-in one back. ResString returns a reference into the array changed here, so a reference
// held across this call shows the new text; copy the string where the old one is needed.
void SetResString(rs::TResString id, const QString& text);
// Every text back to its built-in value.
void ResetResStrings();

}  // namespace glimora
