#include "SerialPorts.h"

namespace serial {

// A new name closes the port; it opens under that name the next time it is switched on.
void RenamePort(TComPortSync& Port, QString& Stored, bool& Active, const QString& Name)
{
    if (Name == Stored)
        return;
    Port.Close();
    Active = false;
    Stored = Name;
    Port.SetPortName(Name);
}

// Opens or closes the port when Value differs from the stored state; a failed open leaves it
// closed.
void SwitchPort(TComPortSync& Port, bool& Active, bool Value)
{
    if (Value != Active) {
        if (Value)
            Port.Open();
        else
            Port.Close();
    }
    Active = Port.IsOpen();
}

// Writes all of Data; a write the line does not take closes the port, which is then found again
// only by opening it anew (a device unplugged and plugged back).
bool WriteOrClose(TComPortSync& Port, bool& Active, std::span<const uint8_t> Data)
{
    if (Port.IsOpen() && Port.WriteSync(Data, Port.WriteTimeoutFor(Data.size())))
        return true;
    Port.Close();
    Active = false;
    return false;
}

}  // namespace serial
