// The grid's column filters: the filter row, its editor and keys, and the record test the
// grid installs as its dataset's filter.
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>

#include "engine/DataSet.h"
#include "engine/Field.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/GridView.h"

namespace korvex {

namespace {

// The edit box of a filter cell: its keys go to the grid first; leaving it commits the text.
class TFilterEdit : public QLineEdit {
public:
    TFilterEdit(QWidget* parent, std::function<bool(QKeyEvent&)> keys, std::function<void()> left)
        : QLineEdit(parent), m_keys(std::move(keys)), m_left(std::move(left)) {
        setObjectName(QStringLiteral("FilterEditor"));
        setFrame(false);
    }

protected:
    // Keys are caught here and not in keyPressEvent, because QWidget::event turns Tab into a focus
    // change before that is called. When m_keys returns false, the line edit handles the key as
    // usual.
    bool event(QEvent* e) override {
        // Tab belongs to the filter row, not to the focus chain.
        if (e->type() == QEvent::KeyPress && m_keys(static_cast<QKeyEvent&>(*e))) return true;
        return QLineEdit::event(e);
    }
    // A popup, such as the box's own context menu, takes the focus only for a while, so it does
    // not count as leaving either.
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // Disabled while the host counts or works: that is no leaving.
        if (e->reason() != Qt::PopupFocusReason && isEnabled()) m_left();
    }

private:
    std::function<bool(QKeyEvent&)> m_keys;
    std::function<void()> m_left;
};

// "name=value" lines: the value of the first line naming `field` (case ignored), unquoted.
QString FilterValueFor(const QStringList& lines, const QString& field) {
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without an equals sign are passed over. The name is compared with its spaces, if
        // it has any, since nothing is trimmed.
        if (eq < 0 || line.left(eq).compare(field, Qt::CaseInsensitive) != 0) continue;
        QString value = line.mid(eq + 1);
        if (!value.startsWith(QLatin1Char('"'))) return value;
        QString out;
        // Inside quotes a doubled quote stands for one, and the first single quote ends the value:
        // "a ""b"" c"x yields a "b" c, and the x is dropped. With no closing quote the rest of the
        // line is taken.
        for (int i = 1; i < value.size(); ++i) {
            if (value[i] != QLatin1Char('"')) {
                out += value[i];
            } else if (i + 1 < value.size() && value[i + 1] == QLatin1Char('"')) {
                out += QLatin1Char('"');
                ++i;
            } else {
                break;
            }
        }
        return out;
    }
    return {};
}

}  // namespace

int TDBGridP::FilterRowTop() const { return (Options & dgTitles) ? m_titleRowHeight : 0; }

// The rectangle is in coordinates of the horizontal header's viewport, the parent of the filter
// editor. The section position there already allows for horizontal scrolling.
QRect TDBGridP::FilterCellRect(int column) const {
    const QHeaderView* header = m_view->horizontalHeader();
    return QRect(header->sectionViewportPosition(column), FilterRowTop(), header->sectionSize(column),
                 m_rowHeight);
}

void TDBGridP::SetShowFilters(bool on) {
    if (on) {
        if (!m_showFilters) {
            m_showFilters = true;
            RequestLayout();
            // The layout is brought up to date before EnterFilterRow, which places the editor by
            // the header's measurements.
            FlushLayout();
        }
        EnterFilterRow();
        return;
    }
    if (!m_showFilters) return;
    const bool wasCurrent = m_inFilterRow;
    m_showFilters = false;
    RequestLayout();
    // The row's flag is already off, so the earlier state is passed as force: LeaveFilterRow then
    // does its full work whatever InFilterRow() answers.
    LeaveFilterRow(wasCurrent, false);
    FlushLayout();
}

void TDBGridP::SetFilterUpdate(TFilterUpdate mode) {
    m_filterUpdate = mode;
    // Without a column and without post, OnFiltersChanged is not called; the filters are only
    // applied again by the rules of the new mode.
    NotifyFiltersChanged(nullptr, false);
}

void TDBGridP::EnterFilterRow() {
    if (EditorShowing()) HideEditor();
    // Set before any editor is opened, since OpenFilterEditor gives up outside the filter row.
    m_inFilterRow = true;
    if (m_currentColumn >= 0 && m_currentColumn < m_columns.Count() &&
        !AcceptsFilter(m_columns[m_currentColumn]))
        MoveFilterColumn(1, true);
    m_view->verticalHeader()->viewport()->update();
    OpenFilterEditor();
    if (!m_filterEditor || !m_filterEditor->isVisible()) m_view->setFocus();
    emit DataChanged(nullptr);
}

void TDBGridP::LeaveFilterRow(bool force, bool escKey) {
    // Runs ahead of the test below, so the callback hears of the call even when the filter row was
    // not current.
    if (OnFilterEscape) OnFilterEscape(escKey);
    if (!force && !InFilterRow()) return;
    m_inFilterRow = false;
    // Has to be read before the editor is closed, because hiding it takes its focus away.
    const bool hadFocus = m_filterEditor && m_filterEditor->hasFocus();
    CloseFilterEditor(false);
    if (hadFocus || force) m_view->setFocus();
    m_view->verticalHeader()->viewport()->update();
    m_view->viewport()->update();
    emit DataChanged(nullptr);
}

// Puts the single shared editor over the current column's filter cell. It stays closed while the
// layout is locked, on check-box columns, whose filter is toggled instead, and on read-only
// columns without CalcEdit. Callers therefore test its visibility afterwards and give the focus to
// the view if it did not open.
void TDBGridP::OpenFilterEditor() {
    CloseFilterEditor(false);
    const int col = m_currentColumn;
    if (!InFilterRow() || col < 0 || col >= m_columns.Count() || m_layoutLock > 0) return;
    TColumn& column = m_columns[col];
    if (!AcceptsFilter(column) || column.CheckBox() || (column.ReadOnly() && !column.CalcEdit)) return;
    if (!m_filterEditor) {
        m_filterEditor = new TFilterEdit(
            m_view->horizontalHeader()->viewport(), [this](QKeyEvent& e) { return FilterEditorKey(e); },
            [this] {
                // Leaving the grid commits the text; the editor stays in its cell.
                if (!m_loadingFilterEditor) CommitFilterEditor(m_filterEditColumn);
            });
        // The editor is a plain child of the header's viewport, so it has to be moved by hand when
        // a section is resized or the grid scrolls.
        connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PlaceFilterEditor(); });
        connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceFilterEditor(); });
        // textEdited comes from the user's typing and not from setText, so loading a column's text
        // does not come back as a change.
        connect(m_filterEditor, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (m_loadingFilterEditor || m_filterEditColumn < 0 || m_filterEditColumn >= m_columns.Count())
                return;
            try {
                SetFilterText(m_columns[m_filterEditColumn], text);
            } catch (const std::exception& e) {
                // A filter never fails the typing: the column simply filters nothing new.
                Q_UNUSED(e);
            }
        });
    }
    // While this is set, a loss of focus commits nothing. The column index is stored early because
    // PlaceFilterEditor needs it.
    m_loadingFilterEditor = true;
    m_filterEditColumn = col;
    QPalette palette = m_filterEditor->palette();
    palette.setColor(QPalette::Base, FilterColor);
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    m_filterEditor->setPalette(palette);
    m_filterEditor->setFont(font());
    const TField* field = column.Field();
    // The limit is set before the text: a smaller one left over from the previous column would cut
    // a longer text.
    m_filterEditor->setMaxLength(field && field->DataType() == TFieldType::ftString && field->Size() > 0
                                     ? field->Size() : 32767);
    m_filterEditor->setText(column.FilterText);
    m_filterEditor->setAlignment(column.Alignment() == TColumnAlignment::Right    ? Qt::AlignRight
                                 : column.Alignment() == TColumnAlignment::Center ? Qt::AlignHCenter
                                                                                  : Qt::AlignLeft);
    PlaceFilterEditor();
    m_filterEditor->show();
    m_filterEditor->setFocus();
    // With the caret at the end and nothing selected, a character inserted by FilterRowKey is
    // appended.
    m_filterEditor->end(false);
    m_loadingFilterEditor = false;
}

void TDBGridP::PlaceFilterEditor() {
    if (!m_filterEditor || m_filterEditColumn < 0) return;
    // Leaves a one-pixel margin: a cell of 80 by 20 gets an editor of 78 by 18.
    m_filterEditor->setGeometry(FilterCellRect(m_filterEditColumn).adjusted(1, 1, -1, -1));
}

// Stores the text and reports it as final even when it has not changed, so in the default mode
// Enter also refreshes the dataset. The column is passed in because CloseFilterEditor has already
// reset m_filterEditColumn by then.
void TDBGridP::CommitFilterEditor(int col) {
    if (!m_filterEditor || col < 0 || col >= m_columns.Count()) return;
    try {
        m_columns[col].FilterText = m_filterEditor->text();
        NotifyFiltersChanged(&m_columns[col], true);
    } catch (const std::exception&) {
        // Committing a filter text never fails the user's move.
    }
}

void TDBGridP::CloseFilterEditor(bool commit) {
    const int col = m_filterEditColumn;
    if (col < 0) return;
    // Reset before hiding, so that a nested call returns at once. The loading flag then keeps the
    // loss of focus from committing, which leaves one commit, made below with the saved column if
    // asked for.
    m_filterEditColumn = -1;
    if (m_filterEditor) {
        m_loadingFilterEditor = true;
        m_filterEditor->hide();
        m_loadingFilterEditor = false;
        if (commit) CommitFilterEditor(col);
    }
    m_view->horizontalHeader()->viewport()->update();
}

// True means the key is used up; false leaves it to the line edit.
bool TDBGridP::FilterEditorKey(QKeyEvent& event) {
    const int key = event.key();
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    QLineEdit& e = *m_filterEditor;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CommitFilterEditor(m_filterEditColumn);
            return true;
        case Qt::Key_Left:
            // Left moves to another column only from the very start of the text with nothing
            // selected; with the caret after the first letter of "ab" it still moves inside the
            // text. Right does the same at the end.
            if (shift || e.cursorPosition() > 0 || e.hasSelectedText()) return false;
            MoveFilterColumn(-1, false);
            return true;
        case Qt::Key_Right:
            if (shift || e.cursorPosition() < e.text().size()) return false;
            MoveFilterColumn(1, false);
            return true;
        case Qt::Key_Down:
            // Committed first, because LeaveFilterRow closes the editor without committing.
            CommitFilterEditor(m_filterEditColumn);
            LeaveFilterRow(false, false);
            return true;
        case Qt::Key_Escape:
            // There is no commit here, but typed text has already reached the column through
            // textEdited and stays there.
            LeaveFilterRow(false, true);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            MoveFilterColumn(key == Qt::Key_Tab && !shift ? 1 : -1, true);
            return true;
        // Reported as handled, so that the line edit does not pass them on to its parent.
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
}

// Handles the keys of a filter cell that has no editor open, such as a check-box column. True
// means the key is used up.
bool TDBGridP::FilterRowKey(QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    if (modifiers & Qt::ControlModifier) return true;  // no Ctrl navigation in the filter row
    switch (key) {
        case Qt::Key_Escape: LeaveFilterRow(false, true); return true;
        case Qt::Key_Down: LeaveFilterRow(false, false); return true;
        case Qt::Key_Left: MoveFilterColumn(-1, false); return true;
        case Qt::Key_Right: MoveFilterColumn(1, false); return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: MoveFilterColumn(key == Qt::Key_Tab && !shift ? 1 : -1, true); return true;
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: return true;
        case Qt::Key_Space:
            if (m_currentColumn >= 0 && m_currentColumn < m_columns.Count() &&
                m_columns[m_currentColumn].CheckBox()) {
                ToggleCheckFilter(m_currentColumn);
                return true;
            }
            return false;
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter: OpenFilterEditor(); return true;
        default: break;
    }
    // A character typed on a filter cell starts its editor with that character.
    const QString text = event.text();
    // Leaves out keys without text, control characters and Alt combinations.
    if (text.isEmpty() || !text.at(0).isPrint() || (modifiers & Qt::AltModifier)) return false;
    OpenFilterEditor();
    if (!m_filterEditor || !m_filterEditor->isVisible()) return false;
    // insert() does not emit textEdited, so the signal is sent by hand to make SetFilterText run.
    // A 4 typed on a cell that holds 12 gives 124.
    m_filterEditor->insert(text);
    emit m_filterEditor->textEdited(m_filterEditor->text());
    return true;
}

// Goes to the nearest column in the direction of step that accepts a filter: from column 1 with
// step 1, a refusing column 2 is skipped and 3 is taken. There is no wrapping round; if none is
// found, nothing changes and an open editor stays open and uncommitted.
void TDBGridP::MoveFilterColumn(int step, bool tab) {
    Q_UNUSED(tab);
    for (int col = m_currentColumn + step; col >= 0 && col < m_columns.Count(); col += step) {
        if (!AcceptsFilter(m_columns[col])) continue;
        // The old text is committed while its column is still the current one.
        CloseFilterEditor(true);
        SelectColumnIndex(col);
        OpenFilterEditor();
        if (!m_filterEditor || !m_filterEditor->isVisible()) m_view->setFocus();
        emit DataChanged(nullptr);
        return;
    }
}

void TDBGridP::ToggleCheckFilter(int column) {
    TColumn& c = m_columns[column];
    // A check-box filter has two states, "1" and no filter; whatever text was there is emptied.
    c.FilterText = c.FilterText.isEmpty() ? QStringLiteral("1") : QString();
    m_view->horizontalHeader()->viewport()->update();
    NotifyFiltersChanged(&c, true);
}

void TDBGridP::FilterCellClicked(int column) {
    if (!m_showFilters || column < 0 || column >= m_columns.Count()) return;
    if (EditorShowing()) HideEditor();
    // Commits the text of the cell being left before the clicked column becomes current.
    CloseFilterEditor(true);
    m_inFilterRow = true;
    SelectColumnIndex(column);
    if (m_columns[column].CheckBox()) {
        if (AcceptsFilter(m_columns[column])) ToggleCheckFilter(column);
        m_view->setFocus();
    } else {
        OpenFilterEditor();
        if (!m_filterEditor || !m_filterEditor->isVisible()) m_view->setFocus();
    }
    m_view->verticalHeader()->viewport()->update();
    emit DataChanged(nullptr);
}

void TDBGridP::SetFilterText(TColumn& column, const QString& text) {
    if (column.FilterText == text) return;
    column.FilterText = text;
    // Reported without post, so in the default mode typing parses the filter again but does not
    // refresh the dataset; that waits for a commit.
    NotifyFiltersChanged(&column, false);
}

// Replaces the filters of all columns at once: a column that the lines do not name, or that has no
// field, ends up without a filter. OnFiltersChanged is not called, and the dataset is not
// refreshed here.
void TDBGridP::SetFilterTexts(const QString& text) {
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (int i = 0; i < m_columns.Count(); ++i) {
        TColumn& c = m_columns[i];
        c.FilterText = c.Field() ? FilterValueFor(lines, QString::fromStdString(c.Field()->FieldName()))
                                 : QString();
    }
    // An open editor must show the new text too, or leaving it would commit the old one over it.
    if (m_filterEditor && m_filterEditColumn >= 0) {
        m_loadingFilterEditor = true;
        m_filterEditor->setText(m_columns[m_filterEditColumn].FilterText);
        m_loadingFilterEditor = false;
    }
    m_view->horizontalHeader()->viewport()->update();
    ApplyFilters(false);
}

void TDBGridP::NotifyFiltersChanged(TColumn* column, bool post) {
    if (OnFiltersChanged && (column || post)) {
        TColumn* c = column;
        // A posted change without a column is reported for the current one, which leaves null when
        // there is no current column.
        if (!c && m_currentColumn >= 0 && m_currentColumn < m_columns.Count()) c = &m_columns[m_currentColumn];
        OnFiltersChanged(c, post);
    }
    // The callback has run by now, so a filter text it altered is parsed as well. Instant mode
    // refreshes at each change, the default and field modes only when the change is posted, and
    // manual mode applies nothing.
    switch (m_filterUpdate) {
        case TFilterUpdate::foInstantUpdate: ApplyFilters(true); break;
        case TFilterUpdate::foDefault:
        case TFilterUpdate::foFieldUpdate: ApplyFilters(post); break;
        case TFilterUpdate::foManual: break;
    }
}

void TDBGridP::ParseFilter(TColumn& column, TDataSet& dataSet, bool force) {
    TField* field = column.Field();
    if (!field && column.FieldName().isEmpty()) return;
    if (!column.FilterInfo) column.FilterInfo = std::make_unique<TFilterInfo>();
    TFilterInfo& info = *column.FilterInfo;
    // Must be worked out before Parsed and DataSet are overwritten below.
    const bool wasParsed = info.Parsed && info.DataSet == &dataSet;
    info.Parsed = false;
    info.DataSet = &dataSet;
    // The values have to come from the dataset under test, so a field that belongs to another one
    // is replaced by its namesake there.
    if (!field || &field->DataSet() != &dataSet)
        field = dataSet.FindField(column.FieldName().toStdString());
    if (!force && wasParsed && field == info.Field) {
        info.Parsed = true;
        return;
    }
    ParseFilterText(info, field, column.FilterText.toStdString(), m_model->CodePage());
}

// Parses all columns anew and gathers the indexes of those with an active filter; FilterRecord
// tests only these. A refresh happens only if asked for and if the dataset is filtered.
void TDBGridP::ApplyFilters(bool refresh) {
    if (!LinkActive()) return;
    m_activeFilters.clear();
    TDataSet* dataSet = DataSet();
    if (!dataSet) {
        for (int i = 0; i < m_columns.Count(); ++i)
            if (m_columns[i].FilterInfo) m_columns[i].FilterInfo->Parsed = false;
        return;
    }
    for (int i = 0; i < m_columns.Count(); ++i) {
        ParseFilter(m_columns[i], *dataSet, true);
        if (m_columns[i].FilterInfo && m_columns[i].FilterInfo->Active()) m_activeFilters.push_back(i);
    }
    if (refresh && dataSet->Filtered()) {
        const QString keep = m_filterEditor && m_filterEditor->isVisible() ? m_filterEditor->text() : QString();
        const int caret = m_filterEditor ? m_filterEditor->cursorPosition() : 0;
        dataSet->Refresh();
        // Should the refresh reload the editor, the caret would end up behind the text. It is put
        // back only if the text is still the same, so that typing in the middle can go on.
        if (m_filterEditor && m_filterEditor->isVisible() && m_filterEditor->text() == keep)
            m_filterEditor->setCursorPosition(caret);
    }
}

// A record has to pass AuxFilter and each active column filter; the first refusal ends the test.
bool TDBGridP::FilterRecord(TDataSet& dataSet) {
    if (AuxFilter && !AuxFilter(dataSet)) return false;
    bool accept = true;
    for (const int i : m_activeFilters) {
        // The indexes date from the last ApplyFilters, and columns may have been removed since.
        if (i >= m_columns.Count()) continue;
        TFilterInfo* info = m_columns[i].FilterInfo.get();
        if (!info || !info->Active()) continue;
        // A record of another dataset needs the filter bound to that dataset's field first.
        // Without force, ParseFilter does nothing when the binding is already right.
        if (info->DataSet != &dataSet) {
            ParseFilter(m_columns[i], dataSet, false);
            if (!info->Active()) continue;
        }
        try {
            // If this throws, accept is still true, because a false from an earlier column has
            // already returned.
            accept = FilterAccepts(*info);
        } catch (const std::exception&) {
            // A value that cannot be read does not reject the record.
        }
        if (!accept) return false;
    }
    return accept;
}

void TDBGridP::ActivateFilters(TDataSet* dataSet, bool on) {
    if (!dataSet) dataSet = DataSet();
    if (!dataSet) return;
    if (on) {
        // A filter the dataset already had is kept as AuxFilter and so stays in force. The
        // m_filterInstalled test matters when this is called twice: otherwise the grid would save
        // its own handler and FilterRecord would call itself without end.
        if (!m_filterInstalled && dataSet->Filtered() && dataSet->OnFilterRecord() && !AuxFilter)
            AuxFilter = dataSet->OnFilterRecord();
        // The handler captures this, so it must not be called once the grid is gone.
        dataSet->SetOnFilterRecord([this](TDataSet& d) { return FilterRecord(d); });
        m_filterInstalled = true;
    } else {
        dataSet->SetOnFilterRecord(AuxFilter);
        m_filterInstalled = false;
    }
    dataSet->SetFiltered(on);
    // Comes last, so that the records are read again with the new handler and flag in place.
    if (dataSet->Active()) dataSet->Refresh();
}

}  // namespace korvex
