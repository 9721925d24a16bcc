// The UDP inputs: command records (whole and byte by byte), base-station time and DMX packets,
// the phone app's packets, and the DMX desk fed with whatever arrives.
#include "DmxConsole.h"
#include "RemotePackets.h"

using namespace glimora::remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto record = ReadCommandRecord(bytes))
        if (ReadCommandRecord(BuildCommandRecord(record->Command, record->Argument)) != record)
            __builtin_trap();
    TCommandReassembly gather;
    for (char b : bytes)
        if (const auto whole = gather.AppendByte(static_cast<uint8_t>(b)); whole && whole->size() != kCommandRecordSize)
            __builtin_trap();
    FindCommandTag(bytes);

    if (const auto fields = ReadTimePacket(bytes))
        TimeFieldsToDateTime(*fields);
    if (const auto desk = ReadDmxPacket(bytes)) {
        TDMXConsole console;
        console.ProgramCount = static_cast<int32_t>(size % 600) - 50;
        console.ProcessPacket(*desk);
        console.ProcessPacket(bytes);
        if (console.GetCurrentProgram() >= std::max(console.ProgramCount, 0))
            __builtin_trap();
        console.NextPressed();
    }

    CheckAppPacket(bytes);
    if (const auto text = GetFontCommandText(bytes); text && text->size() > bytes.size())
        __builtin_trap();
    return 0;
}
