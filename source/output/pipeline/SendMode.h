#pragma once
// The send mode of a layout document: which controller family its frames go to and how. Layout
// files and controllers know it as a number; everything else asks the questions below, which the
// send mode table in OutputFamily.cpp answers in one place. A mode no family sends answers no to
// every question.
#include <cstdint>

// The units a Birch probe or power query addresses one by one, counted up from a base address.
enum class TPolledUnits {
    None,
    EveryController,
    SubsOfFirst,  // the sub-controllers of the first controller
};

class TSendMode {
public:
    constexpr TSendMode() = default;
    constexpr explicit TSendMode(int32_t Number) : m_number(Number) {}

    // The number stored in layout files and sent on the wire.
    constexpr int32_t Number() const { return m_number; }
    constexpr bool operator==(const TSendMode&) const = default;

    // The serial sending card, which takes its pixels from the video output.
    bool IsSerial() const;
    // The Birch family: the serial sending card and the Birch controllers over UDP.
    bool IsBirch() const;
    // The Birch controllers over UDP.
    bool IsBirchNet() const;
    bool IsAlder() const;
    bool IsAspen() const;
    // The per cent set on a program or in the test dialog goes out as it is; other families take
    // it stretched to 0..255.
    bool KeepsPercentBrightness() const;
    // The controllers play frames from an SD card, so a test pattern can be written as an offline
    // file for them.
    bool CanExportOffline() const;
    // The test dialog shows its offline export button (a click does nothing where the controllers
    // cannot take the file).
    bool OffersOfflineExport() const;
    // The units answer the port status monitor rather than the power monitor.
    bool ReportsPortStatus() const;
    // Blocks per unit of the mapping upload and whether the units are the small ones; false for
    // a mode whose controllers take no mapping upload.
    bool MappingBlocks(int32_t& Blocks, bool& Small) const;
    TPolledUnits PolledUnits() const;

private:
    int32_t m_number = 0;
};
