#include "structure/ui/Structer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/Table.h"
#include "foundation/FileUtil.h"
#include "foundation/TextUtil.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/TableText.h"
#include "structure/StructerTables.h"
#include "structure/ui/StructerSql.h"

namespace korvex {

namespace {

void AddColumn(TDBGridP& grid, const char* field, const char* caption, int chars, bool checkBox = false) {
    TColumn& column = grid.Columns().Add();
    column.SetFieldName(QString::fromLatin1(field));
    column.Title().SetCaption(QString::fromLatin1(caption));
    const QFontMetrics metrics(grid.font());
    const int titleWidth = metrics.horizontalAdvance(column.Title().Caption()) + 8;
    column.SetWidth(checkBox ? titleWidth : std::max(titleWidth, metrics.averageCharWidth() * chars + 8));
    column.SetCheckBox(checkBox);
}

// The code page the table's field names are stored in; 0 (the program's) when it cannot be read.
int TableCodePage(TTable& table) {
    try {
        if (table.Active()) return table.CursorProps().CodePage;
        table.Open();
        const int codePage = table.CursorProps().CodePage;
        table.Close();
        return codePage;
    } catch (const std::exception&) {
        table.Close();
        return 0;
    }
}

}  // namespace

QString TStructer::TableText(const std::string& bytes) const { return TableToQString(bytes, m_codePage); }

std::string TStructer::TableBytes(const QString& text) const { return QStringToTable(text, m_codePage); }

TStructer::TStructer(QWidget* parent) : QDialog(parent), m_tables(std::make_unique<TStructerTables>()) {
    setWindowTitle(QStringLiteral("Structer"));
    m_tables->OnUnknownType = [](const std::string& text) {
        WarningBox(QStringLiteral("Unknown field type:\n\n\t") + QString::fromLocal8Bit(text));
    };
    BuildWidgets();
    resize(560, 400);
}

TStructer::~TStructer() {
    // The grids let go of the tables before the tables go.
    m_fieldGrid->SetDataSet(nullptr);
    m_indexGrid->SetDataSet(nullptr);
}

TStructer* TStructer::CreateEmbedded(QWidget* window) {
    auto* editor = new TStructer(window);
    editor->setWindowFlags(Qt::Widget);
    editor->m_embedded = true;
    return editor;
}

void TStructer::BuildWidgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_pages = new QTabWidget(this);
    m_pages->addTab(BuildFieldsPage(), QStringLiteral("Fields"));
    m_pages->addTab(BuildIndexPage(), QStringLiteral("Sec. indexes"));
    m_sqlPage = new TStructerSql(*this, m_pages);
    m_pages->addTab(m_sqlPage, QStringLiteral("SQL"));
    layout->addWidget(m_pages, 1);
    BuildTextEditor();
    layout->addWidget(m_textEditor, 1);
    layout->addWidget(BuildButtonRow());
    SetUpGrids();
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) { PageChanged(page); });
}

QWidget* TStructer::BuildFieldsPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    m_fieldGrid = new TDBGridP(page);
    m_fieldGrid->setObjectName(QStringLiteral("FieldGrid"));
    layout->addWidget(m_fieldGrid, 1);
    auto* side = new QVBoxLayout;
    m_orderPanel = new QLabel(QStringLiteral("??"), page);
    m_orderPanel->setAlignment(Qt::AlignCenter);
    m_orderPanel->setFrameShape(QFrame::Panel);
    m_orderPanel->setFrameShadow(QFrame::Sunken);
    m_orderPanel->setToolTip(QStringLiteral("Field's place in the table"));
    side->addWidget(m_orderPanel);
    for (const int tag : {-1, 1}) {
        auto* button = new QToolButton(page);
        button->setArrowType(tag < 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setToolTip(tag < 0 ? QStringLiteral("Move up (Alt+Up)") : QStringLiteral("Move down (Alt+Down)"));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, tag] { RunCommand([&] { MoveClick(tag); }); });
        side->addWidget(button);
    }
    side->addStretch();
    layout->addLayout(side);
    return page;
}

QWidget* TStructer::BuildIndexPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* left = new QVBoxLayout;
    m_indexGrid = new TDBGridP(page);
    m_indexGrid->setObjectName(QStringLiteral("IndexGrid"));
    left->addWidget(m_indexGrid, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("&Add field"), page);
    auto* clear = new QPushButton(QStringLiteral("Cl&ear fields"), page);
    for (QPushButton* b : {add, clear}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    left->addLayout(buttons);
    layout->addLayout(left, 1);
    m_fieldList = new QListWidget(page);
    m_fieldList->setObjectName(QStringLiteral("FieldList"));
    m_fieldList->setMaximumWidth(160);
    m_fieldList->setDragEnabled(true);
    m_fieldList->setToolTip(QStringLiteral("Drag a field onto an index"));
    layout->addWidget(m_fieldList);
    connect(add, &QPushButton::clicked, this, [this] { RunCommand([this] { AddFieldBtnClick(); }); });
    connect(clear, &QPushButton::clicked, this, [this] { RunCommand([this] { ClearFieldsBtnClick(); }); });
    return page;
}

void TStructer::BuildTextEditor() {
    m_textEditor = new QPlainTextEdit(this);
    m_textEditor->setObjectName(QStringLiteral("TextEditor"));
    m_textEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textEditor->setVisible(false);
    m_textEditor->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* load = new QAction(QStringLiteral("&Load"), m_textEditor);
    load->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    load->setShortcutContext(Qt::WidgetShortcut);
    auto* save = new QAction(QStringLiteral("&Save"), m_textEditor);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WidgetShortcut);
    m_textEditor->addAction(load);
    m_textEditor->addAction(save);
    connect(load, &QAction::triggered, this, [this] { RunCommand([this] { LoadPupClick(); }); });
    connect(save, &QAction::triggered, this, [this] { RunCommand([this] { SavePupClick(); }); });
}

QWidget* TStructer::BuildButtonRow() {
    m_buttonRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_textBtn = new QToolButton(m_buttonRow);
    m_textBtn->setText(QStringLiteral("&Edit text"));
    m_textBtn->setCheckable(true);
    m_newTableBtn = new QPushButton(QStringLiteral("&New table"), m_buttonRow);
    m_applyBtn = new QPushButton(QStringLiteral("&Apply"), m_buttonRow);
    m_cancelBtn = new QPushButton(QStringLiteral("&Cancel"), m_buttonRow);
    for (QPushButton* b : {m_newTableBtn, m_applyBtn, m_cancelBtn}) b->setAutoDefault(false);
    row->addWidget(m_textBtn);
    row->addWidget(m_newTableBtn);
    row->addStretch();
    row->addWidget(m_applyBtn);
    row->addWidget(m_cancelBtn);
    row->addStretch();
    connect(m_textBtn, &QToolButton::toggled, this, [this](bool down) { RunCommand([&] { AsTextBtnClick(down); }); });
    connect(m_newTableBtn, &QPushButton::clicked, this, [this] { RunCommand([this] { ApplyBtnClick(1); }); });
    connect(m_applyBtn, &QPushButton::clicked, this, [this] { RunCommand([this] { ApplyBtnClick(0); }); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { RunCommand([this] { CancelBtnClick(); }); });
    // The field grid's popup.
    m_fieldGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto popup = [this](const char* caption, QKeySequence key, std::function<void()> command) {
        auto* action = new QAction(QString::fromLatin1(caption), m_fieldGrid);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        m_fieldGrid->addAction(action);
        return action;
    };
    m_applyAction = popup("&Apply", QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { ApplyBtnClick(0); });
    popup("&New table", QKeySequence(Qt::CTRL | Qt::Key_N), [this] { ApplyBtnClick(1); });
    popup("&Cancel", QKeySequence(Qt::SHIFT | Qt::Key_Escape), [this] { CancelBtnClick(); });
    return m_buttonRow;
}

void TStructer::SetUpGrids() {
    TDBGridP& f = *m_fieldGrid;
    AddColumn(f, "Name", "Name", 19);
    AddColumn(f, "TypName", "Type", 15);
    AddColumn(f, "Size", "Size", 4);
    AddColumn(f, "Key", "Key", 0, true);
    AddColumn(f, "Req", "Req", 0, true);
    f.SetOptions(f.Options | dgEditing | dgEnterIsTab);
    f.TypingEdits = true;  // a row is typed in cell by cell
    f.SetDataSet(&m_tables->Structure());
    f.OnCheckClick = [this](TColumn& column) { FieldGridCheck(column.Index()); };
    TDBGridP& x = *m_indexGrid;
    AddColumn(x, "Name", "Name", 16);
    AddColumn(x, "Fields", "Fields", 30);
    AddColumn(x, "Unique", "Uniq", 0, true);
    AddColumn(x, "Desc", "Desc", 0, true);
    AddColumn(x, "CaseIns", "Case", 0, true);
    x.SetOptions(x.Options | dgEditing | dgEnterIsTab);
    x.TypingEdits = true;
    x.SetDataSet(&m_tables->Indexes());
    x.OnCheckClick = [this](TColumn& column) {
        if (m_infoMode) return;
        RunCommand([&] {
            TField* field = column.Field();
            TDataSet& d = m_tables->Indexes();
            if (!field) return;
            if (d.State() == TDataSetState::dsBrowse) d.Edit();
            field->SetAsBoolean(!field->AsBoolean());
        });
    };
    m_tables->Indexes().BeforePost = [this](TDataSet&) { CheckIndexRow(); };
    connect(m_fieldGrid, &TDBGridP::DataChanged, this, [this] { UpdateOrderPanel(); });
    qApp->installEventFilter(this);
    m_indexGrid->View()->viewport()->setAcceptDrops(true);
}

void TStructer::UpdateOrderPanel() {
    QString text = QStringLiteral("??");
    try {
        TDataSet& d = m_tables->Structure();
        if (d.Active() && !d.IsEmpty() && !d.FieldByName("Order").IsNull())
            text = QString::number(d.FieldByName("Order").AsInteger());
    } catch (const std::exception&) {
    }
    m_orderPanel->setText(text);
}

// --- binding and loading ---

void TStructer::BindTable(TTable& table) {
    m_table = &table;
    LoadFromTable(table);
}

void TStructer::LoadFromTable(TTable& table) {
    m_codePage = TableCodePage(table);
    m_tables->LoadFromTable(table);
    m_sqlPage->Reset();
    UpdateOrderPanel();
}

void TStructer::LoadDefinitionText(const std::string& text) {
    if (!m_table) {
        m_ownTable = std::make_unique<TTable>();
        m_ownTable->SetTableName("New.db");
        m_table = m_ownTable.get();
    }
    m_tables->LoadDefinitionText(text);
    m_sqlPage->Reset();
    UpdateOrderPanel();
}

std::string TStructer::GetDefinitionText() {
    if (m_textEditor->isVisible() || m_textBtn->isChecked()) return TableBytes(m_textEditor->toPlainText());
    return m_tables->GetDefinitionText();
}

std::string TStructer::SectionName() const {
    return UpperCaseText(BaseName(m_table ? m_table->TableName() : std::string("New.db")));
}

// --- modes ---

void TStructer::SetApplyAvailable(bool on) {
    m_applyAvailable = on;
    UpdateButtonRow();
}

void TStructer::SetInformationMode(bool on) {
    m_infoMode = on;
    for (TDBGridP* grid : {m_fieldGrid, m_indexGrid}) {
        grid->ReadOnly = on;
        if (on) {
            grid->Color = palette().color(QPalette::Button);
            grid->CursorLineColor = grid->Color;
        }
        grid->update();
    }
    UpdateButtonRow();
}

void TStructer::ApplyEditorFont(const QFont& font) {
    m_fieldGrid->ApplyFont(font);
    m_indexGrid->ApplyFont(font);
    m_textEditor->setFont(font);
    m_sqlPage->ApplyEditorFont(font);
}

void TStructer::UpdateButtonRow() {
    const bool apply = m_applyAvailable && !m_infoMode && m_table && m_table != m_ownTable.get();
    m_applyBtn->setVisible(apply);
    m_applyAction->setEnabled(apply);
}

void TStructer::SetCallingWindow(QWidget* window) {
    m_callingWindow = window;
    m_callingMode = window != nullptr;
}

void TStructer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_table) LoadDefinitionText("");
    UpdateButtonRow();
    QTimer::singleShot(0, this, [this] {
        m_fieldGrid->View()->setFocus();
        if (!m_fieldGrid->View()->hasFocus())
            QTimer::singleShot(80, this, [this] { m_fieldGrid->View()->setFocus(); });
    });
}

int TStructer::RunModeless() {
    setAttribute(Qt::WA_DeleteOnClose, false);
    show();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    if (m_callingWindow) connect(m_callingWindow, &QObject::destroyed, &loop, [this, &loop] {
        m_callingMode = false;
        loop.quit();
    });
    if (isVisible()) loop.exec();
    hide();
    return result();
}

void TStructer::Close(bool ok) {
    if (m_embedded) {
        if (m_closed) return;
        m_closed = true;
        hide();
        if (OnClosed) OnClosed();
        return;
    }
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void TStructer::reject() { RunCommand([this] { CancelBtnClick(); }); }

void TStructer::closeEvent(QCloseEvent* event) {
    // The close box asks as "&Cancel" does; the dialog goes only when that let it.
    event->ignore();
    reject();
}

}  // namespace korvex
