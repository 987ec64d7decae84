// TIncSearch: the incremental search of a data grid. A small box (TIncSearchEdit, "IS_Editor",
// in its holder "ISE_Holder") opens just above the grid over the searched column; every change
// of its text moves the dataset to the first record whose value begins with the text (letter
// case ignored through the table's code page, Czech accented letters folded with AutoConvert).
// The box shows the ok colours while the text matches and the bad ones when it does not; Up
// and Down search again, Enter confirms, Escape leaves. It hooks the grid's keys (the shortcut,
// and typing with GridReadOnly) through an event filter on the grid's view. A search that
// walks the table shows the busy cursor after 250 ms, and Escape stops it. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QColor>
#include <QKeyCombination>
#include <QLineEdit>
#include <QPointer>

#include "foundation/CodePage.h"

class QFrame;
class QMenu;
class QTimer;

namespace korvex {

class TDBGridP;
class TDataSet;
class TField;
class TIncSearch;

enum class TLocateDirection { ldLocate = 0, ldNext = 1, ldPrior = 2 };

// The search box: its keys and the loss of its focus go to its search.
class TIncSearchEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr unsigned kTag = 0x64336463;  // how the locate knows its own box
    TIncSearchEdit(TIncSearch& search, QWidget* parent);
    unsigned Tag() const { return kTag; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TIncSearch& m_search;
};

class TIncSearch : public QObject {
    Q_OBJECT
public:
    explicit TIncSearch(QObject* parent = nullptr);
    ~TIncSearch() override;

    // The grid whose keys are hooked (nullptr: none). Requires: it outlives the hook or is
    // replaced first.
    TDBGridP* Grid() const { return m_grid; }
    void SetGrid(TDBGridP* grid);

    bool GridReadOnly = false;  // printable keys typed in the grid start a search
    QKeyCombination Shortcut{Qt::Key_F7};  // starts a search with an empty box
    bool FirstColumn = false;   // a search starts in the grid's first column
    QString FieldName;          // the field searched (ignored with AutoTraverse)
    QColor Ok_Color{Qt::yellow}, Ok_FontColor{Qt::black};
    QColor Bad_Color{Qt::red}, Bad_FontColor{Qt::white};
    int EditorWidth = 0;        // 0 or less: the column's width
    bool AutoTraverse = false;  // Left/Right on an empty box, Alt+Left/Right: the next column
    bool AutoConvert = true;    // accented letters fold to their base letters
    bool UseCurrentIndex = false;  // search the first field of the current index
    QString LDName;             // kept for the host; plays no part in the search
    QPointer<QMenu> PopupMenu;  // the box's context menu

    // Replaces the built-in locate when it sets `handled`; its answer says found.
    std::function<bool(TIncSearch&, TLocateDirection, bool& handled)> OnLocate;
    std::function<void(TIncSearch&)> OnReturnClick, OnEscapeClick, BeforeIncSearch, AfterIncSearch;
    // Decides whether a typed character starts a search.
    std::function<void(TIncSearch&, QChar key, bool& doIncSearch)> AllowHook;
    // Replaces the "nenalezeno" warning box.
    std::function<void(TIncSearch&, const QString& text)> OnNotFound;
    // The typed text holds a character the table's code page lacks: nothing can match it.
    std::function<void(TIncSearch&, const QString& text)> OnTextNotHeld;

    // Opens the box with `text` (which is searched at once); an empty text opens it empty.
    void StartSearch(const QString& text);
    bool Searching() const { return m_searching; }
    // The box while searching, else nullptr.
    TIncSearchEdit* Editor() const { return m_edit; }
    QString Text() const;
    TField* SearchField() const { return m_field; }
    bool DateMode() const { return m_dateMode; }
    // Whether the box shows its ok colours.
    bool ShowsOk() const { return m_ok; }
    // The built-in locate of the box's text in the search field.
    bool Locate(TLocateDirection direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TIncSearchEdit;
    void Detach();
    bool GridKey(QKeyEvent& event);
    bool EditKey(QKeyEvent& event);
    void EditFocusLost(Qt::FocusReason reason);
    void TextChanged(const QString& text);
    void Search(TLocateDirection direction);
    void DetermineField();
    int SearchColumn() const;
    void PlaceBox();
    void SetColours(bool ok);
    void CheckColours();
    bool MoveColumn(int step);
    void EnterKey();
    void EndSearch(bool byKey);
    // The text in the table's bytes; false when the code page cannot hold it.
    bool TableBytes(const QString& text, std::string& bytes) const;
    bool CurrentMatches(const std::string& bytes, bool folding) const;
    TDataSet* DataSet() const;

    QPointer<TDBGridP> m_grid;
    QPointer<QFrame> m_holder;
    QPointer<TIncSearchEdit> m_edit;
    QTimer* m_colourTimer;
    TField* m_field = nullptr;
    bool m_dateMode = false;
    bool m_searching = false;
    bool m_emptyStart = false;
    bool m_ok = true;
    bool m_settingText = false;
    bool m_warning = false;  // a warning box holds the focus for the moment
    unsigned m_savedOptions = 0;
    TByteTable m_upper{}, m_foldUpper{};
    // The last text found by a typed change and where: a longer text begins its search there.
    std::string m_lastText;
    std::string m_lastBookmark;
    int m_lastField = -1;
};

}  // namespace korvex
