// In-memory tables for the grid tests.
#pragma once

#include <memory>
#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "engine/MemTable.h"
#include "engine/Table.h"

namespace korvex::test {

// NAME (A 20), CITY (A 20), QTY (integer), DONE (boolean); `count` records.
inline std::unique_ptr<TMemTable> MakePeople(int count) {
    auto t = std::make_unique<TMemTable>();
    t->FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t->FieldDefs().Add("CITY", TFieldType::ftString, 20);
    t->FieldDefs().Add("QTY", TFieldType::ftInteger);
    t->FieldDefs().Add("DONE", TFieldType::ftBoolean);
    t->CreateTable();
    t->Open();
    for (int i = 0; i < count; ++i)
        t->AppendRecord({TValue::Text("N" + std::to_string(i)), TValue::Text(i % 2 ? "Brno" : "Praha"),
                         TValue::Integer(i), TValue::Boolean(i % 3 == 0)});
    t->First();
    return t;
}

// Presses `key` on `target`; answers the text of the message box that came of it (closed at
// once), empty when none did.
inline QString PressClosingBox(QWidget* target, Qt::Key key) {
    QString boxText;
    QTimer closer;  // lives only as long as this press
    QObject::connect(&closer, &QTimer::timeout, [&boxText] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->close();
        }
    });
    closer.start(10);
    QTest::keyClick(target, key);
    return boxText;
}

}  // namespace korvex::test
