#include "app/FloatMemo.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "engine/DataSet.h"
#include "engine/ShownValue.h"
#include "foundation/TextUtil.h"
#include "foundation/ui/CommandGuard.h"
#include "grid/TableText.h"

namespace korvex {

namespace {

bool EditingOrInserting(const TDataSet& ds) {
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

// An item of the popup; its keys are the editor's own (see eventFilter), so that the table
// window's shortcuts, which Qt also offers to its tool windows, never compete with them.
QAction* PopupItem(QWidget* window, QWidget* editor, const char* caption, const QKeySequence& key) {
    auto* action = new QAction(QString::fromUtf8(caption) + "\t" + key.toString(QKeySequence::NativeText), window);
    editor->addAction(action);
    return action;
}

}  // namespace

TFloatMemo::TFloatMemo(QWidget* owner, TDataSet& dataSet, const std::string& fieldName, int codePage)
    : QWidget(owner, Qt::Tool), m_owner(owner), m_dataSet(&dataSet), m_fieldName(fieldName), m_codePage(codePage),
      m_editor(new QPlainTextEdit(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Memo:") + TableToQString(fieldName, codePage));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setTabChangesFocus(false);
    m_editor->setContextMenuPolicy(Qt::ActionsContextMenu);
    ImportAction = PopupItem(this, m_editor, "&Import", QKeySequence(Qt::CTRL | Qt::Key_O));
    ExportAction = PopupItem(this, m_editor, "&Export", QKeySequence(Qt::CTRL | Qt::Key_S));
    CancelAction = PopupItem(this, m_editor, "&Cancel", QKeySequence(Qt::Key_Escape));
    PostAction = PopupItem(this, m_editor, "&Post", QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_editor->installEventFilter(this);
    connect(ImportAction, &QAction::triggered, this, [this] { RunCommand([this] { ImportClick(); }); });
    connect(ExportAction, &QAction::triggered, this, [this] { RunCommand([this] { ExportClick(); }); });
    connect(CancelAction, &QAction::triggered, this, [this] { RunCommand([this] { CancelClick(); }); });
    connect(PostAction, &QAction::triggered, this, [this] { RunCommand([this] { PostClick(); }); });
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading) TextEdited();
    });
    ChooseFile = [this](bool save) {
        if (save)
            return QFileDialog::getSaveFileName(this, QStringLiteral("Export"), QStringLiteral("."));
        return QFileDialog::getOpenFileName(this, QStringLiteral("Import"), QStringLiteral("."));
    };
    m_observerId = m_dataSet->AddDataObserver([this](TDataEvent event, TField* field) {
        if (m_writing) return;
        if (event == TDataEvent::deLayoutChange && !Field()) {
            Detach();
            return;
        }
        if (event != TDataEvent::deFieldChange || (field && field->FieldName() == m_fieldName)) Load();
    });
    resize(360, 240);
    Load();
}

QAction* TFloatMemo::ActionOf(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers mods = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event.key();
    if (mods == Qt::ControlModifier && key == Qt::Key_O) return ImportAction;
    if (mods == Qt::ControlModifier && key == Qt::Key_S) return ExportAction;
    if (mods == Qt::NoModifier && key == Qt::Key_Escape) return CancelAction;
    if ((mods == Qt::ControlModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) ||
        (mods == Qt::NoModifier && key == Qt::Key_F2))
        return PostAction;
    return nullptr;
}

bool TFloatMemo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        if (QAction* action = ActionOf(*static_cast<QKeyEvent*>(event))) {
            event->accept();  // as an override: the key comes to the editor, not to a shortcut
            if (event->type() == QEvent::KeyPress) action->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TFloatMemo::~TFloatMemo() {
    if (m_dataSet) m_dataSet->RemoveDataObserver(m_observerId);
}

void TFloatMemo::Detach() {
    if (!m_dataSet) return;
    m_dataSet->RemoveDataObserver(m_observerId);
    m_dataSet = nullptr;
    close();
}

TField* TFloatMemo::Field() const {
    return m_dataSet && m_dataSet->Active() ? m_dataSet->FindField(m_fieldName) : nullptr;
}

void TFloatMemo::Load() {
    const TField* field = Field();
    QString text;
    bool shownAsText = false;
    if (field) {
        try {
            const TValue& value = field->Value();
            shownAsText = !value.IsUnreadable() && !BlobPlaceholder(field->Def());
            text = shownAsText ? TableToQString(value.IsNull() ? std::string() : value.AsBytes(), m_codePage)
                               : QString::fromLatin1(ShownValueText(field->Def(), value));
        } catch (const std::exception&) {
            text = QString::fromLatin1(kUnreadableText);
        }
    }
    m_crlf = text.contains(QStringLiteral("\r\n"));
    if (m_crlf) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Only a value shown as it is may be typed over: a placeholder never goes back.
    m_editor->setReadOnly(!shownAsText || !field->CanModify());
    if (text == m_editor->toPlainText()) return;
    m_loading = true;
    m_editor->setPlainText(text);
    m_loading = false;
}

bool TFloatMemo::EnterEditState() {
    if (!Field()) return false;
    if (!EditingOrInserting(*m_dataSet)) m_dataSet->Edit();
    return true;
}

void TFloatMemo::TextEdited() {
    if (m_editor->isReadOnly()) return;
    // What the dataset tells meanwhile (the edit state, the field's change) is this text.
    m_writing = true;
    const auto endWrite = qScopeGuard([this] { m_writing = false; });
    const bool written = RunCommand([this] {
        if (!EnterEditState()) return;
        QString text = m_editor->toPlainText();
        if (m_crlf) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        Field()->SetAsBytes(QStringToTable(text, m_codePage));
    });
    if (!written) Load();  // the record cannot be edited now: the field's value stays shown
}

void TFloatMemo::ImportClick() {
    if (!Field()) return;
    const QString path = ChooseFile(false);
    if (path.isEmpty()) return;
    const std::string bytes = ReadWholeFile(path.toLocal8Bit().toStdString());
    EnterEditState();
    Field()->SetAsBytes(bytes);
}

void TFloatMemo::ExportClick() {
    const TField* field = Field();
    if (!field) return;
    const QString path = ChooseFile(true);
    if (path.isEmpty()) return;
    WriteWholeFile(path.toLocal8Bit().toStdString(), field->AsBytes());
}

void TFloatMemo::PostClick() {
    if (m_dataSet && EditingOrInserting(*m_dataSet)) m_dataSet->Post();
    OwnerToFront();
}

void TFloatMemo::CancelClick() {
    if (m_dataSet && EditingOrInserting(*m_dataSet)) {
        m_dataSet->Cancel();
        return;
    }
    OwnerToFront();
}

void TFloatMemo::OwnerToFront() {
    if (!m_owner) return;
    m_owner->raise();
    m_owner->activateWindow();
}

}  // namespace korvex
