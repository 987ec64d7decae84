/*
 * Searches a grid column while the user types. An event filter on the grid's view turns a shortcut
 * or a printable key into StartSearch, which opens an edit box over the column. Each change of its
 * text runs through TextChanged and Search to Locate, which moves the data set, and the box is
 * coloured by the result. The edit hands its keys and its loss of focus back to TIncSearch, which
 * steps to other matches, changes column or finishes. m_searching marks a running search, and
 * EndSearch is where it stops and the grid's selection option is put back.
 */
#include "grid/IncSearch.h"

#include <algorithm>

#include <QApplication>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTimer>

#include "engine/DataSetGuards.h"
#include "engine/EngineError.h"
#include "engine/Field.h"
#include "engine/FieldText.h"
#include "engine/ValueOps.h"
#include "foundation/Errors.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/EditMask.h"
#include "grid/SearchText.h"
#include "grid/SearchWait.h"
#include "grid/TableText.h"

namespace korvex {

namespace {

constexpr int kBusyDelayMs = 250;
// How long the box keeps the failure colours after a fruitless step up or down, before
// CheckColours judges the current record afresh.
constexpr int kFlashMs = 250;

bool IsTextField(const TField& field) { return ValueKindFor(field.DataType()) == TValueKind::Text; }

}  // namespace

// --- TIncSearchEdit ---

TIncSearchEdit::TIncSearchEdit(TIncSearch& search, QWidget* parent) : QLineEdit(parent), m_search(search) {
    setObjectName(QStringLiteral("IS_Editor"));
    setFrame(false);
}

void TIncSearchEdit::keyPressEvent(QKeyEvent* event) {
    // EditKey may end the search and give up this edit while its handler is still running;
    // EndSearch therefore deletes the box later, not at once.
    if (m_search.EditKey(*event)) return event->accept();
    QLineEdit::keyPressEvent(event);
}

void TIncSearchEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    m_search.EditFocusLost(event->reason());
}

// --- TIncSearch ---

TIncSearch::TIncSearch(QObject* parent) : QObject(parent), m_colourTimer(new QTimer(this)) {
    m_colourTimer->setSingleShot(true);
    connect(m_colourTimer, &QTimer::timeout, this, [this] { CheckColours(); });
}

TIncSearch::~TIncSearch() {
    try {
        // Ending a search calls host callbacks, which may throw, and an exception leaving a
        // destructor would end the program.
        Detach();
        if (m_holder) delete m_holder.data();
    } catch (...) {
        // Going away: nothing to tell anyone.
    }
}

void TIncSearch::SetGrid(TDBGridP* grid) {
    if (grid == m_grid) return;
    Detach();
    m_grid = grid;
    if (m_grid) m_grid->View()->installEventFilter(this);
}

void TIncSearch::Detach() {
    // The search has to end while m_grid is still set, because EndSearch restores the grid's
    // options through it.
    if (m_searching) EndSearch(false);
    if (m_grid) m_grid->View()->removeEventFilter(this);
    m_grid = nullptr;
}

TDataSet* TIncSearch::DataSet() const { return m_grid ? m_grid->DataSet() : nullptr; }

QString TIncSearch::Text() const {
    if (!m_edit) return {};
    // With a mask set, QLineEdit leaves the blanks out of text(), so an untouched date box gives
    // just its separators, such as "..", and counts as empty.
    const QString text = m_edit->text();
    // A date box shows its separators even when nothing has been typed.
    if (m_dateMode && text.trimmed().remove(DateSeparator()).isEmpty()) return {};
    return text;
}

bool TIncSearch::eventFilter(QObject* watched, QEvent* event) {
    if (m_grid && watched == m_grid->View() && event->type() == QEvent::KeyPress &&
        GridKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

bool TIncSearch::GridKey(QKeyEvent& event) {
    // Other modifier bits, such as the keypad's, are masked off so that they cannot spoil the
    // comparison with the shortcut.
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (Shortcut.key() != Qt::Key_unknown && event.key() == Shortcut.key() && mods == Shortcut.keyboardModifiers()) {
        StartSearch(QString());
        return true;
    }
    const QString text = event.text();
    if (text.isEmpty() || !text.at(0).isPrint() || (mods & (Qt::ControlModifier | Qt::AltModifier))) return false;
    TDataSet* ds = DataSet();
    if (m_grid->EditorShowing() || !ds || ds->State() != TDataSetState::dsBrowse) return false;
    if (m_grid->DropsTyping()) return false;  // while editing is on the grid drops it
    // GridReadOnly is only the default answer; the hook can turn it either way for this character.
    // On false the key goes on to the view as usual.
    bool doIncSearch = GridReadOnly;
    if (AllowHook) AllowHook(*this, text.at(0), doIncSearch);
    if (!doIncSearch) return false;
    StartSearch(text);
    return true;
}

void TIncSearch::StartSearch(const QString& text) {
    if (!m_grid) return;
    // A running search must be closed before the options are saved below. Otherwise the saved set
    // would already hold dgAlwaysShowSelection, and the end of the new search would leave it
    // switched on.
    if (m_searching) EndSearch(false);
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;  // nothing to search: quietly nothing
    m_savedOptions = m_grid->Options;
    m_grid->SetOptions(m_grid->Options | dgAlwaysShowSelection);
    QWidget* window = m_grid->window();
    if (!m_holder) {
        m_holder = new QFrame(window);
        m_holder->setObjectName(QStringLiteral("ISE_Holder"));
        m_holder->setFrameShape(QFrame::Box);
        m_holder->setLineWidth(1);
        auto* layout = new QHBoxLayout(m_holder);
        layout->setContentsMargins(1, 1, 1, 1);
        m_edit = new TIncSearchEdit(*this, m_holder);
        layout->addWidget(m_edit);
        m_edit->setAutoFillBackground(true);
        connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& t) { TextChanged(t); });
        if (PopupMenu) {
            m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(m_edit, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
                if (PopupMenu && m_edit) PopupMenu->popup(m_edit->mapToGlobal(at));
            });
        }
    }
    m_edit->setFont(m_grid->SelectFont);
    if (BeforeIncSearch) BeforeIncSearch(*this);
    if (FirstColumn) {
        m_grid->SelectColumnIndex(0);
    } else if (!FieldName.isEmpty()) {
        // An unknown field name leaves the current column as it is.
        if (TField* f = ds->FindField(FieldName.toStdString())) m_grid->SelectFieldColumn(f);
    }
    const int codePage = m_grid->Model().CodePage();
    // A code page of 0 or an unsupported one falls back to the ANSI code page for the upper-case
    // table.
    m_upper = BuildUpperCaseTable(codePage && IsSupportedCodePage(codePage) ? codePage : AnsiCodePage());
    m_foldUpper = FoldUpperTable(codePage);
    // No field has index -1, so the first search cannot continue from a match remembered by an
    // earlier one.
    m_lastField = -1;
    // Set before the text goes in, since TextChanged ignores changes while no search is running.
    m_searching = true;
    DetermineField();
    PlaceBox();
    SetColours(true);
    m_holder->show();
    m_holder->raise();
    // Lets one empty text pass in TextChanged; otherwise a box opened by the shortcut could close
    // itself before anything is typed.
    m_emptyStart = text.isEmpty();
    m_edit->setText(text);  // searches at once
    if (!m_edit) return;    // the search ended on the way
    m_edit->setFocus(Qt::OtherFocusReason);
    // The caret after the text; in a masked box after the characters given, not its end.
    m_edit->setCursorPosition(m_dateMode ? static_cast<int>(text.size()) : static_cast<int>(m_edit->text().size()));
}

// Chooses the searched field in order: the fixed FieldName unless the user may traverse columns,
// then the first field of the active index, then the grid's current field. Each later choice
// serves when the earlier one gives none. It runs again on each search, so a change of index or
// column is picked up between keystrokes.
void TIncSearch::DetermineField() {
    TDataSet* ds = DataSet();
    m_field = nullptr;
    if (!ds || !ds->Active()) return;
    if (!FieldName.isEmpty() && !AutoTraverse) {
        m_field = ds->FindField(FieldName.toStdString());
        if (m_field && m_grid->CurrentField() != m_field) m_grid->SelectFieldColumn(m_field);
    } else if (UseCurrentIndex || (m_grid->Options & dgRowSelect)) {
        if (TTableDriver* driver = ds->Driver()) {
            for (const TIndexDef& def : driver->IndexDefs())
                if (SameTextNoCase(def.Name, driver->Order())) {
                    const auto fields = SplitFieldListUpper(def.Fields);
                    // An index over several fields is searched by its leading one.
                    if (!fields.empty()) m_field = ds->FindField(fields.front());
                    break;
                }
        }
    }
    if (!m_field) m_field = m_grid->CurrentField();
    const bool dateMode = m_field && m_field->DataType() == TFieldType::ftDate;
    const bool changed = dateMode != m_dateMode;
    m_dateMode = dateMode;
    // The mask is touched only when the date mode flips. Setting it on each call would disturb the
    // text being typed, as this runs for each keystroke.
    if (!m_edit || !changed) return;
    // Changing the mask can change the text, and that must not start a search or end this one.
    const QScopedValueRollback<bool> quiet(m_settingText, true);
    if (!dateMode) {
        m_edit->setInputMask(QString());
        return;
    }
    QString mask = TableToQString(m_field->EditMask(), m_grid->Model().CodePage());
    if (mask.isEmpty()) mask = QStringLiteral("99/99/9999;1;_");
    // With "." as the separator the default mask becomes "99.99.9999;1;_".
    mask.replace(QLatin1Char('/'), DateSeparator());
    m_edit->setInputMask(TEditMask(mask).InputMask());
}

int TIncSearch::SearchColumn() const {
    const TDBGridColumns& columns = const_cast<TDBGridP&>(*m_grid).Columns();
    if (m_field) {
        const int current = m_grid->CurrentColumnIndex();
        // A field may be shown in several columns; the current one wins if it is among them, so
        // the box does not jump to the first.
        if (current >= 0 && current < columns.Count() && columns[current].Field() == m_field) return current;
        for (int i = 0; i < columns.Count(); ++i)
            if (columns[i].Field() == m_field) return i;
    }
    // Reached when no field is set or no column shows it, as with an index field that is not
    // displayed.
    return m_grid->CurrentColumnIndex();
}

// Over the searched column, its bottom edge 2 pixels below the grid's top (one box higher
// without titles); kept inside the grid's width and below the window's top.
void TIncSearch::PlaceBox() {
    if (!m_holder) return;
    QTableView* view = m_grid->View();
    QWidget* window = m_grid->window();
    const int column = SearchColumn();
    const int current = m_grid->CurrentColumnIndex();
    int width = EditorWidth > 0 ? EditorWidth : view->columnWidth(column);
    // A searched column without width, for instance a hidden one, borrows the width of the current
    // column.
    if (width <= 0) width = view->columnWidth(current);
    int left = view->viewport()->mapTo(window, QPoint(view->columnViewportPosition(column), 0)).x() + 2;
    if (m_grid->Options & dgColLines) {
        left -= 1;
        width += 2;
    }
    width = std::max(width, 32);
    const QRect grid(m_grid->mapTo(window, QPoint(0, 0)), m_grid->size());
    if (width > grid.width()) {
        width = grid.width();
        left = grid.left();
    } else if (left + width > grid.right() + 1) {
        // QRect::right() is the last pixel inside, hence the + 1. For a grid at 10 and 300 wide,
        // right() is 309, and a box 120 wide that would stick out moves to 190.
        left = grid.right() + 1 - width;
    }
    const int height = m_holder->sizeHint().height();
    int bottom = grid.top() + 2;
    if (!(m_grid->Options & dgTitles)) bottom -= height;
    // With the grid's top at 100 and a box 24 high, the box starts at 78 with titles and at 54
    // without them.
    m_holder->setGeometry(left, std::max(0, bottom - height), width, height);
}

void TIncSearch::SetColours(bool ok) {
    m_ok = ok;
    if (!m_edit) return;
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, ok ? Ok_Color : Bad_Color);
    palette.setColor(QPalette::Window, ok ? Ok_Color : Bad_Color);
    palette.setColor(QPalette::Text, ok ? Ok_FontColor : Bad_FontColor);
    m_edit->setPalette(palette);
}

bool TIncSearch::TableBytes(const QString& text, std::string& bytes) const {
    try {
        // Fails when the text has a character that the table's code page lacks; the callers treat
        // that as no match.
        bytes = FromUtf8(text.toStdString(), m_grid->Model().CodePage() ? m_grid->Model().CodePage() : AnsiCodePage());
        return true;
    } catch (const ECodePageError&) {
        return false;
    }
}

// The current record's value as text begins with `bytes` ignoring case (or under folding).
bool TIncSearch::CurrentMatches(const std::string& bytes, bool folding) const {
    // Without this an empty text would count as the beginning of any value.
    if (!m_field || bytes.empty()) return false;
    try {
        const std::string value = m_field->AsString();
        return MappedStartsWith(value, bytes, m_upper) || (folding && MappedStartsWith(value, bytes, m_foldUpper));
    } catch (const std::exception&) {
        return false;
    }
}

void TIncSearch::TextChanged(const QString&) {
    if (m_settingText || !m_searching) return;
    if (Text().isEmpty()) {
        // The first empty text after an empty start is forgiven. A later one means the user has
        // deleted everything, which closes the search and returns focus to the grid.
        if (m_emptyStart) {
            m_emptyStart = false;
            return;
        }
        EndSearch(true);
        return;
    }
    m_emptyStart = false;
    Search(TLocateDirection::ldLocate);
}

void TIncSearch::Search(TLocateDirection direction) {
    // A date that cannot be read yet, half typed for example, starts no search and leaves the
    // colours alone.
    if (m_dateMode && !ReadSearchDate(Text(), DateSeparator(), QDate::currentDate().year())) return;
    DetermineField();
    bool found = false;
    try {
        bool handled = false;
        // The hook's result counts only if it sets `handled`; otherwise Locate overwrites it.
        if (OnLocate) found = OnLocate(*this, direction, handled);
        if (!handled) found = Locate(direction);
    } catch (const EAbort&) {
        // Escape stopped a long search: it leaves as Escape does.
        EndSearch(true);
        if (OnEscapeClick) OnEscapeClick(*this);
        return;
    } catch (const std::exception&) {
        EndSearch(true);
        return;
    }
    SetColours(found);
    // Only a failed step up or down flashes. A failed search for typed text keeps the failure
    // colours until the next search.
    if (!found && direction != TLocateDirection::ldLocate) m_colourTimer->start(kFlashMs);
}

bool TIncSearch::Locate(TLocateDirection direction) {
    TDataSet* ds = DataSet();
    const QString text = Text();
    if (!ds || !m_field || text.isEmpty()) return false;
    TSearchWait wait(*ds, kBusyDelayMs);
    const bool folding = AutoConvert;
    TFieldSearch search;
    search.Field = m_field->Index();
    std::string bytes;
    const TFieldType type = m_field->DataType();
    // A date-and-time field has no mask, so a half-typed date gets as far as this and is reported
    // as not found.
    if (type == TFieldType::ftDate || type == TFieldType::ftDateTime) {
        const auto days = ReadSearchDate(text, DateSeparator(), QDate::currentDate().year());
        if (!days) return false;
        // A date-and-time is searched as midnight of the day, in milliseconds: day 2 gives
        // 172800000.
        search.Value = type == TFieldType::ftDate ? TValue::Date(*days) : TValue::DateTime(int64_t{*days} * 86400000);
    } else if (!TableBytes(text, bytes)) {
        if (OnTextNotHeld) OnTextNotHeld(*this, text);
        return false;
    } else if (IsTextField(*m_field)) {
        search.Text = bytes;
        search.Map = &m_upper;
    } else {
        search.Value = TValue::Text(bytes);
    }
    try {
        const TDisableControlsGuard quiet(*ds);
        if (direction == TLocateDirection::ldLocate) {
            // A longer text found where the shorter one was: nothing before it can match.
            const bool onward = search.Map && m_lastField == search.Field && !m_lastText.empty() &&
                                bytes.size() > m_lastText.size() && MappedStartsWith(bytes, m_lastText, m_upper) &&
                                ds->GetBookmark() == m_lastBookmark;
            const bool found = ds->SearchField(search, onward ? TSearchStart::Current : TSearchStart::First);
            if (found && search.Map) {
                m_lastText = bytes;
                m_lastBookmark = ds->GetBookmark();
                m_lastField = search.Field;
            } else {
                // A failed search leaves nothing to continue from, so the next text starts at the
                // first record.
                m_lastField = -1;
            }
            return found || (folding && CurrentMatches(bytes, true));
        }
        // Steps give the folding table to the search itself, whereas the first locate above tests
        // it only on the record the cursor is on afterwards.
        if (folding && search.Map) search.AltMap = &m_foldUpper;
        return ds->SearchField(search, direction == TLocateDirection::ldNext ? TSearchStart::Next : TSearchStart::Prior);
    } catch (const EDBEngineError&) {
        return false;  // a database error, or a text the field cannot hold: not found
    }
}

void TIncSearch::CheckColours() {
    if (!m_searching || !m_edit) return;
    std::string bytes;
    SetColours(TableBytes(Text(), bytes) && CurrentMatches(bytes, AutoConvert));
}

bool TIncSearch::EditKey(QKeyEvent& event) {
    const bool alt = event.modifiers() & Qt::AltModifier;
    switch (event.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // With text in the box, plain arrows are left to the caret and Alt is needed to change
            // column. At the first or last column MoveColumn returns false and the edit gets the
            // key.
            if (AutoTraverse && (alt || Text().isEmpty())) return MoveColumn(event.key() == Qt::Key_Left ? -1 : 1);
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EnterKey();
            return true;
        case Qt::Key_Escape:
            EndSearch(true);
            if (OnEscapeClick) OnEscapeClick(*this);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const bool down = event.key() == Qt::Key_Down;
            // The key is consumed in both cases: with text it looks for another match, without
            // text it moves by one record.
            if (!Text().isEmpty()) Search(down ? TLocateDirection::ldNext : TLocateDirection::ldPrior);
            else if (m_grid) m_grid->MoveRecord(down ? 1 : -1);
            return true;
        }
        default:
            return false;
    }
}

bool TIncSearch::MoveColumn(int step) {
    if (!m_grid) return false;
    const int from = m_grid->CurrentColumnIndex();
    const int to = from + step;
    if (to < 0 || to >= m_grid->Columns().Count()) return false;
    try {
        m_grid->SelectColumnIndex(to);
    } catch (const std::exception&) {
        return false;
    }
    // The grid may stay where it was without throwing; then there is nothing to search anew.
    if (m_grid->CurrentColumnIndex() == from) return false;
    DetermineField();
    PlaceBox();
    if (!Text().isEmpty()) Search(TLocateDirection::ldLocate);
    return true;
}

// Enter is accepted only if the current record itself matches the text, whatever the last search
// reported. Otherwise the user is told and the box stays open.
void TIncSearch::EnterKey() {
    if (!m_field) {
        EndSearch(true);
        if (OnReturnClick) OnReturnClick(*this);
        return;
    }
    const QString text = Text();
    bool confirmed = false;
    if (m_dateMode) {
        const auto days = ReadSearchDate(text, DateSeparator(), QDate::currentDate().year());
        if (!days) {
            // The message takes the focus from the edit; m_warning keeps EditFocusLost from ending
            // the search meanwhile. It is held until the focus has been set back.
            const QScopedValueRollback<bool> hold(m_warning, true);
            WarningBox(QLatin1Char('"') + m_edit->text() + QStringLiteral("\" - není správné datum!"));
            if (m_edit) m_edit->setFocus();
            return;
        }
        try {
            // A null field is ruled out first; otherwise both sides are compared as day numbers.
            confirmed = !m_field->IsNull() && m_field->Value().AsInteger() == *days;
        } catch (const std::exception&) {
            confirmed = false;
        }
    } else {
        std::string bytes;
        confirmed = TableBytes(text, bytes) && CurrentMatches(bytes, AutoConvert);
    }
    if (confirmed) {
        // The search is closed before the host hears of it, so its handler finds the grid focused
        // and the box gone.
        EndSearch(true);
        if (OnReturnClick) OnReturnClick(*this);
        return;
    }
    const QScopedValueRollback<bool> hold(m_warning, true);
    if (OnNotFound) OnNotFound(*this, text);
    else WarningBox(QLatin1Char('"') + text + QStringLiteral("\" - nenalezeno!"));
    if (m_edit) m_edit->setFocus();
}

void TIncSearch::EditFocusLost(Qt::FocusReason reason) {
    // A popup, such as the edit's own context menu, takes the focus only for a while.
    if (m_warning || reason == Qt::PopupFocusReason || !m_searching) return;
    // A focus that only left for another window comes back with the window.
    if (reason == Qt::ActiveWindowFocusReason) return;
    // The user has gone elsewhere, so the focus is not pulled back to the grid.
    EndSearch(false);
}

void TIncSearch::EndSearch(bool byKey) {
    if (!m_searching) return;
    // Cleared first, because hiding the box below makes the edit lose focus and so calls
    // EditFocusLost, which must not end the search a second time.
    m_searching = false;
    m_colourTimer->stop();
    if (m_grid && byKey && !(m_grid->Options & dgRowSelect)) {
        const int column = SearchColumn();
        if (column >= 0 && column != m_grid->CurrentColumnIndex()) m_grid->SelectColumnIndex(column);
    }
    // Called while the edit still exists, so the handler can read Text().
    if (AfterIncSearch) AfterIncSearch(*this);
    if (m_holder) {
        m_holder->hide();
        m_holder->deleteLater();  // the next search builds it anew
    }
    m_holder = nullptr;
    m_edit = nullptr;
    // The next edit starts without a mask; with the mode reset, DetermineField sees a change on a
    // date field and sets one.
    m_dateMode = false;
    if (m_grid) {
        // Only the selection's option goes back: the host may have changed others meanwhile.
        m_grid->SetOptions((m_grid->Options & ~dgAlwaysShowSelection) | (m_savedOptions & dgAlwaysShowSelection));
        if (byKey) {
            m_grid->View()->setFocus(Qt::OtherFocusReason);
            m_grid->window()->activateWindow();
        }
    }
}

}  // namespace korvex
