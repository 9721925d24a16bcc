// The main form's language switch.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>

#include "AppPaths.h"
#include "LEDControl.h"
#include "LEDDisplay.h"
#include "LanguageManager.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "ResourceStrings.h"
#include "SetupToolServices.h"
#include "UiText.h"
#include "sysTool.h"

// Makes the manager on first use and keeps it, so a caller gets a live reference in whatever order
// the form's parts start. LanguageIndex makes nothing and answers 0 until the manager exists.
TLanguageManager& TMainFrm::Language()
{
    if (!m_language)
        m_language = std::make_unique<TLanguageManager>();
    return *m_language;
}

int32_t TMainFrm::LanguageIndex() const { return m_language ? m_language->CurrentLanguageIndex() : 0; }

void TMainFrm::RegisterStrings()
{
    // The texts live in one table that every user reads; registering is making the manager that
    // switches them.
    if (m_stringsRegistered)
        return;
    Language();
    m_stringsRegistered = true;
}

void TMainFrm::ApplyStartLanguage()
{
    RegisterStrings();
    const int32_t id = GetLanguageID();
    // With no stored choice (-1) the first language is set directly. This path leaves the stored
    // ID as it is and skips the rebuilding done by SetLanguage.
    if (id == -1) {
        Language().SetCurrentLanguageIndex(0);
        MarkLanguageMenu();
        return;
    }
    SetLanguage(id);
}

void TMainFrm::MarkLanguageMenu()
{
    if (!pm4)
        return;
    const QList<QAction*> entries = pm4->actions();
    const int32_t index = LanguageIndex();
    // An entry's position in the menu is its language index, so a separator or a reordered entry
    // would shift the mark.
    if (index >= 0 && index < entries.size())
        entries[index]->setChecked(true);
}

void TMainFrm::SetTreeButtonHints()
{
    if (!m_shell)
        return;
    TProgramTree* tree = m_shell->Tree();
    tree->bcpCopy->setToolTip(glimora::ResString(rs::SCopy));
    tree->bcpPaste->setToolTip(glimora::ResString(rs::SPaste));
    tree->bcpdel->setToolTip(glimora::ResString(rs::SDel));
    tree->bcpUp->setToolTip(glimora::ResString(rs::SUp));
}

void TMainFrm::SetLanguage(int32_t index)
{
    // The manager must switch first: the steps below rebuild their texts from the current
    // language.
    TLanguageManager& manager = Language();
    manager.SetCurrentLanguageIndex(index);
    // The index is read back from the manager, so what gets stored is the language in force and
    // not the raw argument.
    SetLanguageID(manager.CurrentLanguageIndex());
    MarkLanguageMenu();
    SetTreeButtonHints();
    if (TLEDView* view = FirstView())
        view->RenumberNames();
    if (m_shell) {
        TProgramTree* tree = m_shell->Tree();
        // The tree keeps the operator's selection; the frame shown is made again for the node it
        // showed, so that its texts are rebuilt.
        const ILEDDrawPtr shown = tree->FrameNode();
        tree->RebuildTree();
        if (shown && NodeObject<TLEDView>(shown))
            tree->ShowScreenFrame(shown);
        else if (shown)
            tree->ShowSelectedFrame();
    }
    if (TLineFrame* editor = glimora::LineFrame())
        editor->ApplyLanguage();
    for (QWidget* w : QApplication::topLevelWidgets())
        manager.TranslateForm(w);
    manager.TranslateForm(this);
    // The parameter dialog's lists hold texts of the old language.
    if (IParamForm* param = glimora::ParamForm())
        param->ResetSelections();
    // Listeners run after the forms are translated. Empty ones are skipped because calling an
    // empty std::function throws.
    for (const std::function<void()>& listener : LanguageListeners)
        if (listener)
            listener();
    glimora::NotifyUiLanguageChanged();
}

void TMainFrm::HelpClick()
{
    static const char* const files[] = {"helpchs.chm", "helpEnu.chm"};
    const int32_t index = LanguageIndex();
    // Guards the two-entry table: index 0 picks the first file and 1 the second, while 2 does
    // nothing. A file that does not exist is passed over silently too.
    if (index < 0 || index > 1)
        return;
    const QString file = glimora::BesideProgram(QLatin1String(files[index]));
    if (QFile::exists(file))
        glimora::HostActionsOr(m_actions).Start(QStringLiteral("xdg-open"), {file});
}
