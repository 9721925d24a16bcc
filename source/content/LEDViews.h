#pragma once
// The list of screens and the program file (".gmv") that holds the whole content tree.
#include <QString>
#include <cstdint>
#include <memory>

#include "LEDView.h"

class TLEDViews {
public:
    static constexpr char kMagic[4] = {'g', 'm', 'v', '\0'};
    static constexpr uint32_t kVersion = 1;
    static constexpr int kHeaderSize = 20;

    TLEDViews();
    ~TLEDViews();
    TLEDViews(const TLEDViews&) = delete;
    TLEDViews& operator=(const TLEDViews&) = delete;

    int32_t Add(std::shared_ptr<TLEDView> view);
    void Clear();
    std::shared_ptr<TLEDView> CreateViewByTag(uint32_t tag);

    TLEDDrawList& List() { return *m_list; }
    int32_t GetCount() { return m_list->GetCount(); }
    TLEDView* Get(int32_t index);

    // False when the header is not a program file's; the screens are then left as they were.
    // An error raised inside a screen's entry passes on; the screens read before it stay.
    bool LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream);
    // The most a program file may hold. Items carry their rendered pages (a text page of the
    // largest screen is a gigabyte on its own), so the bound is generous; a file beyond it would
    // not fit beside its decoded screens anyway.
    static constexpr int64_t kMaxFileSize = 1ll << 30;
    enum class TFileRead { Read, NotAProgram, TooLarge };
    // The whole file into data, once its header is a program file's and its size within
    // kMaxFileSize; else data holds at most the header. Raises EFOpenError when the file cannot be
    // opened or read.
    static TFileRead ReadFile(const QString& fileName, TMemoryStream& data);
    // False when the header is not a program file's. Raises EFOpenError when the file cannot be
    // opened, EReadError when it is larger than kMaxFileSize.
    bool LoadFromFile(const QString& fileName);
    // Writes the whole file under a temporary name beside it, readable by the owner only (camera
    // passwords are stored in it), and renames it over the old file. Raises EFCreateError or
    // EWriteError on any failure; the old file is then untouched.
    void SaveToFile(const QString& fileName);

private:
    std::shared_ptr<TLEDDrawList> m_list;
};
