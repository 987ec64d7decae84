// Validity files (.val): field checks and referential-integrity links read from the files
// of other programs and from orders.val (tests/data/paradox, laid out by
// scripts/make_orders_val.py), required fields refused on post, and the integrity check
// reporting a .val that does not fit its table.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxValidity.h"
#include "foundation/LittleEndian.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// orders.db with its .px and .val, and empty tables its links name.
std::string CopyOrders(const TScratchDir& dir, bool withLinkedTables = true) {
    for (const char* name : {"orders.db", "orders.px", "orders.val"})
        fs::copy_file(std::string(KORVEX_TEST_DATA_DIR) + "/paradox/" + name, dir.Path(name));
    if (withLinkedTables) {
        for (const char* name : {"CUSTOMER.DB", "CODES.DB", "ITEMS.DB", "NOTES.DB"})
            ParadoxTableFormat().Create(dir.Path(name), {Field("Id", TFieldType::ftInteger)}, {}, {});
    }
    return dir.Path("orders.db");
}

std::string Report(const std::string& path) {
    std::string out;
    for (const auto& line : ParadoxTableFormat().Check(path, TOpenOptions{})) out += line + "\n";
    return out;
}

std::unique_ptr<TTableDriver> OpenExclusive(const std::string& path) {
    TOpenOptions options;
    options.Exclusive = true;
    return ParadoxTableFormat().Open(path, options);
}

TRintDesc Link(int number, const char* name, bool master, const char* other, bool cascade, std::vector<int> mine,
               std::vector<int> theirs) {
    TRintDesc d;
    d.LinkNumber = number;
    d.Name = name;
    d.IsMaster = master;
    d.OtherTable = other;
    d.UpdateCascade = cascade;
    d.ThisFields = std::move(mine);
    d.OtherFields = std::move(theirs);
    return d;
}

// logical.val: BOOL required with the default True (0x81); TypSammlung.VAL: the picture
// "###-####" on its first field, written for a level 7 table (261-byte name slot).
TEST(ParadoxValidity, ChecksOfOtherProgramsFiles) {
    const TPxValidity logical = ReadPxValidity(FixturePath("paradoxdriver/logical.val"));
    ASSERT_EQ(logical.Fields.size(), 1u);
    EXPECT_EQ(logical.Fields[0].Name, "BOOL");
    EXPECT_EQ(logical.Fields[0].Code, kPxLogical);
    EXPECT_EQ(logical.TableChangeCount, static_cast<uint8_t>(ReadAll(FixturePath("paradoxdriver/logical.db"))[0x2E]));
    ASSERT_EQ(logical.Checks.size(), 1u);
    EXPECT_EQ(logical.Checks[0].Field, 0);
    EXPECT_TRUE(logical.Checks[0].Required);
    EXPECT_EQ(logical.Checks[0].Default, "\x81");
    EXPECT_TRUE(logical.Checks[0].Min.empty() && logical.Checks[0].Max.empty() && logical.Checks[0].Picture.empty());
    EXPECT_TRUE(logical.Links.empty());

    const TPxValidity typs = ReadPxValidity(FixturePath("pxlib/TypSammlung.VAL"));
    ASSERT_EQ(typs.Fields.size(), 14u);
    EXPECT_EQ(typs.Fields[0].Name, "Alpha");
    EXPECT_EQ(typs.Fields[13].Name, "Bytes");
    ASSERT_EQ(typs.Checks.size(), 1u);
    EXPECT_EQ(typs.Checks[0].Picture, "###-####");
    EXPECT_FALSE(typs.Checks[0].Required);

    TScratchDir dir;
    auto table = ParadoxTableFormat().Open(CopyFixture("paradoxdriver/logical.db", dir), TOpenOptions{});
    EXPECT_TRUE(table->FieldDefs()[0].Required);
    EXPECT_TRUE(table->RintDescs().empty());
    EXPECT_EQ(table->CursorProps().RefIntChecks, 0);
}

TEST(ParadoxValidity, OrdersChecksAndLinks) {
    TScratchDir dir;
    const std::string path = CopyOrders(dir);
    const TPxValidity val = ReadPxValidity(dir.Path("orders.val"));
    ASSERT_EQ(val.Checks.size(), 3u);
    TPxField customer;
    customer.Code = kPxLong;
    customer.Size = 4;
    customer.Bytes = 4;
    const TPxFieldCheck& c = val.Checks[0];
    EXPECT_EQ(c.Field, 1);
    EXPECT_TRUE(c.Required);
    EXPECT_EQ(DecodePxValue(customer, reinterpret_cast<const uint8_t*>(c.Min.data())).AsInteger(), 1);
    EXPECT_EQ(DecodePxValue(customer, reinterpret_cast<const uint8_t*>(c.Max.data())).AsInteger(), 9999);
    EXPECT_EQ(DecodePxValue(customer, reinterpret_cast<const uint8_t*>(c.Default.data())).AsInteger(), 7);
    EXPECT_EQ(val.Checks[1].Picture, "&&###");
    EXPECT_EQ(val.Checks[2].LookupTable, "NOTES.DB");
    EXPECT_FALSE(val.Checks[2].Required);
    const std::vector<TRintDesc> expected = {Link(1, "OrdCust", false, "CUSTOMER.DB", true, {2}, {1}),
                                             Link(2, "OrdCode", false, "CODES.DB", false, {3}, {1}),
                                             Link(3, "ItemOrd", true, "ITEMS.DB", true, {1}, {2})};
    EXPECT_TRUE(val.Links == expected);

    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    EXPECT_TRUE(table->RintDescs() == expected);
    EXPECT_EQ(table->CursorProps().RefIntChecks, 3);
    EXPECT_FALSE(table->FieldDefs()[0].Required);
    EXPECT_TRUE(table->FieldDefs()[1].Required);
    table.reset();
    EXPECT_EQ(Report(path), "");
}

// Against a table of another field count only that is said (field by field would be noise).
TEST(ParadoxValidity, AnotherFieldCountIsOneMismatch) {
    const TPxValidity val = ReadPxValidity(std::string(KORVEX_TEST_DATA_DIR) + "/paradox/orders.val");
    TPxHeaderSpec spec;
    spec.Fields = {TPxField{kPxLong, 4, 4, 0, "Id"}, TPxField{kPxLong, 4, 4, 4, "Customer"}};
    TPxHeader header = BuildPxHeader(spec);
    header.Raw[0x2E] = val.TableChangeCount;
    EXPECT_EQ(PxValidityMismatches(val, header), std::vector<std::string>{"it describes 4 fields, the table has 2"});
    EXPECT_FALSE(PxValidityFieldsFit(val, header));
}

TEST(ParadoxValidity, RequiredFieldsAreRefusedOnPost) {
    TScratchDir dir;
    const std::string path = CopyOrders(dir);
    auto table = OpenExclusive(path);
    const TRecord good = {TValue::Integer(1), TValue::Integer(5), TValue::Text("AB123"), TValue()};
    EXPECT_EQ(table->InsertRecord(good), 0);
    try {
        table->InsertRecord({TValue::Integer(2), TValue(), TValue(), TValue()});
        ADD_FAILURE() << "a record without its required field was posted";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrRequiredField);
        EXPECT_NE(std::string(e.what()).find("'Customer'"), std::string::npos) << e.what();
    }
    EXPECT_THROW(table->UpdateRecord(0, {TValue::Integer(1), TValue(), TValue(), TValue()}), EDBEngineError);
    EXPECT_EQ(table->RecordCount(), 1);
    TRecord r;
    table->ReadRecord(0, r);
    EXPECT_EQ(r, good);
    table.reset();
    EXPECT_EQ(Report(path), "");
}

// Patches of a copy of orders.val, and what the integrity check says of each; the table still
// opens, without the checks of a .val that does not fit.
TEST(ParadoxValidity, CheckReportsAValidityFileThatDoesNotFit) {
    const std::string original = ReadAll(std::string(KORVEX_TEST_DATA_DIR) + "/paradox/orders.val");
    const size_t footer = GetLE32(original, 0x09);
    struct TCase {
        const char* What;
        std::function<void(std::string&)> Patch;
        const char* Reported;
        bool Applied;  // required flags and links still taken from it
    };
    const TCase cases[] = {
        {"another structure", [](std::string& b) { b[0] = 9; }, "another structure of the table (counter 9", true},
        {"another field size", [&](std::string& b) { b[footer + 6 + 8 + 7] = 21; }, "field 4 is 'Note' there", false},
        {"fewer fields", [&](std::string& b) { b[footer] = 3; }, "a check names field 4, which the file does not describe", false},
        {"truncated", [](std::string& b) { b.resize(b.size() - 12); }, "orders.val: ", false},
        {"footer outside", [](std::string& b) { b[0x0B] = 0x10; }, "sections lie outside it", false},
        {"link field beyond the table", [](std::string& b) { b[0x35 + (0x1C + 12) + (0x1C + 6) + (0x1C + 0x1A + 0x36) + 2 + 0x1A0] = 9; },
         "link 'OrdCust' names a field", true},
    };
    for (const auto& c : cases) {
        TScratchDir dir;
        const std::string path = CopyOrders(dir);
        std::string bytes = original;
        c.Patch(bytes);
        WriteAll(dir.Path("orders.val"), bytes);
        EXPECT_NE(Report(path).find(c.Reported), std::string::npos) << c.What << "\n" << Report(path);
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        EXPECT_EQ(table->FieldDefs()[1].Required, c.Applied) << c.What;
        EXPECT_EQ(table->RintDescs().size(), c.Applied ? 3u : 0u) << c.What;
    }
}

TEST(ParadoxValidity, CheckReportsRecordsThatBreakTheFieldChecks) {
    TScratchDir dir;
    const std::string path = CopyOrders(dir, false);
    fs::rename(dir.Path("orders.val"), dir.Path("aside"));
    {
        auto table = OpenExclusive(path);
        table->InsertRecord({TValue::Integer(1), TValue(), TValue(), TValue()});
        for (int customer : {0, 1, 9999, 10000, 20000})  // the range is 1..9999
            table->InsertRecord({TValue::Integer(customer + 2), TValue::Integer(customer), TValue(), TValue()});
    }
    fs::rename(dir.Path("aside"), dir.Path("orders.val"));
    const std::string report = Report(path);
    EXPECT_NE(report.find("orders.val: 1 records leave the required field 'Customer' empty"), std::string::npos) << report;
    EXPECT_NE(report.find("orders.val: 1 records hold a value of 'Customer' below its minimum"), std::string::npos) << report;
    EXPECT_NE(report.find("orders.val: 2 records hold a value of 'Customer' above its maximum"), std::string::npos) << report;
    EXPECT_NE(report.find("orders.val: the lookup table NOTES.DB of field 'Note' is not in the folder"), std::string::npos) << report;
    EXPECT_NE(report.find("link 'ItemOrd' refers to ITEMS.DB, which is not in the folder"), std::string::npos) << report;
}

// The index over a dependent's foreign key keeps its link working: it cannot be deleted while
// the .val names the link; other indexes can.
TEST(ParadoxValidity, IndexOfALinkStays) {
    TScratchDir dir;
    auto table = OpenExclusive(CopyOrders(dir));
    for (const char* field : {"Customer", "Note"}) {
        TIndexDef def;
        def.Name = field;
        def.Fields = field;
        table->AddIndex(def);
    }
    try {
        table->DeleteIndex("Customer");
        ADD_FAILURE() << "the index of link OrdCust was deleted";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(std::string(e.what()).find("'OrdCust'"), std::string::npos) << e.what();
    }
    table->DeleteIndex("Note");
    ASSERT_EQ(table->IndexDefs().size(), 2u);
    EXPECT_EQ(table->IndexDefs()[1].Name, "Customer");
}

// A table created with required fields gets a validity file holding them (the form of level 4
// tables, so such a table is level 4 at least); asked for level 3, it gets none, as before.
TEST(ParadoxValidity, CreatingRequiredFieldsWritesAValidityFile) {
    TScratchDir dir;
    TFieldDef name = Field("Name", TFieldType::ftString, 20);
    name.Required = true;
    const std::vector<TFieldDef> fields = {Field("Id", TFieldType::ftSmallint), name, Field("Note", TFieldType::ftString, 5)};
    const std::string path = dir.Path("people.db");
    ParadoxTableFormat().Create(path, {fields[0], fields[1]}, {}, {});  // replaced below, .val and all
    TCreateTableOptions replace;
    replace.Replace = true;
    ParadoxTableFormat().Create(path, fields, {}, replace);
    const TPxValidity val = ReadPxValidity(dir.Path("people.val"));
    ASSERT_EQ(val.Checks.size(), 1u);
    EXPECT_EQ(val.Checks[0].Field, 1);
    EXPECT_TRUE(val.Checks[0].Required);
    ASSERT_EQ(val.Fields.size(), 3u);
    EXPECT_EQ(val.Fields[2].Name, "Note");
    {
        auto table = OpenExclusive(path);
        EXPECT_EQ(table->CursorProps().TableLevel, 4);  // level 3 would hold the fields
        EXPECT_TRUE(table->FieldDefs()[1].Required);
        EXPECT_FALSE(table->FieldDefs()[2].Required);
        EXPECT_THROW(table->InsertRecord({TValue::Integer(1), TValue::Text(""), TValue()}), EDBEngineError);
        table->InsertRecord({TValue::Integer(1), TValue::Text("Ann"), TValue()});
    }
    EXPECT_EQ(Report(path), "");

    TCreateTableOptions level3;
    level3.Level = 3;
    ParadoxTableFormat().Create(dir.Path("old.db"), fields, {}, level3);
    EXPECT_FALSE(fs::exists(dir.Path("old.val")));
    EXPECT_FALSE(ParadoxTableFormat().Open(dir.Path("old.db"), TOpenOptions{})->FieldDefs()[1].Required);
}

// The engine's own file operations take the .val along and keep it fitting the table.
TEST(ParadoxValidity, ValidityFileFollowsTheTable) {
    TScratchDir dir;
    const std::string path = CopyOrders(dir);
    {
        auto table = OpenExclusive(path);
        for (int i = 1; i <= 300; ++i) table->InsertRecord({TValue::Integer(i), TValue::Integer(i), TValue(), TValue()});
        for (int i = 0; i < 100; ++i) table->DeleteRecord(0);
        table->Pack();
    }
    EXPECT_EQ(Report(path), "") << "after pack";
    OpenExclusive(path)->EmptyTable();
    EXPECT_EQ(Report(path), "") << "after empty";
    ParadoxTableFormat().Rename(path, dir.Path("ORDERS2.DB"));
    EXPECT_TRUE(fs::exists(dir.Path("ORDERS2.val")));
    EXPECT_FALSE(fs::exists(dir.Path("orders.val")));
    EXPECT_EQ(ParadoxTableFormat().Open(dir.Path("ORDERS2.DB"), TOpenOptions{})->RintDescs().size(), 3u);
    ParadoxTableFormat().Delete(dir.Path("ORDERS2.DB"));
    EXPECT_FALSE(fs::exists(dir.Path("ORDERS2.val")));
}

// A link partner whose validity file names the table keeps it from being renamed (its file
// would name a table that is gone); partners that do not name it, or have no validity file,
// do not. CUSTOMER.val is orders.val with its link to CUSTOMER.DB pointed at `names`.
TEST(ParadoxValidity, RenameIsRefusedWhileALinkPartnerNamesTheTable) {
    const struct {
        const char* Names;  // nullptr: CUSTOMER has no validity file
        bool Refused;
    } cases[] = {
        {nullptr, false},
        {"CUSTOMER.DB", false},
        {"ORDERS.DB", true},
        {"P:\\orders", true},
        {"orders.DBX", false},
    };
    for (const auto& c : cases) {
        TScratchDir dir;
        const std::string path = CopyOrders(dir);
        if (c.Names) {
            std::string val = ReadAll(dir.Path("orders.val"));
            const size_t at = val.find("CUSTOMER.DB");
            ASSERT_NE(at, std::string::npos);
            std::string name(c.Names);
            name.resize(11, '\0');
            val.replace(at, 11, name);
            WriteAll(dir.Path("CUSTOMER.val"), val);
        }
        try {
            ParadoxTableFormat().Rename(path, dir.Path("sales.db"));
            EXPECT_FALSE(c.Refused) << c.Names;
            EXPECT_TRUE(fs::exists(dir.Path("sales.val")));
        } catch (const EDBEngineError& e) {
            EXPECT_TRUE(c.Refused) << e.what();
            EXPECT_EQ(e.ErrorCode(), kErrNotSupported);
            EXPECT_NE(std::string(e.what()).find("'OrdCust' joins it with CUSTOMER.DB"), std::string::npos) << e.what();
            for (const char* file : {"orders.db", "orders.px", "orders.val"}) EXPECT_TRUE(fs::exists(dir.Path(file)));
            EXPECT_FALSE(fs::exists(dir.Path("sales.db")));
        }
    }
}

}  // namespace
}  // namespace korvex::test
