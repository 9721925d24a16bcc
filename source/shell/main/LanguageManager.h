#pragma once
// The language manager: the three languages of the user interface, their translation files
// (one UTF-8 "key=text" file per language, carried in the program's resources) and the
// translation of the resource strings and of forms.
//
// Keys: a resource-string name ("SItemName"); a form class and a control's object name
// ("TMainFrm.btpnl4"); or, for a control without an object name and for the items of a list
// box, the form class, "#" and the built-in text without its outer blanks ("TViewFrame.#宽度"); a
// window's title "<form class>.Caption" or "<form class>.#<title>"; the caption of a file-dialog
// filter "Filter.#<caption>". Simplified Chinese is built in: index 0 has no file and every text
// goes back to its built-in value. Qt's own dialogs follow with Qt's translations of the language.
#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QTranslator;
class QWidget;

struct TLanguageInfo {
    QString Abbreviation;  // "CHS"
    int32_t LanguageID;    // 2052
    QString Name;          // "中文(简体，中国)"
    QString FileName;      // "CHS"
    QString FolderName;    // "2052"
};

class TLanguageManager : public QObject {
    Q_OBJECT
public:
    TLanguageManager();
    ~TLanguageManager() override;

    static const std::vector<TLanguageInfo>& Languages();
    // ":/lang/<folder>/<file>.txt"; empty for index 0 and for an index outside the table.
    static QString TranslationFile(int32_t index);
    // "key=text" lines; lines starting with "#" and lines without "=" are skipped. The text keeps
    // its blanks; the key is trimmed.
    static QHash<QString, QString> ParseTranslation(const QByteArray& bytes);

    int32_t CurrentLanguageIndex() const { return m_index; }
    // An index outside the table leaves the current language. Loads the texts and translates the
    // resource strings; forms are translated by TranslateForm.
    void SetCurrentLanguageIndex(int32_t index);
    // The current language's text for key; empty when it has none.
    QString Translation(const QString& key) const { return m_texts.value(key); }
    // The text of the program's language manager for key, else builtIn (also when there is no
    // manager): for texts the code builds that are no resource strings.
    static QString Text(const QString& key, const QString& builtIn);
    // Qt's own translation file for index ("qtbase_zh_TW"); empty where Qt's built-in English is meant.
    static QString QtTranslationName(int32_t index);

    // Translates form and every control on it. Controls whose text the program has changed since
    // are left as the program set them unless their object name has a text.
    void TranslateForm(QWidget* form) const;
    // The items of a list box of a form, each by "<form class>.#<built-in item>".
    void TranslateItems(QComboBox* combo) const;
    // The key prefix of a control: the class of the nearest form (a class ending in "Frm",
    // "Frame", "Form" or "Dlg") above it, else of its window.
    static QString FormClassOf(const QObject* control);

protected:
    // Forms and frames shown later are translated as they first show.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Qt's texts (dialog buttons, the file, font and colour dialogs) in the current language.
    void LoadQtTranslation();

    int32_t m_index = 0;
    QHash<QString, QString> m_texts;
    std::unique_ptr<QTranslator> m_qtTranslator;
};
