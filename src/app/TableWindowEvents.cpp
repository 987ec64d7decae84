// TTableWindow: window events, the keyboard map and dropped files.
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>

#include "app/GridCommands.h"
#include "app/MainHid.h"
#include "app/MemoCommands.h"
#include "app/StructureCommands.h"
#include "app/SearchCommands.h"
#include "app/TableOpen.h"
#include "app/TableWindow.h"
#include "engine/Table.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/DBGridP.h"
#include "structure/ui/Structer.h"
#include "grid/IncSearch.h"

namespace korvex {

bool TTableWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QMainWindow::event(event);
}

void TTableWindow::FormActivate() {
    TDataSet* ds = m_shown;
    if (!ds || ds->State() != TDataSetState::dsBrowse) return;
    try {
        ds->Refresh();
    } catch (const std::exception&) {
        // Refreshing on activation is a courtesy; an error here changes nothing.
    }
    UpdateStatusPanels();
}

void TTableWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    // The next command-line argument opens once the window shows.
    QMetaObject::invokeMethod(this, [this] {
        TmainHid* hid = TmainHid::Instance();
        if (hid && hid->Arguments()) hid->OpenNextArgument(*this);
    }, Qt::QueuedConnection);
}

bool TTableWindow::ResolvePendingEdit() {
    TDataSet* ds = m_shown;
    if (!ds || !ds->Active()) return true;
    if (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert) return true;
    const bool typed = m_grid->EditorShowing() && m_grid->Editor()->isModified();
    if (!ds->Modified() && !typed) return true;  // nothing changed: closing drops the edit
    std::unique_ptr<QMessageBox> box =
        MakeMessageBox(this, QStringLiteral("The edited record is not posted yet. Post it?"), TCaptionKind::Question,
                       QString(), TButtonSet::YesNoCancel);
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&Post"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&Discard"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("&Stay"));
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::Cancel);
    const int answer = box->exec();
    box.reset();
    if (answer == QMessageBox::Yes) return m_grid->PostEdit();
    if (answer != QMessageBox::No) return false;
    m_grid->CancelEdit();
    return true;
}

void TTableWindow::closeEvent(QCloseEvent* event) {
    // A long command is still using the table: it stops first, and the window stays.
    if (m_busy > 0) {
        m_abort = true;
        event->ignore();
        return;
    }
    if (!ResolvePendingEdit()) {
        event->ignore();
        return;
    }
    // The structure editor in place of the grid asks as its own "&Cancel" does.
    if (TStructer* editor = m_structureCommands->Embedded(); editor && !editor->MayDiscardChanges()) {
        event->ignore();
        return;
    }
    m_grid->SetDataSet(nullptr);
    m_memoCommands->CloseAll();
    try {
        if (m_shown) m_shown->Close();
        m_table->Close();
    } catch (const std::exception&) {
        // The window goes in any case; what could not be closed is closed by its destructor.
    }
    m_opener->FreeIdleSessions();
    QMainWindow::closeEvent(event);
}

void TTableWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!RightPanelExpanded()) SetRightPanelExpanded(false);
}

bool TTableWindow::eventFilter(QObject* watched, QEvent* event) {
    // The window sees the keys of its controls before they do.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && event->type() == QEvent::KeyPress &&
            HandleKey(static_cast<QKeyEvent*>(event)))
            return true;
        // Alt+E goes to the SQL editor while it shows and Alt+C closes an open query, before
        // the mnemonics of the "&Edit" and "&Commands" menus.
        const QKeyCombination key = static_cast<QKeyEvent*>(event)->keyCombination();
        if (widget && widget->window() == this && event->type() == QEvent::ShortcutOverride &&
            ((key == QKeyCombination(Qt::ALT | Qt::Key_E) && m_sqlEditor->isVisible()) ||
             (key == QKeyCombination(Qt::ALT | Qt::Key_C) && m_menu.CloseQuery->isEnabled()))) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TTableWindow::HandleKey(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Escape && m_busy > 0) {
        m_abort = true;
        return true;
    }
    // The search box's keys are its own (Alt+Left and Alt+Right move it to the next column).
    if (m_searchCommands->IncSearch().Searching()) return false;
    if (key == Qt::Key_F2 && mods == Qt::NoModifier && m_grid->EditorShowing() && m_shown &&
        m_shown->State() != TDataSetState::dsBrowse) {
        m_grid->PostEdit();
        return true;
    }
    if (m_gridCommands->HandleClipboardKey(*event)) return true;
    // Enter on a memo cell of the read-only grid opens the field's memo window.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier && !m_gridCommands->Editing() &&
        focusWidget() == m_grid->View() && !m_grid->EditorShowing()) {
        bool shown = false;
        RunCommand([&] { shown = m_memoCommands->ShowCurrentMemo(); });
        if (shown) return true;
    }
    if (mods == Qt::AltModifier) {
        switch (key) {
            case Qt::Key_Left:
                if (!RightPanelExpanded()) SetRightPanelExpanded(true);
                return true;
            case Qt::Key_Right:
                if (RightPanelExpanded()) SetRightPanelExpanded(false);
                return true;
            case Qt::Key_E:
                if (!m_sqlEditor->isVisible()) return false;
                m_sqlEditor->setFocus();
                return true;
            case Qt::Key_G:
                m_grid->setFocus();
                return true;
            case Qt::Key_C:
                if (!m_menu.CloseQuery->isEnabled()) return false;
                m_menu.CloseQuery->trigger();
                return true;
            default: return false;
        }
    }
    if (key == Qt::Key_Tab && mods == Qt::ControlModifier && m_pages->isVisible()) {
        m_pages->setCurrentIndex((m_pages->currentIndex() + 1) % m_pages->count());
        m_pages->setFocus();
        return true;
    }
    if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
        m_pages->isVisible()) {
        m_pages->setCurrentIndex((m_pages->currentIndex() + m_pages->count() - 1) % m_pages->count());
        m_pages->setFocus();
        return true;
    }
    return false;
}

void TTableWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TTableWindow::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    event->acceptProposedAction();
    m_opener->DropFiles(files);
}

}  // namespace korvex
