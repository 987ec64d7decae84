#include "app/SqlPage.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/TableOpen.h"
#include "app/TableWindow.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "engine/TableDriver.h"
#include "engine/sql/Query.h"
#include "foundation/Errors.h"
#include "foundation/ui/FloatList.h"
#include "grid/DBGridP.h"

namespace korvex {

QString DefaultQueryText() { return QStringLiteral("/* title */\nselect * from \nwhere "); }

TSqlPage::TSqlPage(TTableWindow& window) : m_window(window), m_query(std::make_unique<TQuery>()) {
    m_query->SetRequestLive(true);
    // Reading on to the end of a result (its count, the last record) shows how far it got;
    // Escape stops it.
    auto shown = std::make_shared<QElapsedTimer>();
    shown->start();
    m_query->OnFetchProgress = [this, shown](int64_t rows) {
        if (shown->elapsed() < 150) return true;
        shown->restart();
        TTableWindow::TLongCommand command(m_window);
        try {
            command.Tick(QString("Reading the query result... %1 rows (Esc stops)").arg(rows));
        } catch (const EAbort&) {
            return false;
        }
        return true;
    };
    ChooseKind = [this](const std::string&) { return ChooseKindFromList(); };
    ChooseTable = [this](const QStringList& names) { return ChooseTableFromList(names); };
    BrowseFolder = [this] { return m_window.Opener().BrowseForFolder(); };
    ChooseScriptFile = [this](bool save, const QString& folder, const QString& proposed) {
        QFileDialog dialog(&m_window, QStringLiteral("Select a SQL file"), folder,
                           QStringLiteral("SQL files (*.sql);;Text Files (*.txt);;All files (*)"));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (save) dialog.setDefaultSuffix(QStringLiteral("sql"));
        if (!proposed.isEmpty()) dialog.selectFile(proposed);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    BuildWidgets();
    BuildPopup();
    ResetEditor();
}

TSqlPage::~TSqlPage() = default;

QToolButton* TSqlPage::Button(const QString& hint, const QString& text) {
    auto* button = new QToolButton(m_page);
    button->setToolTip(hint);
    button->setText(text);
    button->setAutoRaise(false);
    return button;
}

void TSqlPage::BuildWidgets() {
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("SQLSheet"));
    auto* layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    QToolButton* perform = Button(QString(), QStringLiteral("&Perform"));
    perform->setObjectName(QStringLiteral("PerformBtn"));
    QStyle* style = m_page->style();
    QToolButton* browse = Button(QStringLiteral("Browse for folder"), QString());
    browse->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
    QToolButton* open = Button(QStringLiteral("Open SQL script"), QString());
    open->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
    QToolButton* save = Button(QStringLiteral("Save SQL script"), QString());
    save->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
    QToolButton* tables = Button(QStringLiteral("Choose from tables in current folder"), QString());
    tables->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_clearButton = Button(QStringLiteral("Clear the editor window"), QString());
    m_clearButton->setObjectName(QStringLiteral("ClearBtn"));
    m_clearButton->setIcon(style->standardIcon(QStyle::SP_DialogResetButton));
    m_closeButton = Button(QString(), QStringLiteral("&Close"));
    m_closeButton->setObjectName(QStringLiteral("CloseQueryBtn"));
    m_closeButton->setEnabled(false);
    for (QToolButton* b : {perform, browse, open, save, tables, m_clearButton}) row->addWidget(b);
    row->addStretch(1);
    row->addWidget(m_closeButton);
    row->addSpacing(4);
    layout->addLayout(row);

    auto* dbRow = new QHBoxLayout;
    dbRow->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Database name:"), m_page);
    m_database = new QComboBox(m_page);
    m_database->setObjectName(QStringLiteral("EQDatabase"));
    m_database->setEditable(true);
    m_database->setInsertPolicy(QComboBox::NoInsert);
    m_database->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_database->setMinimumContentsLength(4);
    label->setBuddy(m_database);
    dbRow->addWidget(label);
    dbRow->addWidget(m_database, 1);
    layout->addLayout(dbRow);

    auto* group = new QGroupBox(QStringLiteral("Query:"), m_page);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    m_editor = new QPlainTextEdit(group);
    m_editor->setObjectName(QStringLiteral("editor"));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setTabChangesFocus(false);
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    groupLayout->addWidget(m_editor);
    layout->addWidget(group, 1);

    connect(perform, &QToolButton::clicked, this, [this] { m_window.RunCommand([this] { PerformBtnClick(); }); });
    connect(m_closeButton, &QToolButton::clicked, this, [this] { m_window.RunCommand([this] { CloseQueryBtnClick(); }); });
    connect(browse, &QToolButton::clicked, this, [this] { m_window.RunCommand([this] { BrowseFolder(); }); });
    connect(open, &QToolButton::clicked, this, [this] { m_window.RunCommand([this] { OpenSQLClick(); }); });
    connect(save, &QToolButton::clicked, this, [this] { m_window.RunCommand([this] { SaveSQLClick(); }); });
    connect(tables, &QToolButton::clicked, this, [this] { m_window.RunCommand([this] { InsertTableClick(); }); });
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
        m_window.RunCommand([this, shift] { ClearBtnClick(shift); });
    });
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        UpdatePopup();
        m_popup->exec(m_editor->viewport()->mapToGlobal(at));
    });
    for (QWidget* w : {static_cast<QWidget*>(m_editor), static_cast<QWidget*>(m_database),
                       static_cast<QWidget*>(m_database->lineEdit())})
        w->installEventFilter(this);
}

QAction* TSqlPage::PopupItem(QMenu* menu, const char* caption, const QKeySequence& key, void (TSqlPage::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setShortcut(key);
    // The page takes these keys itself while it has the focus (see HandlePageKey); elsewhere in
    // the window the same keys keep their main-menu meaning.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [this, handler] { m_window.RunCommand([this, handler] { (this->*handler)(); }); });
    if (!key.isEmpty()) m_keyedItems.push_back(action);
    return action;
}

void TSqlPage::BuildPopup() {
    m_popup = new QMenu(m_page);
    QMenu* file = m_popup->addMenu(QStringLiteral("&File"));
    PopupItem(file, "&Open SQL", QKeySequence(Qt::CTRL | Qt::Key_O), &TSqlPage::OpenSQLClick);
    PopupItem(file, "&Save SQL", QKeySequence(Qt::CTRL | Qt::Key_S), &TSqlPage::SaveSQLClick);
    QAction* another = file->addAction(QStringLiteral("Another Database"));
    another->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    another->setShortcutContext(Qt::WidgetShortcut);
    connect(another, &QAction::triggered, this, [this] { m_window.RunCommand([this] { BrowseFolder(); }); });
    m_keyedItems.push_back(another);
    QMenu* insert = m_popup->addMenu(QStringLiteral("&Insert"));
    PopupItem(insert, "&Table", QKeySequence(Qt::CTRL | Qt::Key_Space), &TSqlPage::InsertTableClick);
    m_dbTableItem = PopupItem(insert, "&Db\\Table", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Space),
                              &TSqlPage::InsertDbTableClick);
    m_thisTableItem = PopupItem(insert, "This table", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space),
                                &TSqlPage::InsertCurTableClick);
    PopupItem(insert, "Current Field Name", QKeySequence(Qt::CTRL | Qt::Key_F), &TSqlPage::InsertCurrentFieldNameClick);
    PopupItem(insert, "Current Field Value", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
              &TSqlPage::InsertCurrentFieldValueClick);
    PopupItem(insert, "&Quote selection", QKeySequence(Qt::CTRL | Qt::Key_Q), &TSqlPage::Quoteselection1Click);
    QMenu* switchTo = m_popup->addMenu(QStringLiteral("S&witch to"));
    QAction* grid = switchTo->addAction(QStringLiteral("&Grid"));
    grid->setShortcut(QKeySequence(Qt::ALT | Qt::Key_G));  // the window's own keys (Alt+G, Alt+E)
    grid->setShortcutContext(Qt::WidgetShortcut);
    connect(grid, &QAction::triggered, this, [this] { m_window.Grid()->setFocus(); });
    QAction* editor = switchTo->addAction(QStringLiteral("&Editor"));
    editor->setShortcut(QKeySequence(Qt::ALT | Qt::Key_E));
    editor->setShortcutContext(Qt::WidgetShortcut);
    connect(editor, &QAction::triggered, this, [this] {
        if (m_editor->isVisible()) m_editor->setFocus();
    });
    PopupItem(m_popup, "&Perform", QKeySequence(Qt::CTRL | Qt::Key_Return), &TSqlPage::PerformBtnClick);
    m_closeItem = PopupItem(m_popup, "&Close", QKeySequence(), &TSqlPage::CloseQueryBtnClick);
    m_closeItem->setEnabled(false);
    connect(m_popup, &QMenu::aboutToShow, this, [this] { UpdatePopup(); });

    m_templateMenu = new QMenu(m_page);
    QAction* defaultSelect = m_templateMenu->addAction(QStringLiteral("Default SELECT"));
    defaultSelect->setData(-1);
    connect(defaultSelect, &QAction::triggered, this, [this] { ResetEditor(); });
    m_templateMenu->addSeparator();
    m_defineTemplates = m_templateMenu->addAction(QStringLiteral("&Define templates..."));
    m_defineTemplates->setEnabled(false);
}

void TSqlPage::CopyPopupInto(QMenu* menu) const {
    for (QAction* action : m_popup->actions()) {
        if (QMenu* sub = action->menu()) {
            QMenu* copy = menu->addMenu(sub->title());
            for (QAction* item : sub->actions()) copy->addAction(item);
        } else {
            menu->addAction(action);
        }
    }
}

void TSqlPage::UpdatePopup() {
    const TTable& table = m_window.Table();
    const bool tableShown = m_window.ShownDataSet() == &table && table.Active();
    m_dbTableItem->setEnabled(tableShown);
    m_thisTableItem->setEnabled(tableShown);
}

bool TSqlPage::eventFilter(QObject* watched, QEvent* event) {
    if (HandlePageKey(event)) return true;
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        // Automatic indentation: a new line starts with the blanks the current one starts with.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            QTextCursor cursor = m_editor->textCursor();
            const QString line = cursor.block().text();
            qsizetype blanks = 0;
            while (blanks < line.size() && (line[blanks] == QLatin1Char(' ') || line[blanks] == QLatin1Char('\t'))) ++blanks;
            cursor.insertText(QLatin1Char('\n') + line.left(std::min<qsizetype>(blanks, cursor.positionInBlock())));
            m_editor->ensureCursorVisible();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn && (watched == m_database || watched == m_database->lineEdit()))
        EQDatabaseEnter();
    return QObject::eventFilter(watched, event);
}

// The popup's keys while the editor or the database box has the focus, before the window's
// menu sees them; Shift+F10 opens the popup at the editor's point (8, 8).
bool TSqlPage::HandlePageKey(QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QKeyCombination combination = key->keyCombination();
    if (combination.key() == Qt::Key_Enter)
        combination = QKeyCombination(combination.keyboardModifiers() & ~Qt::KeypadModifier, Qt::Key_Return);
    if (combination == QKeyCombination(Qt::SHIFT | Qt::Key_F10)) {
        if (event->type() == QEvent::KeyPress) {
            UpdatePopup();
            m_popup->popup(m_editor->mapToGlobal(QPoint(8, 8)));
        }
        event->accept();
        return true;
    }
    const QKeySequence sequence(combination);
    for (QAction* action : m_keyedItems) {
        if (action->shortcut() != sequence) continue;
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            UpdatePopup();
            if (action->isEnabled()) action->trigger();
        }
        return true;
    }
    return false;
}

void TSqlPage::EQDatabaseEnter() {
    const TTable& table = m_window.Table();
    const QString first = table.Active() ? QString::fromStdString(table.DatabaseName()) : QString();
    const QString text = m_database->currentText();
    const QSignalBlocker block(m_database);
    if (m_database->count() == 0) m_database->addItem(first);
    else m_database->setItemText(0, first);
    if (!m_aliasesFilled) {
        m_aliasesFilled = true;
        for (const std::string& alias : Session().GetAliasNames()) m_database->addItem(QString::fromStdString(alias));
    }
    m_database->setEditText(text);
}

void TSqlPage::ClearBtnClick(bool shift) {
    if (shift) {
        ResetEditor();
        return;
    }
    m_templateMenu->popup(m_clearButton->mapToGlobal(QPoint(0, m_clearButton->height())));
}

void TSqlPage::ResetEditor() { m_editor->setPlainText(DefaultQueryText()); }

TStatementKind TSqlPage::ChooseKindFromList() const {
    TFloatList list(&m_window);
    list.setWindowTitle(QStringLiteral("Seznam:"));
    QListWidget* items = list.List();
    items->addItems({QStringLiteral("Open"), QStringLiteral("ExecSQL")});
    items->setCurrentRow(0);
    QPalette palette = items->palette();
    palette.setColor(QPalette::Base, Qt::red);
    palette.setColor(QPalette::Text, Qt::white);
    items->setPalette(palette);
    items->setFont(m_window.Grid()->font());
    const int height = 2 * items->sizeHintForRow(0) + 8;
    const int width = std::max(120, items->sizeHintForColumn(0) + 24);
    const QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    QRect rect(0, 0, width, height);
    rect.moveCenter(screen->availableGeometry().center());
    list.setGeometry(rect);
    return list.Pick(true) == 1 ? TStatementKind::Execute : TStatementKind::Open;
}

int TSqlPage::ChooseTableFromList(const QStringList& names) const {
    TFloatList list(&m_window);
    list.setWindowTitle(QStringLiteral("Seznam:"));
    list.List()->addItems(names);
    list.List()->setCurrentRow(0);
    list.List()->setFont(m_window.font());
    const int width = std::max(120, list.List()->sizeHintForColumn(0) + 32);
    const int rows = std::min<int>(static_cast<int>(names.size()), 12);
    const int height = rows * list.List()->sizeHintForRow(0) + 8;
    const QPoint corner = m_editor->mapToGlobal(QPoint(m_editor->width() + 8 - width, 0));
    list.setGeometry(QRect(corner, QSize(width, height)));
    return list.Pick();
}

}  // namespace korvex
