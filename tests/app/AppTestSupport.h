// Support for the table-window tests: table files in a temporary folder and the hidden
// main form that windows register with.
#pragma once

#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "../QtTestApp.h"
#include "app/MainHid.h"
#include "app/TableWindow.h"
#include "engine/Table.h"

namespace korvex::test {

// A dBASE table NAME (C 10), QTY (N) with `count` records, in `folder`; returns its path.
inline QString MakeDbf(const QString& folder, const QString& name, int count) {
    TTable t;
    t.SetTableType("DBASE");
    t.SetDatabaseName(folder.toStdString() + "/");
    t.SetTableName(name.toStdString());
    t.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    t.FieldDefs().Add("QTY", TFieldType::ftInteger);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < count; ++i) t.AppendRecord({TValue::Text("R" + std::to_string(i)), TValue::Integer(i)});
    t.Close();
    return QDir(folder).filePath(name);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override {
        if (!m_hid) return;
        for (TTableWindow* w : std::vector<TTableWindow*>(m_hid->Windows())) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Starts the windowed program with these arguments and lets the queued opens run.
    TTableWindow* Start(const QStringList& args) {
        m_hid = std::make_unique<TmainHid>(args);
        TTableWindow* first = m_hid->FormCreate();
        Settle();
        return first;
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    QString Path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<TmainHid> m_hid;
};

}  // namespace korvex::test
