#pragma once
// SCU wiring files in the layout document: the controllers an SCU image stands for, and the image
// of a document.
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "ScuImage.h"

class TLEDControlHelper;
class TLEDControl;

// Replaces the document's controllers with those of the file; false (document unchanged) when
// the data is no readable SCU image.
bool ReadScu(std::span<const uint8_t> data, TLEDControlHelper& document, float gridPitch = 10);
// Nothing for a document without controllers.
std::vector<uint8_t> WriteScu(const TLEDControlHelper& document);
// The whole file through ReadScu; false when it cannot be read or is no SCU image.
bool LoadScuFile(const QString& fileName, TLEDControlHelper& document, float gridPitch = 10);
// WriteScu under a temporary name, renamed over fileName; false when that failed.
bool SaveScuFile(const QString& fileName, const TLEDControlHelper& document);
// The port blocks WriteScu writes for one controller.
std::vector<TScuPort> ScuPortsOf(const TLEDControl& control, bool masterForm, bool smallPorts);
