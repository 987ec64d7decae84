#include "structure/StructerTables.h"

#include <cstdio>

#include "engine/EngineError.h"
#include "engine/Table.h"
#include "foundation/TextScan.h"
#include "foundation/TextSections.h"
#include "foundation/TextUtil.h"
#include "structure/FieldTypeLetters.h"
#include "structure/StructureTextReader.h"
#include "structure/StructureTextWriter.h"

namespace korvex {

namespace {

// Restores a flag on every path.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~TFlagGuard() { m_flag = m_old; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

std::string Numbered(const char* key, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%.2d=", key, n);
    return buf;
}

std::string Cut(std::string text, int size) {
    if (text.size() > static_cast<size_t>(size)) text.resize(static_cast<size_t>(size));
    return text;
}

// Name or field list of an index line: quoted, or up to ";"; then blanks and ";" skipped.
std::string IndexLinePart(TTextCursor& cur) {
    std::string part;
    if (cur.Peek() == '"') part = ReadQuoted(cur);
    else if (cur.Peek() != ';') part = TakeToken(cur, ';');
    while (cur.Peek() == ' ' || cur.Peek() == ';') ++cur.pos;
    return part;
}

}  // namespace

TStructerTables::TStructerTables() {
    DefineTables();
    FillTypes();
    m_structure.Open();
    m_indexes.Open();
    m_structure.AddDataObserver([this](TDataEvent event, TField* field) {
        if (event == TDataEvent::deFieldChange) OnStructureChange(field);
    });
    m_structure.AfterPost = [this](TDataSet&) { if (!m_loading) m_modified = true; };
    m_indexes.AfterPost = [this](TDataSet&) { if (!m_loading) m_modified = true; };
    m_structure.AfterDelete = m_structure.AfterPost;
    m_indexes.AfterDelete = m_indexes.AfterPost;
    // A new index row is case-insensitive until the user says otherwise.
    m_indexes.OnNewRecord = [](TDataSet& d) { d.FieldByName("CaseIns").SetAsBoolean(true); };
}

TStructerTables::~TStructerTables() = default;

void TStructerTables::DefineTables() {
    TFieldDefs& s = m_structure.FieldDefs();
    s.Add("Order", TFieldType::ftInteger);
    s.Add("Name", TFieldType::ftString, kStructNameSize, true);
    s.Add("Typ", TFieldType::ftSmallint);
    s.Add("TypName", TFieldType::ftString, kTypeNameSize);
    s.Add("Size", TFieldType::ftInteger);
    s.Add("Key", TFieldType::ftBoolean);
    s.Add("Req", TFieldType::ftBoolean);
    // The digits of a number field loaded from a table (dBASE N and F fields), written back
    // so that a rebuild keeps the field's decimals.
    s.Add("Prec", TFieldType::ftInteger);
    m_structure.CreateTable();
    TFieldDefs& i = m_indexes.FieldDefs();
    i.Add("Name", TFieldType::ftString, kIndexNameSize);
    i.Add("Fields", TFieldType::ftString, kIndexFieldsSize);
    i.Add("Unique", TFieldType::ftBoolean);
    i.Add("Desc", TFieldType::ftBoolean);
    i.Add("CaseIns", TFieldType::ftBoolean);
    // A dBASE tag on an expression: "Fields" holds the expression.
    i.Add("Expr", TFieldType::ftBoolean);
    m_indexes.CreateTable();
    m_types.FieldDefs().Add("Typ", TFieldType::ftSmallint);
    m_types.FieldDefs().Add("TypName", TFieldType::ftString, kTypeNameSize);
    m_types.CreateTable();
}

void TStructerTables::FillTypes() {
    m_types.Open();
    for (int ordinal = 1; ordinal < kFieldTypeCount; ++ordinal)
        m_types.AppendRecord({TValue::Integer(ordinal),
                              TValue::Text(Cut(FieldTypeName(static_cast<TFieldType>(ordinal)), kTypeNameSize))});
    m_types.First();
}

void TStructerTables::FirstRows() {
    m_structure.First();
    m_indexes.First();
}

void TStructerTables::LoadDefinitions(const std::vector<TFieldDef>& fields, const std::vector<TIndexDef>& indexes) {
    TFlagGuard loading(m_loading);
    m_structure.Close();
    m_structure.EmptyTable();
    m_structure.Open();
    m_indexes.Close();
    m_indexes.EmptyTable();
    m_indexes.Open();
    int order = 0;
    for (const TFieldDef& def : fields) {
        std::string typeName;
        if (def.DataType != TFieldType::ftUnknown && m_types.Locate("Typ", TValue::Integer(static_cast<int>(def.DataType))))
            typeName = m_types.FieldByName("TypName").AsString();
        m_structure.AppendRecord({TValue::Integer(++order), TValue::Text(Cut(def.Name, kStructNameSize)),
                                  TValue::Integer(static_cast<int>(def.DataType)), TValue::Text(typeName),
                                  TValue::Integer(def.Size), TValue::Boolean(false), TValue::Boolean(def.Required),
                                  TValue::Integer(def.Precision)});
    }
    TStringList lines;
    WriteIndexLines(indexes, lines);
    for (const std::string& line : lines) LoadIndexLine(line);
    FirstRows();
    m_modified = false;
}

void TStructerTables::LoadFromTable(TTable& table) {
    std::vector<TFieldDef> fields;
    std::vector<TIndexDef> indexes;
    table.FieldDefs().Update();
    fields = table.FieldDefs().List();
    try {
        table.IndexDefs().Update();
        indexes = table.IndexDefs().List();
    } catch (const std::exception&) {
        indexes.clear();  // a table whose indexes cannot be read shows none
    }
    table.Close();
    LoadDefinitions(fields, indexes);
}

void TStructerTables::LoadDefinitionText(std::string_view text) {
    std::vector<std::string> sections;
    std::string own;
    std::string name;
    if (ListSections(text, &sections) == 0) {
        name = "NEW";
        own = "[NEW]\r\n" + std::string(text);
        text = own;
    } else {
        name = sections.front();
    }
    CheckFieldLines(name, text);
    TStructureDefs defs;
    ParseStructureDefinition(name, text, defs, nullptr, false);
    LoadDefinitions(defs.FieldDefs, {});
    TFlagGuard loading(m_loading);
    TStringList indexLines;
    ExtractIndexLines(name, text, &indexLines);
    for (const std::string& line : indexLines) LoadIndexLine(line);
    FirstRows();
    m_modified = false;
}

void TStructerTables::LoadIndexLine(std::string_view line) {
    std::string rest(line);
    TakeHead(rest, '=');
    if (rest.empty()) return;
    TTextCursor cur(rest);
    const std::string name = IndexLinePart(cur);
    const std::string fields = IndexLinePart(cur);
    const TIndexOptions options = LettersToIndexOptions(rest.substr(cur.pos));
    TFlagGuard loading(m_loading);
    if (options.Contains(TIndexOption::ixPrimary)) {
        m_structure.First();
        while (!m_structure.Eof()) {
            if (m_structure.FieldByName("Key").AsBoolean()) {
                m_structure.Edit();
                m_structure.FieldByName("Key").SetAsBoolean(false);
                m_structure.Post();
            }
            m_structure.Next();
        }
        for (const std::string& field : SplitText(fields, ";"))
            if (m_structure.Locate("Name", TValue::Text(field), {TLocateOption::loCaseInsensitive})) {
                m_structure.Edit();
                m_structure.FieldByName("Key").SetAsBoolean(true);
                m_structure.Post();
            }
        m_structure.First();
        return;
    }
    m_indexes.AppendRecord({TValue::Text(Cut(name, kIndexNameSize)), TValue::Text(Cut(fields, kIndexFieldsSize)),
                            TValue::Boolean(options.Contains(TIndexOption::ixUnique)),
                            TValue::Boolean(options.Contains(TIndexOption::ixDescending)),
                            TValue::Boolean(options.Contains(TIndexOption::ixCaseInsensitive)),
                            TValue::Boolean(options.Contains(TIndexOption::ixExpression))});
}

void TStructerTables::RemoveEmptyIndexRows() {
    if (!m_indexes.Active()) return;
    m_indexes.CheckBrowseMode();
    m_indexes.First();
    while (!m_indexes.Eof()) {
        if (m_indexes.FieldByName("Name").AsString().empty() && m_indexes.FieldByName("Fields").AsString().empty())
            m_indexes.Delete();
        else
            m_indexes.Next();
    }
}

std::string TStructerTables::GetDefinitionText() {
    std::string text;
    m_structure.CheckBrowseMode();
    const TBookmark current = m_structure.GetBookmark();
    std::vector<std::string> keys;
    bool keyRun = true;
    int n = 0;
    for (m_structure.First(); !m_structure.Eof(); m_structure.Next(), ++n) {
        const auto type = static_cast<TFieldType>(m_structure.FieldByName("Typ").AsInteger());
        const int64_t size = m_structure.FieldByName("Size").AsInteger();
        const int64_t prec = m_structure.FieldByName("Prec").AsInteger();
        std::string sizeText = std::to_string(size);
        if (type == TFieldType::ftFloat) sizeText = prec > 0 ? sizeText + "+" + std::to_string(prec) : "0+15";
        else if (type == TFieldType::ftCurrency && prec > 0) sizeText += "+" + std::to_string(prec);
        const std::string name = m_structure.FieldByName("Name").AsString();
        text += Numbered("Field", n) + QuoteDoubled(name) + ";" + FieldTypeLetter(type) + ";" + sizeText + ";" +
                (m_structure.FieldByName("Req").AsBoolean() ? "R" : "") + ";\"\"\r\n";
        keyRun = keyRun && m_structure.FieldByName("Key").AsBoolean();
        if (keyRun) keys.push_back(name);
    }
    if (!current.empty() && m_structure.BookmarkValid(current)) m_structure.GotoBookmark(current);
    int ix = 0;
    if (!keys.empty()) text += Numbered("Ix", ix++) + "\"\";" + QuoteDoubled(JoinStrings(keys, ";")) + ";PU\r\n";
    if (!m_indexes.Active()) return text;
    RemoveEmptyIndexRows();
    for (m_indexes.First(); !m_indexes.Eof(); m_indexes.Next()) {
        TIndexOptions options;
        if (m_indexes.FieldByName("Unique").AsBoolean()) options.Include(TIndexOption::ixUnique);
        if (m_indexes.FieldByName("Desc").AsBoolean()) options.Include(TIndexOption::ixDescending);
        if (m_indexes.FieldByName("CaseIns").AsBoolean()) options.Include(TIndexOption::ixCaseInsensitive);
        if (m_indexes.FieldByName("Expr").AsBoolean()) options.Include(TIndexOption::ixExpression);
        text += Numbered("Ix", ix++) + QuoteDoubled(m_indexes.FieldByName("Name").AsString()) + ";" +
                QuoteDoubled(m_indexes.FieldByName("Fields").AsString()) + ";" + IndexOptionsToLetters(options) + "\r\n";
    }
    m_indexes.First();
    return text;
}

std::optional<TTypeChoice> TStructerTables::ResolveTypeName(std::string_view text) {
    if (text.empty()) return TTypeChoice{};
    if (text.size() == 1) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        for (int ordinal = 0; ordinal < kFieldTypeCount; ++ordinal) {
            const auto type = static_cast<TFieldType>(ordinal);
            if (std::toupper(static_cast<unsigned char>(FieldTypeLetter(type))) == letter)
                return TTypeChoice{type, Cut(FieldTypeName(type), kTypeNameSize)};
        }
        return std::nullopt;
    }
    for (int ordinal = 1; ordinal < kFieldTypeCount; ++ordinal) {
        const auto type = static_cast<TFieldType>(ordinal);
        const std::string name = Cut(FieldTypeName(type), kTypeNameSize);
        if (name.size() >= text.size() && SamePrefixNoCase(name, text, text.size())) return TTypeChoice{type, name};
    }
    return std::nullopt;
}

bool TStructerTables::TypeHasSize(TFieldType type) {
    switch (type) {
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftBoolean: case TFieldType::ftFloat: case TFieldType::ftCurrency:
        case TFieldType::ftDate: case TFieldType::ftTime: case TFieldType::ftDateTime:
        case TFieldType::ftAutoInc:
            return false;
        default:
            return true;
    }
}

void TStructerTables::OnStructureChange(TField* field) {
    if (m_loading || m_inTypeChange || !field || field->FieldName() != "TypName") return;
    TFlagGuard guard(m_inTypeChange);
    const std::string text = field->AsString();
    const auto choice = ResolveTypeName(text);
    if (!choice) {
        if (OnUnknownType) OnUnknownType(text);
        return;
    }
    if (!text.empty()) field->SetAsString(choice->Name);
    m_structure.FieldByName("Typ").SetAsInteger(static_cast<int>(choice->Type));
}

bool TStructerTables::MoveRow(int step) {
    m_structure.CheckBrowseMode();
    if (m_structure.IsEmpty()) return false;
    const int64_t recNo = m_structure.RecNo();
    const int64_t target = recNo + step;
    if (target < 1 || target > m_structure.RecordCount()) return false;
    TFlagGuard loading(m_loading);
    const int count = m_structure.FieldCount();
    std::vector<TValue> mine, theirs;
    for (int i = 0; i < count; ++i) mine.push_back(m_structure.Fields(i).Value());
    m_structure.SetRecNo(target);
    for (int i = 0; i < count; ++i) theirs.push_back(m_structure.Fields(i).Value());
    m_structure.Edit();
    for (int i = 0; i < count; ++i) m_structure.Fields(i).SetValue(mine[static_cast<size_t>(i)]);
    m_structure.Post();
    m_structure.SetRecNo(recNo);
    m_structure.Edit();
    for (int i = 0; i < count; ++i) m_structure.Fields(i).SetValue(theirs[static_cast<size_t>(i)]);
    m_structure.Post();
    m_structure.SetRecNo(target);
    m_modified = true;
    return true;
}

std::vector<std::string> TStructerTables::FieldNames() {
    m_structure.CheckBrowseMode();
    std::vector<std::string> names;
    const TBookmark current = m_structure.GetBookmark();
    for (m_structure.First(); !m_structure.Eof(); m_structure.Next())
        names.push_back(m_structure.FieldByName("Name").AsString());
    if (!current.empty() && m_structure.BookmarkValid(current)) m_structure.GotoBookmark(current);
    return names;
}

std::string TStructerTables::CleanFieldList(std::string_view list) {
    std::string text(list);
    while (text.find(";;") != std::string::npos) text = ReplaceAll(text, ";;", ";");
    while (!text.empty() && text.front() == ';') text.erase(0, 1);
    while (!text.empty() && text.back() == ';') text.pop_back();
    return text;
}

std::string TStructerTables::AddFieldsToList(std::string_view list, const std::vector<std::string>& names) {
    std::string text = CleanFieldList(list);
    for (const std::string& name : names) {
        bool present = false;
        for (const std::string& part : SplitText(text, ";")) present = present || CompareTextNoCase(part, name) == 0;
        if (!present) text += ";" + name;
    }
    return CleanFieldList(text);
}

}  // namespace korvex
